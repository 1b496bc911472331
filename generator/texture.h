// The texture track (track 3): echo plucks, sparkles, vocal-like chops, a drone, a counter line,
// or off.
#pragma once

#include <cstdint>

#include "generator/song.h"
#include "generator/stream.h"

namespace mpc {

// Fills the texture track in `style` (texture style index 0..5) from the track's pattern stream;
// sets styleIndex, styleName, loopTicks = progressionTicks and baseOctave 6 first ("Vox Chops"
// and "Counter" use 5, "Drone" 4). "Off" clears the track's active flag and writes no events.
void generateTexture(const Song& song, Track& track, Stream& stream, int32_t style);

}  // namespace mpc
