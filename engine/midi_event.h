// One incoming short MIDI message, as queued by the host-facing side and read by the engine.
#pragma once

#include <cstdint>

namespace mpc {

struct MidiInEvent {
    int32_t deltaFrames;  // sample offset inside the block it belongs to, never negative
    uint8_t status;       // status byte, channel in the low nibble
    uint8_t data1;        // first data byte (note or controller number)
    uint8_t data2;        // second data byte (velocity or controller value)
    uint8_t length;       // meaningful bytes, 1 to 3
};

}  // namespace mpc
