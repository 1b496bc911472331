// The bass line (track 2) in one of seven styles: roots, octaves, 808 slides, acid, funk, pulse,
// or off. All styles but "Acid" write bass anchors (root, fifth, octave of the current chord).
#pragma once

#include <cstdint>

#include "generator/song.h"
#include "generator/stream.h"

namespace mpc {

// Bass anchor values of a bass-anchor event.
constexpr int8_t anchorRoot = 0;
constexpr int8_t anchorFifth = 1;
constexpr int8_t anchorOctave = 2;

// Fills the bass track in `style` (bass style index 0..6) from the track's pattern stream; sets
// styleIndex, styleName, loopTicks = progressionTicks and baseOctave 2 first ("Acid" leaves it
// at 3). "Off" clears the track's active flag and writes no events.
void generateBass(const Song& song, Track& track, Stream& stream, int32_t style);

}  // namespace mpc
