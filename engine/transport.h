// The range of song positions the transport steps through. A position beyond it (a host's absurd
// ppqPos) is no position at all: at that magnitude a chunk's step vanishes in the rounding.
#pragma once

namespace mpc {

constexpr double farthestSongBeats = 1.0e9;  // about six years at 300 beats per minute

// False for NaN, the infinities and everything at or beyond farthestSongBeats either way.
inline bool plausibleBeats(double beats) { return beats > -farthestSongBeats && beats < farthestSongBeats; }

// The host's loop as its transport reports it: while active, its position runs from start to end
// (quarter notes) and then on from start again.
struct HostCycle {
    bool active = false;
    double start = 0.0;
    double end = 0.0;
};

}  // namespace mpc
