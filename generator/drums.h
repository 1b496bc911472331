// The drum track: four bars of sixteen steps from the genre's pattern set, varied by the drum
// pattern stream with fills, ghost kicks, hat rolls and soft hats.
#pragma once

#include <cstdint>

#include "generator/song.h"
#include "generator/stream.h"

namespace mpc {

constexpr int drumLoopTicks = 384;  // the drum loop is always four bars

// Lanes of one genre (sixteen-step strings: "x" hit, "o" soft hit, "." rest, "" unused; shorter
// strings repeat), the voice the snare lane plays and the scale of the hat-roll chance.
struct DrumPatternSet {
    const char* kickLane;
    const char* snareLane;
    const char* hatLane;
    const char* openHatLane;
    const char* percLane;
    int32_t backbeatVoice;
    float rollAmount;
};

// Pattern set of genre index 0..11 ("Any" first); any other value reads as 0.
const DrumPatternSet& drumPatternSet(int32_t genre);

// Appends the drum hits to `track` and sets loopTicks 384, styleIndex = genre and styleName
// "Kit". A genre above 11 (compared unsigned) is treated as 0 for the pattern set and the
// genre-dependent variations.
void generateDrums(Track& track, Stream& stream, int32_t genre);

}  // namespace mpc
