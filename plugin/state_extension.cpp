// The instrument's 76-byte "VDM1" chunk extension: the song-request record of the instrument
// (instrument/instrument.h), so a reopened project plays the same song. Loading only hands it to
// the composer.
#include "plugin/veldmoor.h"
#include "worker/request_record.h"

namespace mpc {

static_assert(requestRecordBytes == static_cast<std::size_t>(kExtensionBytes),
              "the chunk extension is the record");

void Veldmoor::getStateExtension(std::vector<std::uint8_t>& out) { appendSavedRecord(core, out); }

void Veldmoor::setStateExtension(const std::uint8_t* bytes, std::size_t length) {
    loadSavedRecord(core, bytes, length);
}

}  // namespace mpc
