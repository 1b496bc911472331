// The lead line (track 0) in one of five styles: arpeggio, phrase-built melody, fast chip
// arpeggio, sparse delay plucks, or off.
#pragma once

#include <cstdint>

#include "generator/genre_profiles.h"
#include "generator/song.h"
#include "generator/stream.h"

namespace mpc {

// Euclidean mask over sixteen steps: `pulses` evenly spread hits rotated by `rotation` steps;
// bit (rotation + k) mod 16 is set exactly when (k * pulses) mod 16 < pulses.
uint16_t euclidMask(int pulses, int rotation);

// Fills the lead track in `style` (lead style index 0..4) from the track's pattern stream; sets
// styleIndex, styleName, loopTicks = progressionTicks and baseOctave 5 first. "Off" clears the
// track's active flag and writes no events.
void generateLead(const Song& song, Track& track, Stream& stream, const GenreProfile& profile, int32_t style);

}  // namespace mpc
