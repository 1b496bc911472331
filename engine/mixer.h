// The mixer: renders one chunk of voices into the part buses, meters them, runs the sends and
// master effects and the output limiter, and feeds the scope.
#pragma once

#include <cstdint>

#include "engine/sound_engine.h"

namespace mpc {

// Writes (stores, does not add) n <= 32 samples to each output. song may be null.
void mixChunk(SoundEngine& engine, const Song* song, float* outL, float* outR, int32_t n, const float* values,
              double chunkBeats);

// The output limiter: unchanged up to 0.8, then a soft knee toward 1; never beyond +-1. A value
// that is not a number comes out as silence.
float limitOutput(float x);

}  // namespace mpc
