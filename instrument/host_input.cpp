// The host's rate, tempo and MIDI bytes.
#include "instrument/host_input.h"

#include <cmath>

namespace mpc {

double hostTempo(double offered, double last) {
    return offered > 0.0 && std::isfinite(offered) ? offered : last;
}

std::uint8_t midiMessageLength(std::uint8_t status) {
    if (status == 0xF1 || status == 0xF3) return 2;
    if (status == 0xF2) return 3;
    if (status >= 0xF0) return 1;
    if (status >= 0xC0 && status <= 0xDF) return 2;
    return 3;
}

bool readMidiMessage(const std::uint8_t* bytes, std::size_t count, std::int32_t deltaFrames,
                     MidiInEvent& event) {
    if (bytes == nullptr || count == 0) return false;
    const std::uint8_t status = bytes[0];
    if ((status & 0x80) == 0 || status == 0xF0 || status == 0xF7) return false;
    const std::uint8_t length = midiMessageLength(status);
    if (count < length) return false;
    event.deltaFrames = deltaFrames < 0 ? 0 : deltaFrames;
    event.status = status;
    // The data bytes delivered are kept as they came, up to the two an event holds.
    event.data1 = count > 1 ? bytes[1] : 0;
    event.data2 = count > 2 ? bytes[2] : 0;
    event.length = length;
    return true;
}

}  // namespace mpc
