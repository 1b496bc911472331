// The per-kind sound sources of a synth voice: each fills the rendered range of one chunk with the
// raw oscillator signal (before envelope, level and pan). Chunk coefficients are set by the caller.
#pragma once

#include "engine/synth_voice.h"

namespace mpc {

// What the sources need of the chunk besides the voice: the rendered range [from, to), the base
// phase increment f / rate and the amplitude envelope of each rendered sample.
struct OscillatorChunk {
    int from;
    int to;
    float inc;
    const float* env;
};

// Writes out[from..to) for the voice's kind; any kind outside 0..9 writes silence. Advances the
// voice's oscillator, filter, noise, Pluck loop and partial states.
void renderOscillator(SynthVoice& voice, const OscillatorChunk& chunk, float* out);

}  // namespace mpc
