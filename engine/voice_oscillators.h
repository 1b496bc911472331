// The per-kind sound sources of a synth voice: each fills the rendered range of one chunk with the
// raw oscillator signal (before envelope, level and pan). Chunk coefficients are set by the caller.
// Up to four voices of one kind also render side by side, one per vector lane, with the same bits.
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

// Writes out[from..to) for the voice's kind; a kind outside the table writes silence. Advances the
// voice's oscillator, filter, noise, Pluck loop and partial states.
void renderOscillator(SynthVoice& voice, const OscillatorChunk& chunk, float* out);

// The Additive kind's partials for a chunk: each one's amplitude (odd/even balance and roll-off)
// and phase increment (stretched harmonics of the base increment), and the normalisation of
// their sum.
struct AdditivePartials {
    float amp[synthPartialCount];
    float inc[synthPartialCount];
    float norm;
};
AdditivePartials additivePartials(const Patch& patch, float inc);

// The part's tone on the kinds it reaches as a shelf (engine/synth_kinds.h): a first-order shelf that tilts the spectrum about 1 kHz, the band below a one-pole
// low-pass and the rest above it, the upper band raised and the lower lowered by up to 9 dB toward
// tone +1 and the other way toward -1. Tone 0 (the control's centre) and a tone that is not a
// number leave out[from..to) as it is, bit for bit; gains and corner are set once per chunk.
void applyToneTilt(SynthVoice& voice, const OscillatorChunk& chunk, float tone, float sampleRate, float* out);

constexpr int oscillatorLanes = 4;  // voices one lane group renders at once

// Whether two voices run the same per-sample code this chunk and so may share a lane group: the
// same kind, and what its row's lane sharing asks (for Analog and Acid the same shape and drive
// switch). Pluck and kinds outside the table never share.
bool oscillatorsShareLanes(const SynthVoice& a, const SynthVoice& b);

// Up to four voices that share lanes, each with its own chunk. The voices are distinct.
struct OscillatorLanes {
    SynthVoice* voice[oscillatorLanes];
    OscillatorChunk chunk[oscillatorLanes];
    int count;  // 1..4
};

// The samples [from, to) that some voice of the group renders.
struct SampleSpan {
    int from;
    int to;
};
SampleSpan groupSpan(const OscillatorLanes& lanes);

// Renders every voice of the group as renderOscillator would, writing out[i][lane] for lane < count
// and i in that lane's range. Falls back to one voice at a time where a lane could leave the
// phase range that the side-by-side code assumes.
void renderOscillatorLanes(const OscillatorLanes& lanes, float (*out)[oscillatorLanes]);

}  // namespace mpc
