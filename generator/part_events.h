// Small helpers shared by the part generators: appending a note event, reading sixteen-step
// lanes and the two density gates every generator draws.
#pragma once

#include <cstdint>
#include <cstring>

#include "generator/song.h"
#include "generator/stream.h"

namespace mpc {

// Density thresholds: a gate keeps the event in from low densities on, a soft gate drops it first.
constexpr float gateLow = 0.05f;
constexpr float softGateLow = 0.55f;
constexpr float gateSpan = 0.39999998f;  // both gates span 0.4 above their low end

inline float drawGate(Stream& stream) { return drawSpan(stream, gateLow, gateSpan); }
inline float drawSoftGate(Stream& stream) { return drawSpan(stream, softGateLow, gateSpan); }

// Appends one event to the track's list; the driver sorts the list by start afterwards.
inline void appendEvent(Track& track, int32_t start, int32_t length, uint8_t kind, int value, int velocity,
                        float threshold, int octave = 0, uint8_t flags = 0) {
    NoteEvent event;
    event.start = start;
    event.length = length;
    event.kind = kind;
    event.value = static_cast<int8_t>(value);
    event.octave = static_cast<int8_t>(octave);
    event.velocity = static_cast<uint8_t>(velocity);
    event.flags = flags;
    event.threshold = threshold;
    track.events.push_back(event);
}

// Character of a step lane at step j: the lane repeats when shorter than sixteen characters, and
// an empty lane reads as a rest everywhere.
inline char laneAt(const char* lane, int step) {
    const size_t length = std::strlen(lane);
    if (length == 0) return '.';
    return lane[static_cast<size_t>(step) % length];
}

// Non-negative remainder of a tick within a loop of the given length (the tick itself for 0).
inline int64_t loopPosition(int64_t tick, int64_t loopLength) {
    if (loopLength <= 0) return tick;
    const int64_t r = tick % loopLength;
    return r < 0 ? r + loopLength : r;
}

}  // namespace mpc
