// The instrument's 76-byte "VDM1" chunk extension: the request of the song in play and the
// held key (worker/request_record.h), so a reopened project plays the same song. Loading only
// hands it to the composer.
#include "plugin/veldmoor.h"
#include "worker/request_record.h"

namespace mpc {

static_assert(requestRecordBytes == static_cast<std::size_t>(kExtensionBytes),
              "the chunk extension is the record");

void Veldmoor::getStateExtension(std::vector<std::uint8_t>& out) {
    appendRequestRecord(out, savedRequest(*composer));
}

void Veldmoor::setStateExtension(const std::uint8_t* bytes, std::size_t length) {
    RequestState loaded;
    if (readRequestRecord(bytes, length, loaded)) loadRequest(*composer, loaded);
}

}  // namespace mpc
