// The range of song positions the transport steps through. A position beyond it (a host's absurd
// ppqPos) is no position at all: at that magnitude a chunk's step vanishes in the rounding.
#pragma once

namespace mpc {

constexpr double farthestSongBeats = 1.0e9;  // about six years at 300 beats per minute

// False for NaN, the infinities and everything at or beyond farthestSongBeats either way.
inline bool plausibleBeats(double beats) { return beats > -farthestSongBeats && beats < farthestSongBeats; }

}  // namespace mpc
