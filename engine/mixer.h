// The mixer: renders one chunk of voices into the part buses, meters them, runs the sends and
// master effects, and feeds the scope. The output limiter acts on the output lines
// (engine/true_peak_limiter.h).
#pragma once

#include <cstdint>

#include "engine/sound_engine.h"

namespace mpc {

// Writes (stores, does not add) n <= 32 samples to each output. song may be null.
void mixChunk(SoundEngine& engine, const Song* song, float* outL, float* outR, int32_t n, const float* values,
              double chunkBeats);

}  // namespace mpc
