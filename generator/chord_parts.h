// The chords track (track 1): the whole voiced chord of the moment as a pad, stabs, offbeats,
// sixteenth chops or strums, or off.
#pragma once

#include <cstdint>

#include "generator/song.h"
#include "generator/stream.h"

namespace mpc {

// Fills the chords track in `style` (chords style index 0..5) from the track's pattern stream;
// sets styleIndex, styleName and loopTicks = progressionTicks first and leaves baseOctave alone.
// "Off" clears the track's active flag and writes no events.
void generateChordPart(const Song& song, Track& track, Stream& stream, int32_t style);

}  // namespace mpc
