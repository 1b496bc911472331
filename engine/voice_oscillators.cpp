// Sound sources of the ten synth kinds. Each routine copies its state to locals, runs the chunk and
// stores the state back once; only the kind's own routine runs. The four-voice versions are
// engine/oscillator_lanes.cpp.
#include "engine/voice_oscillators.h"

#include <cmath>

#include "engine/portable_math.h"

namespace mpc {
namespace {

// Analog and Acid waveform by variant: 3 sine, 2 triangle, 1 square, anything else saw.
inline float analogShape(int32_t variant, float p, float inc) {
    switch (variant) {
        case 3:
            return -parabolicSine(p);
        case 2: {
            const float d = p - 0.5f;
            return 1.0f - 4.0f * (d < 0.0f ? -d : d);
        }
        case 1:
            return (p < 0.5f ? 1.0f : -1.0f) + blep(p, inc) - blep(wrapPhase(p + 0.5f), inc);
        default:
            return 2.0f * p - 1.0f - blep(p, inc);
    }
}

inline float bandLimitedSaw(float p, float inc) { return 2.0f * p - 1.0f - blep(p, inc); }

// Analog: two oscillators, optional pre-filter drive, low-pass. Acid: one oscillator, saturated
// low-pass output.
void renderAnalog(SynthVoice& v, const OscillatorChunk& c, float* out, bool acid) {
    const Patch& patch = v.patch;
    const float inc = c.inc;
    const float inc2 = acid ? 0.0f
                            : inc * portableExp2((0.3f * patch.osc2Detune + patch.osc2Transpose) / 12.0f);
    const float level2 = patch.osc2Level;
    const float level1 = acid ? 1.0f : 1.0f - 0.5f * level2;
    const bool drive = patch.saturation > 0.0f;
    const float driveGain = 4.0f * patch.saturation + 1.0f;
    const int32_t variant = patch.variant;
    float p0 = v.phase[0];
    float p1 = v.phase[1];
    SvfState svf = v.svf;
    for (int i = c.from; i < c.to; ++i) {
        p0 = advancePhase(p0, inc);
        float w;
        if (acid) {
            w = analogShape(variant, p0, inc);
        } else {
            p1 = advancePhase(p1, inc2);
            w = analogShape(variant, p0, inc) * level1 + analogShape(variant, p1, inc2) * level2;
        }
        if (drive) w = softClip(w * driveGain);
        const float l = svfTick(svf, w).low;
        out[i] = acid ? softClip(1.6f * l) : l;
    }
    v.phase[0] = p0;
    v.phase[1] = p1;
    v.svf = svf;
}

// Two-operator phase modulation with an index envelope and output feedback. Without feedback
// the feedback term is a zero that changes no bit, so that loop leaves it out and the samples
// do not wait on each other.
template <bool withFeedback>
void renderFm(SynthVoice& v, const OscillatorChunk& c, float* out) {
    const Patch& patch = v.patch;
    const float inc = c.inc;
    const float modInc = inc * patch.modRatio;
    const float depth = 0.16f * patch.modIndex;
    const float feedback = 0.2f * patch.modFeedback;
    const float envCoef = v.fmEnvCoef;
    float carrier = v.phase[0];
    float modulator = v.phase[5];
    float env = v.fmEnv;
    float fb = v.fmFeedbackState;
    for (int i = c.from; i < c.to; ++i) {
        carrier = advancePhase(carrier, inc);
        env *= envCoef;
        modulator = wrapPhase(modulator + modInc);
        float phi = carrier - (0.85f * env + 0.15f) * depth * parabolicSine(modulator);
        if (withFeedback) phi = phi + feedback * fb;
        const float y = parabolicSine(wrapPhase(phi));
        out[i] = -0.8f * y;
        fb = -y;
    }
    v.phase[0] = carrier;
    v.phase[5] = modulator;
    v.fmEnv = env;
    v.fmFeedbackState = fb;
}

// White noise through the band-pass, which tracks the note.
void renderNoise(SynthVoice& v, const OscillatorChunk& c, float* out) {
    const float gain = (2.0f * v.patch.resonance + 1.0f) * 0.9f;
    uint32_t noise = v.noise;
    SvfState svf = v.svf;
    for (int i = c.from; i < c.to; ++i) {
        const float n = noiseStep(noise);
        out[i] = gain * svfTick(svf, n).band;
    }
    v.noise = noise;
    v.svf = svf;
}

// Band-limited saw into three parallel formant band-passes.
void renderVox(SynthVoice& v, const OscillatorChunk& c, float* out) {
    const float inc = c.inc;
    float p = v.phase[0];
    SvfState f1 = v.formant[0];
    SvfState f2 = v.formant[1];
    SvfState f3 = v.formant[2];
    for (int i = c.from; i < c.to; ++i) {
        p = advancePhase(p, inc);
        const float saw = bandLimitedSaw(p, inc);
        const float b1 = svfTick(f1, saw).band;
        const float b2 = svfTick(f2, saw).band;
        const float b3 = svfTick(f3, saw).band;
        out[i] = (b1 + 0.7f * b2 + 0.35f * b3) * 1.6f;
    }
    v.phase[0] = p;
    v.formant[0] = f1;
    v.formant[1] = f2;
    v.formant[2] = f3;
}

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

// Five detuned band-limited saws into the low-pass.
void renderSuperSaw(SynthVoice& v, const OscillatorChunk& c, float* out) {
    const float inc = c.inc;
    const float d = v.patch.osc2Detune;
    const float incs[5] = {inc * 1.0f, inc * (1.0f - 0.03f * d), inc * (1.0f + 0.03f * d),
                           inc * (1.0f - 0.0135f * d), inc * (1.0f + 0.0135f * d)};
    float p[5] = {v.phase[0], v.phase[1], v.phase[2], v.phase[3], v.phase[4]};
    SvfState svf = v.svf;
    for (int i = c.from; i < c.to; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < 5; ++k) {
            p[k] = advancePhase(p[k], incs[k]);
            const float s = bandLimitedSaw(p[k], incs[k]);
            sum = k == 0 ? s : sum + s;
        }
        out[i] = svfTick(svf, 0.32f * sum).low;
    }
    for (int k = 0; k < 5; ++k) v.phase[k] = p[k];
    v.svf = svf;
}

// Six sine partials, stretched, with odd/even balance, roll-off and individual decays.
void renderAdditive(SynthVoice& v, const OscillatorChunk& c, float* out) {
    const AdditivePartials partials = additivePartials(v.patch, c.inc);
    float p[synthPartialCount];
    float level[synthPartialCount];
    for (int k = 0; k < synthPartialCount; ++k) {
        p[k] = v.phase[k];
        level[k] = v.partialLevel[k];
    }
    for (int i = c.from; i < c.to; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < synthPartialCount; ++k) {
            p[k] = advancePhase(p[k], partials.inc[k]);
            const float term = -parabolicSine(p[k]) * partials.amp[k] * level[k];
            sum = k == 0 ? term : sum + term;
        }
        out[i] = partials.norm * sum;
        for (int k = 0; k < synthPartialCount; ++k) level[k] *= v.partialCoef[k];
    }
    for (int k = 0; k < synthPartialCount; ++k) {
        v.phase[k] = p[k];
        v.partialLevel[k] = level[k];
    }
}

