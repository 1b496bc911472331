// Sound sources of one synth voice: the Pluck loop, which reads and writes the voice's own line,
// and every other kind through its kernel of engine/oscillator_kernels.h on one lane. Four voices
// of a kind side by side are engine/oscillator_lanes.cpp.
#include "engine/voice_oscillators.h"

#include <algorithm>

#include "engine/oscillator_kernels.h"
#include "engine/synth_kinds.h"

namespace mpc {
namespace {

// One voice as a group of the kernels.
struct OneVoice {
    SynthVoice* only;
    const OscillatorChunk* range;
    static constexpr int count = 1;
    SynthVoice& voice(int) const { return *only; }
    const OscillatorChunk& chunk(int) const { return *range; }
};

// Plucked string: a noise burst circulating in a damped loop of pluckLength samples.
void renderPluck(SynthVoice& v, const OscillatorChunk& c, float* out) {
    const int32_t length = v.pluckLength;
    if (length < 2 || static_cast<size_t>(length) > v.pluckLine.size()) {
        for (int i = c.from; i < c.to; ++i) out[i] = 0.0f;
        return;
    }
    float* line = v.pluckLine.data();
    const float damp = v.pluckDamp;
    const float rest = 1.0f - damp;
    const float feedback = v.pluckFeedback;
    int32_t index = v.pluckIndex;
    if (index < 0 || index >= length) index = 0;
    float last = v.pluckLast;
    for (int i = c.from; i < c.to; ++i) {
        const float x = line[index];
        int32_t j = index + 1;
        if (j >= length) j = 0;
        const float y = x * damp + line[j] * rest;
        last = y;
        line[index] = y * feedback;
        index = j;
        out[i] = x;
    }
    v.pluckIndex = index;
    v.pluckLast = last;
}

}  // namespace

AdditivePartials additivePartials(const Patch& patch, float inc) {
    AdditivePartials partials;
    const float stretch = 0.08f * patch.modFeedback;
    const float even = patch.osc2Level;
    const float r = 0.9f * patch.resonance + 0.05f;
    const float r2 = r * r;
    const float r3 = r2 * r;
    const float r4 = r3 * r;
    const float r5 = r4 * r;
    const float amp[synthPartialCount] = {1.0f, r * even, r2, r3 * even, r4, r5 * even};
    float ampSum = amp[0];
    for (int k = 1; k < synthPartialCount; ++k) ampSum += amp[k];
    partials.norm = 1.3f / (ampSum > 1.0f ? ampSum : 1.0f);
    for (int k = 0; k < synthPartialCount; ++k) {
        const float harmonic = static_cast<float>(k + 1);
        const float offset = static_cast<float>(k * k);  // (harmonic - 1)^2
        partials.amp[k] = amp[k];
        partials.inc[k] = inc * (harmonic + stretch * offset);
    }
    return partials;
}

void applyToneTilt(SynthVoice& voice, const OscillatorChunk& chunk, float tone, float sampleRate,
                   float* out) {
    const bool shelf = synthKindTraits(voice.patch.kind).tone == ToneRoute::shelf;
    if (!(tone > 0.0f || tone < 0.0f) || !shelf || !(sampleRate > 0.0f)) return;
    constexpr float hingeHz = 1000.0f;
    constexpr float twoPi = 6.28318530718f;
    const float t = tone > 1.0f ? 1.0f : (tone < -1.0f ? -1.0f : tone);
    // The shelf's pole sits at the corner and its zero at the corner times the gains' ratio
    // 2^-3t; a corner of hinge * 2^(1.5 t) keeps the unchanged gain near the hinge.
    const float cornerHz = std::min(hingeHz * portableExp2(1.5f * t), 0.25f * sampleRate);
    const float a = 1.0f - portableExp(-twoPi * cornerHz / sampleRate);  // one-pole coefficient
    const float lowGain = portableExp2(-1.5f * t) - 1.0f;                // added to the band below
    const float highGain = portableExp2(1.5f * t) - 1.0f;                // added to the band above
    float low = voice.toneLow;
    for (int i = chunk.from; i < chunk.to; ++i) {
        const float x = out[i];
        low += a * (x - low);
        out[i] = x + lowGain * low + highGain * (x - low);
    }
    voice.toneLow = low;
}

void renderOscillator(SynthVoice& voice, const OscillatorChunk& chunk, float* out) {
    if (synthKindTraits(voice.patch.kind).source == SynthSource::pluckLoop) {
        renderPluck(voice, chunk, out);
        return;
    }
    if (!renderKernel<float>(OneVoice{&voice, &chunk}, out)) {  // the silent row
        for (int i = chunk.from; i < chunk.to; ++i) out[i] = 0.0f;
    }
}

}  // namespace mpc
