// What a host hands the instrument besides parameter values, as every shell takes it: the
// sample rate, the tempo and short MIDI messages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/midi_event.h"
#include "engine/schedule_rules.h"

namespace mpc {

// Sample rates outside this range (0, negative, NaN, absurd) are refused: the VST keeps the rate
// it had, the LV2 makes no instance; nothing downstream divides by a bad rate.
constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 768000.0;
constexpr bool acceptedRate(double rate) { return rate >= minSampleRate && rate <= maxSampleRate; }

// The tempo after a host offers one: a finite positive tempo is taken; 0, a negative tempo,
// infinity or NaN (hosts have been seen sending them; the engine divides by it) leave the last
// tempo taken, which the caller starts at the engine's defaultTempo
// (engine/schedule_rules.h).
double hostTempo(double offered, double last);

// Bytes of a MIDI message with this status byte (1 to 3).
std::uint8_t midiMessageLength(std::uint8_t status);

// One short message from the `count` bytes a host delivered (at least the message's own): false,
// and nothing written, without a status byte first, for the system-exclusive bytes (no short
// message) or when the bytes are fewer than the status says. The two bytes after the status are
// kept as far as they were delivered; nothing past them is read.
bool readMidiMessage(const std::uint8_t* bytes, std::size_t count, std::int32_t deltaFrames,
                     MidiInEvent& event);

}  // namespace mpc