// Pulse wave whose enveloped amplitude moves in sevenths of full scale.
void renderChip(SynthVoice& v, const OscillatorChunk& c, float* out) {
    float inc = c.inc;
    if (v.patch.variant == 1 && (static_cast<int32_t>(30.0f * v.time) & 1) != 0) inc *= 2.0f;
    const float width = v.patch.pulseWidth;
    constexpr float envFloor = 0.05f;  // quantise as if the envelope were at least 0.05
    float p = v.phase[0];
    for (int i = c.from; i < c.to; ++i) {
        p = advancePhase(p, inc);
        const float e = c.env[i] > envFloor ? c.env[i] : envFloor;
        const float s = p < width ? e : -e;
        out[i] = std::floor(7.0f * s + 0.5f) / 7.0f * 0.45f / e;
    }
    v.phase[0] = p;
}

// Sine body with drive; the pitch drop is applied to the chunk frequency by the caller.
void render808(SynthVoice& v, const OscillatorChunk& c, float* out) {
    const float inc = c.inc;
    const float drive = 5.0f * v.patch.saturation + 1.2f;
    float p = v.phase[0];
    for (int i = c.from; i < c.to; ++i) {
        p = advancePhase(p, inc);
        out[i] = 0.85f * softClip(-parabolicSine(p) * drive);
    }
    v.phase[0] = p;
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

void renderOscillator(SynthVoice& voice, const OscillatorChunk& chunk, float* out) {
    switch (voice.patch.kind) {
        case kindAnalog: renderAnalog(voice, chunk, out, false); break;
        case kindFm:
            // feedback times a finite previous output is then +-0, and adding it changes nothing
            if (voice.patch.modFeedback == 0.0f && std::isfinite(voice.fmFeedbackState)) {
                renderFm<false>(voice, chunk, out);
            } else {
                renderFm<true>(voice, chunk, out);
            }
            break;
        case kindAcid: renderAnalog(voice, chunk, out, true); break;
        case kindNoise: renderNoise(voice, chunk, out); break;
        case kindVox: renderVox(voice, chunk, out); break;
        case kindPluck: renderPluck(voice, chunk, out); break;
        case kindSuperSaw: renderSuperSaw(voice, chunk, out); break;
        case kindAdditive: renderAdditive(voice, chunk, out); break;
        case kindChip: renderChip(voice, chunk, out); break;
        case kind808: render808(voice, chunk, out); break;
        default:
            for (int i = chunk.from; i < chunk.to; ++i) out[i] = 0.0f;
            break;
    }
}

}  // namespace mpc
