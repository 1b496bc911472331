// The sound source of each synth kind, written once over the sample type: with a float it renders
// one voice (engine/voice_oscillators.cpp), with Lanes four voices of the kind side by side
// (engine/oscillator_lanes.cpp), every lane with the bits of the one-voice render. Each kind loads
// its state into a kernel, runs the kernel over the chunk and stores the state back once.
// The Pluck loop, which reads and writes a line per voice, is not among them. Which kernel a kind
// runs is its row's source in engine/synth_kinds.h.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/lane_kernels.h"
#include "engine/portable_math.h"
#include "engine/synth_kinds.h"
#include "engine/voice_oscillators.h"

namespace mpc {
namespace kernels {

template <typename T>
[[gnu::always_inline]] inline T bandLimitedSaw(T p, T inc) {
    return 2.0f * p - 1.0f - blep(p, inc);
}

[[gnu::always_inline]] inline SvfState& mainFilter(SynthVoice& v) { return v.svf; }

// The value of every lane of rows[l][i].
template <typename T>
[[gnu::always_inline]] inline T rowValues(const float* const* rows, int i) {
    T x{};
    for (int l = 0; l < SampleType<T>::width; ++l) setLane(x, l, rows[l][i]);
    return x;
}

// Analog and Acid waveform by shape: 3 sine, 2 triangle, 1 square, 0 saw.
template <int shape, typename T>
[[gnu::always_inline]] inline T analogShape(T p, T inc) {
    if constexpr (shape == 3) {
        return -parabolicSine(p);
    } else if constexpr (shape == 2) {
        return 1.0f - 4.0f * absOf(p - 0.5f);
    } else if constexpr (shape == 1) {
        const T square = p < splatAs<T>(0.5f) ? splatAs<T>(1.0f) : splatAs<T>(-1.0f);
        return square + blep(p, inc) - blep(wrapPhase(p + 0.5f), inc);
    } else {
        return bandLimitedSaw(p, inc);
    }
}

// The shape number of a variant: anything outside 1..3 is the saw.
inline int analogShapeOf(int32_t variant) {
    return variant == 1 || variant == 2 || variant == 3 ? variant : 0;
}

// Analog: two oscillators, optional pre-filter drive, low-pass. Acid: one oscillator, saturated
// low-pass output.
template <typename T>
struct AnalogState {
    T p0, p1, inc, inc2, level1, level2, driveGain;
    Filter<T> svf;
};

template <typename T, int shape, bool acid, bool drive>
struct AnalogKernel {
    AnalogState<T> s;
    template <bool masked>
    [[gnu::always_inline]] T step(int, MaskOf<T> active) {
        const T q0 = advance(s.p0, s.inc);
        T w;
        if constexpr (acid) {
            w = analogShape<shape>(q0, s.inc);
        } else {
            const T q1 = advance(s.p1, s.inc2);
            w = analogShape<shape>(q0, s.inc) * s.level1 + analogShape<shape>(q1, s.inc2) * s.level2;
            keep<masked>(s.p1, q1, active);
        }
        keep<masked>(s.p0, q0, active);
        if constexpr (drive) w = softClip(w * s.driveGain);
        const T l = filterStep<masked>(s.svf, w, active).low;
        if constexpr (acid) return softClip(1.6f * l);
        return l;
    }
};

template <typename T, int shape, bool acid, bool drive, typename Group, typename Out>
void runAnalog(AnalogState<T>& s, const Group& g, Out out) {
    AnalogKernel<T, shape, acid, drive> k{s};
    runKernel(k, g, out);
    s = k.s;
}

template <typename T, typename Group, typename Out>
bool renderAnalog(const Group& g, Out out, bool acid) {
    AnalogState<T> s;
    s.inc = gatherLanes<T>(g, [](const SynthVoice&, const OscillatorChunk& c) { return c.inc; });
    s.inc2 = acid ? splatAs<T>(0.0f) : gatherLanes<T>(g, [](const SynthVoice& v, const OscillatorChunk& c) {
        return c.inc * portableExp2((0.3f * v.patch.osc2Detune + v.patch.osc2Transpose) / 12.0f);
    });
    s.p0 = gatherLanes<T>(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.phase[0]; });
    s.p1 = gatherLanes<T>(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.phase[1]; });
    if (!phaseFits(s.p0, s.inc) || (!acid && !phaseFits(s.p1, s.inc2))) return false;
    s.level2 =
        gatherLanes<T>(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.patch.osc2Level; });
    s.level1 = acid ? splatAs<T>(1.0f) : 1.0f - 0.5f * s.level2;
    s.driveGain = gatherLanes<T>(
        g, [](const SynthVoice& v, const OscillatorChunk&) { return 4.0f * v.patch.saturation + 1.0f; });
    s.svf = gatherFilter<T>(g, mainFilter);
    const Patch& patch = g.voice(0).patch;  // the group shares shape and drive switch
    const bool drive = patch.saturation > 0.0f;
    switch (analogShapeOf(patch.variant) * 4 + (acid ? 2 : 0) + (drive ? 1 : 0)) {
        case 0: runAnalog<T, 0, false, false>(s, g, out); break;
        case 1: runAnalog<T, 0, false, true>(s, g, out); break;
        case 2: runAnalog<T, 0, true, false>(s, g, out); break;
        case 3: runAnalog<T, 0, true, true>(s, g, out); break;
        case 4: runAnalog<T, 1, false, false>(s, g, out); break;
        case 5: runAnalog<T, 1, false, true>(s, g, out); break;
        case 6: runAnalog<T, 1, true, false>(s, g, out); break;
        case 7: runAnalog<T, 1, true, true>(s, g, out); break;
        case 8: runAnalog<T, 2, false, false>(s, g, out); break;
        case 9: runAnalog<T, 2, false, true>(s, g, out); break;
        case 10: runAnalog<T, 2, true, false>(s, g, out); break;
        case 11: runAnalog<T, 2, true, true>(s, g, out); break;
        case 12: runAnalog<T, 3, false, false>(s, g, out); break;
        case 13: runAnalog<T, 3, false, true>(s, g, out); break;
        case 14: runAnalog<T, 3, true, false>(s, g, out); break;
        default: runAnalog<T, 3, true, true>(s, g, out); break;
    }
    scatterLanes(g, s.p0, [](SynthVoice& v, float x) { v.phase[0] = x; });
    scatterLanes(g, s.p1, [](SynthVoice& v, float x) { v.phase[1] = x; });
    scatterFilter(g, s.svf, mainFilter);
    return true;
}

// Two-operator phase modulation with an index envelope and output feedback. Without feedback
// the feedback term is a zero that changes no bit, so that kernel leaves it out and the samples
// do not wait on each other.
template <typename T, bool withFeedback>
struct FmKernel {
    T carrier, modulator, env, fb, inc, modInc, depth, feedback, envCoef;
    template <bool masked>
    [[gnu::always_inline]] T step(int, MaskOf<T> active) {
        const T c = advance(carrier, inc);
        const T e = env * envCoef;
        const T m = wrapPhase(modulator + modInc);
        T phi = c - (0.85f * e + 0.15f) * depth * parabolicSine(m);
        if constexpr (withFeedback) phi = phi + feedback * fb;
        const T y = parabolicSine(wrapPhase(phi));
        keep<masked>(carrier, c, active);
        keep<masked>(env, e, active);
        keep<masked>(modulator, m, active);
        keep<masked>(fb, -y, active);
        return -0.8f * y;
    }
};

// Feedback times a finite previous output is +-0, and adding it changes nothing.
template <typename Group>
bool fmFeedbackOff(const Group& g) {
    for (int l = 0; l < g.count; ++l) {
        const SynthVoice& v = g.voice(l);
        if (!(v.patch.modFeedback == 0.0f && std::isfinite(v.fmFeedbackState))) return false;
    }
    return true;
}

template <typename T, bool withFeedback, typename Group, typename Out>
bool renderFm(const Group& g, Out out) {
    FmKernel<T, withFeedback> k;
    k.inc = gatherLanes<T>(g, [](const SynthVoice&, const OscillatorChunk& c) { return c.inc; });
    k.carrier = gatherLanes<T>(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.phase[0]; });
    if (!phaseFits(k.carrier, k.inc)) return false;
    k.modInc = gatherLanes<T>(
        g, [](const SynthVoice& v, const OscillatorChunk& c) { return c.inc * v.patch.modRatio; });
    k.depth = gatherLanes<T>(
        g, [](const SynthVoice& v, const OscillatorChunk&) { return 0.16f * v.patch.modIndex; });
    k.feedback = gatherLanes<T>(
        g, [](const SynthVoice& v, const OscillatorChunk&) { return 0.2f * v.patch.modFeedback; });
    k.envCoef = gatherLanes<T>(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.fmEnvCoef; });
    k.modulator = gatherLanes<T>(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.phase[5]; });
    k.env = gatherLanes<T>(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.fmEnv; });
    k.fb = gatherLanes<T>(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.fmFeedbackState; });
    runKernel(k, g, out);
    scatterLanes(g, k.carrier, [](SynthVoice& v, float x) { v.phase[0] = x; });
    scatterLanes(g, k.modulator, [](SynthVoice& v, float x) { v.phase[5] = x; });
    scatterLanes(g, k.env, [](SynthVoice& v, float x) { v.fmEnv = x; });
    scatterLanes(g, k.fb, [](SynthVoice& v, float x) { v.fmFeedbackState = x; });
    return true;
}

// White noise through the band-pass, which tracks the note.
template <typename T>
struct NoiseKernel {
    BitsOf<T> noise;
    T gain;
    Filter<T> svf;
    template <bool masked>
    [[gnu::always_inline]] T step(int, MaskOf<T> active) {
        const BitsOf<T> s = xorshift(noise);
        keep<masked>(noise, s, active);
        return gain * filterStep<masked>(svf, noiseValue(s), active).band;
    }
};

template <typename T, typename Group, typename Out>
bool renderNoise(const Group& g, Out out) {
    NoiseKernel<T> k;
    for (int l = 0; l < SampleType<T>::width; ++l) setLane(k.noise, l, g.voice(l).noise);
    k.gain = gatherLanes<T>(g, [](const SynthVoice& v, const OscillatorChunk&) {
        return (2.0f * v.patch.resonance + 1.0f) * 0.9f;
    });
    k.svf = gatherFilter<T>(g, mainFilter);
    runKernel(k, g, out);
    for (int l = 0; l < g.count; ++l) g.voice(l).noise = laneOf(k.noise, l);
    scatterFilter(g, k.svf, mainFilter);
    return true;
}

// Band-limited saw into three parallel formant band-passes.
template <typename T>
struct VoxKernel {
    T p, inc;
    Filter<T> f1, f2, f3;
    template <bool masked>
    [[gnu::always_inline]] T step(int, MaskOf<T> active) {
        const T q = advance(p, inc);
        const T saw = bandLimitedSaw(q, inc);
        const T b1 = filterStep<masked>(f1, saw, active).band;
        const T b2 = filterStep<masked>(f2, saw, active).band;
        const T b3 = filterStep<masked>(f3, saw, active).band;
        keep<masked>(p, q, active);
        return (b1 + 0.7f * b2 + 0.35f * b3) * 1.6f;
    }
};

template <typename T, typename Group, typename Out>
bool renderVox(const Group& g, Out out) {
    VoxKernel<T> k;
    k.inc = gatherLanes<T>(g, [](const SynthVoice&, const OscillatorChunk& c) { return c.inc; });
    k.p = gatherLanes<T>(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.phase[0]; });
    if (!phaseFits(k.p, k.inc)) return false;
    Filter<T>* formants[synthFormantCount] = {&k.f1, &k.f2, &k.f3};
    for (int f = 0; f < synthFormantCount; ++f) {
        *formants[f] = gatherFilter<T>(g, [f](SynthVoice& v) -> SvfState& { return v.formant[f]; });
    }
    runKernel(k, g, out);
    scatterLanes(g, k.p, [](SynthVoice& v, float x) { v.phase[0] = x; });
    for (int f = 0; f < synthFormantCount; ++f) {
        scatterFilter(g, *formants[f], [f](SynthVoice& v) -> SvfState& { return v.formant[f]; });
    }
    return true;
}

constexpr int superSawCount = 5;

// Increment of saw s of five, spread by d around the base increment.
inline float superSawIncrement(float inc, float d, int s) {
    const float incs[superSawCount] = {inc * 1.0f, inc * (1.0f - 0.03f * d), inc * (1.0f + 0.03f * d),
                                       inc * (1.0f - 0.0135f * d), inc * (1.0f + 0.0135f * d)};
    return incs[s];
}

// Five detuned band-limited saws into the low-pass.
template <typename T>
struct SuperSawKernel {
    T p[superSawCount];
    T inc[superSawCount];
    Filter<T> svf;
    template <bool masked>
    [[gnu::always_inline]] T step(int, MaskOf<T> active) {
        T sum;
        for (int k = 0; k < superSawCount; ++k) {
            const T q = advance(p[k], inc[k]);
            const T saw = bandLimitedSaw(q, inc[k]);
            sum = k == 0 ? saw : sum + saw;
            keep<masked>(p[k], q, active);
        }
        return filterStep<masked>(svf, 0.32f * sum, active).low;
    }
};

template <typename T, typename Group, typename Out>
bool renderSuperSaw(const Group& g, Out out) {
    SuperSawKernel<T> k;
    for (int s = 0; s < superSawCount; ++s) {
        k.inc[s] = gatherLanes<T>(g, [s](const SynthVoice& v, const OscillatorChunk& c) {
            return superSawIncrement(c.inc, v.patch.osc2Detune, s);
        });
        k.p[s] = gatherLanes<T>(g, [s](const SynthVoice& v, const OscillatorChunk&) { return v.phase[s]; });
        if (!phaseFits(k.p[s], k.inc[s])) return false;
    }
    k.svf = gatherFilter<T>(g, mainFilter);
    runKernel(k, g, out);
    for (int s = 0; s < superSawCount; ++s) {
        scatterLanes(g, k.p[s], [s](SynthVoice& v, float x) { v.phase[s] = x; });
    }
    scatterFilter(g, k.svf, mainFilter);
    return true;
}

// Six sine partials, stretched, with odd/even balance, roll-off and individual decays.
template <typename T>
struct AdditiveKernel {
    T p[synthPartialCount];
    T inc[synthPartialCount];
    T amp[synthPartialCount];
    T level[synthPartialCount];
    T coef[synthPartialCount];
    T norm;
    template <bool masked>
    [[gnu::always_inline]] T step(int, MaskOf<T> active) {
        T sum;
        for (int k = 0; k < synthPartialCount; ++k) {
            const T q = advance(p[k], inc[k]);
            const T term = -parabolicSine(q) * amp[k] * level[k];
            sum = k == 0 ? term : sum + term;
            keep<masked>(p[k], q, active);
        }
        for (int k = 0; k < synthPartialCount; ++k) keep<masked>(level[k], level[k] * coef[k], active);
        return norm * sum;
    }
};

template <typename T, typename Group, typename Out>
bool renderAdditive(const Group& g, Out out) {
    AdditiveKernel<T> k;
    for (int l = 0; l < SampleType<T>::width; ++l) {
        const SynthVoice& v = g.voice(l);
        const AdditivePartials partials = additivePartials(v.patch, g.chunk(l).inc);
        setLane(k.norm, l, partials.norm);
        for (int j = 0; j < synthPartialCount; ++j) {
            setLane(k.inc[j], l, partials.inc[j]);
            setLane(k.p[j], l, v.phase[j]);
            setLane(k.amp[j], l, partials.amp[j]);
            setLane(k.level[j], l, v.partialLevel[j]);
            setLane(k.coef[j], l, v.partialCoef[j]);
        }
    }
    for (int j = 0; j < synthPartialCount; ++j) {
        if (!phaseFits(k.p[j], k.inc[j])) return false;
    }
    runKernel(k, g, out);
    for (int j = 0; j < synthPartialCount; ++j) {
        scatterLanes(g, k.p[j], [j](SynthVoice& v, float x) { v.phase[j] = x; });
        scatterLanes(g, k.level[j], [j](SynthVoice& v, float x) { v.partialLevel[j] = x; });
    }
    return true;
}

// Pulse wave without a DC term whose enveloped amplitude moves in sevenths of full scale. A pulse
// of duty w between +1 and -1 averages 2w - 1; this one sits at (1 - w)/m for the duty and at
// -w/m for the rest, m = max(w, 1 - w): the same wave (the same harmonics, scaled by 1/(2m))
// moved to average 0, its larger side at full scale. The envelope level is stepped to sevenths
// and the pulse scaled by it, so both sides move together and no step adds an offset.
struct PulseLevels {
    float width;     // duty 0..1
    float high;      // value during the duty
    float low;       // value for the rest of the cycle
    float halfStep;  // half the edges' height, 0 for a duty of 0 or 1 (no edges)
};
inline PulseLevels pulseLevels(float pulseWidth) {
    const float w = pulseWidth > 0.0f ? (pulseWidth < 1.0f ? pulseWidth : 1.0f) : 0.0f;  // NaN: 0
    const float m = w > 0.5f ? w : 1.0f - w;
    const float high = (1.0f - w) / m;
    const float low = -w / m;
    return {w, high, low, w > 0.0f && w < 1.0f ? 0.5f * (high - low) : 0.0f};
}

// The step correction of the pulse's edges, for an edge of height 2 at phase 0 and a phase t
// (0..1) advancing dt per sample: the difference between a step smoothed by the cubic B-spline
// (two samples either side of the edge) and the plain step. Partials above half the rate fold
// back about 10 dB weaker than with the one-sample correction (blep) of the other kinds, whose
// filters take the rest down; the pulse has no filter after it. At y samples from the edge the
// difference is g(y) before it and -g(y) after it: g = 1 - 4y/3 + 2y^3/3 - y^4/4 within a sample
// and (2 - y)^4 / 12 within two.
[[gnu::always_inline]] inline float edgeNear(float y) {
    return 1.0f + y * (-4.0f / 3.0f + y * y * (2.0f / 3.0f - 0.25f * y));
}
[[gnu::always_inline]] inline Lanes edgeNear(Lanes y) {
    return 1.0f + y * (-4.0f / 3.0f + y * y * (2.0f / 3.0f - 0.25f * y));
}
template <typename T>
[[gnu::always_inline]] inline T edgeFar(T y) {
    const T z = 2.0f - y;
    const T z2 = z * z;
    return z2 * z2 * (1.0f / 12.0f);
}
[[gnu::always_inline]] inline float pulseBlep(float t, float dt) {
    const bool after = t < 2.0f * dt;
    if (!after && !(t > 1.0f - 2.0f * dt)) return 0.0f;
    const float y = after ? t / dt : (1.0f - t) / dt;
    const float g = y < 1.0f ? edgeNear(y) : edgeFar(y);
    return after ? -g : g;
}
[[gnu::always_inline]] inline Lanes pulseBlep(Lanes t, Lanes dt) {
    const LaneInts after = t < 2.0f * dt;
    const LaneInts before = t > 1.0f - 2.0f * dt;
    if (!anyLane(after | before)) return splat(0.0f);
    const Lanes y = after ? t / dt : (1.0f - t) / dt;
    const Lanes g = y < 1.0f ? edgeNear(y) : edgeFar(y);
    return after ? -g : (before ? g : splat(0.0f));
}

// The pulse's two edges, rising at phase 0 and falling at the duty, each smoothed by the step
// correction so that its partials above half the rate do not fold back.
template <typename T>
[[gnu::always_inline]] inline T bandLimitedPulse(T q, T inc, T width, T high, T low, T halfStep) {
    const T pulse = q < width ? high : low;
    const T d = q - width;
    const T sinceFall = d < splatAs<T>(0.0f) ? d + 1.0f : d;
    return pulse + halfStep * (pulseBlep(q, inc) - pulseBlep(sinceFall, inc));
}

template <typename T>
struct ChipKernel {
    T p, inc, width, high, low, halfStep;
    const float* env[SampleType<T>::width];
    template <bool masked>
    [[gnu::always_inline]] T step(int i, MaskOf<T> active) {
        constexpr float envFloor = 0.05f;  // quantise as if the envelope were at least 0.05
        const T q = advance(p, inc);
        const T level = rowValues<T>(env, i);
        const T e = level > splatAs<T>(envFloor) ? level : splatAs<T>(envFloor);
        const T stepped = floorOf(7.0f * e + 0.5f) / 7.0f;
        const T pulse = bandLimitedPulse(q, inc, width, high, low, halfStep);
        keep<masked>(p, q, active);
        return pulse * stepped * 0.45f / e;
    }
};

template <typename T, typename Group, typename Out>
bool renderChip(const Group& g, Out out) {
    ChipKernel<T> k;
    k.inc = gatherLanes<T>(g, [](const SynthVoice& v, const OscillatorChunk& c) {
        return v.patch.variant == 1 && (static_cast<int32_t>(30.0f * v.time) & 1) != 0 ? c.inc * 2.0f : c.inc;
    });
    k.p = gatherLanes<T>(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.phase[0]; });
    if (!phaseFits(k.p, k.inc)) return false;
    k.width = gatherLanes<T>(
        g, [](const SynthVoice& v, const OscillatorChunk&) { return pulseLevels(v.patch.pulseWidth).width; });
    k.high = gatherLanes<T>(
        g, [](const SynthVoice& v, const OscillatorChunk&) { return pulseLevels(v.patch.pulseWidth).high; });
    k.low = gatherLanes<T>(
        g, [](const SynthVoice& v, const OscillatorChunk&) { return pulseLevels(v.patch.pulseWidth).low; });
    k.halfStep = gatherLanes<T>(g, [](const SynthVoice& v, const OscillatorChunk&) {
        return pulseLevels(v.patch.pulseWidth).halfStep;
    });
    for (int l = 0; l < SampleType<T>::width; ++l) k.env[l] = g.chunk(l).env;
    runKernel(k, g, out);
    scatterLanes(g, k.p, [](SynthVoice& v, float x) { v.phase[0] = x; });
    return true;
}

// Sine body with drive; the pitch drop is applied to the chunk frequency by the caller.
template <typename T>
struct Kernel808 {
    T p, inc, drive;
    template <bool masked>
    [[gnu::always_inline]] T step(int, MaskOf<T> active) {
        const T q = advance(p, inc);
        keep<masked>(p, q, active);
        return 0.85f * softClip(-parabolicSine(q) * drive);
    }
};

template <typename T, typename Group, typename Out>
bool render808(const Group& g, Out out) {
    Kernel808<T> k;
    k.inc = gatherLanes<T>(g, [](const SynthVoice&, const OscillatorChunk& c) { return c.inc; });
    k.p = gatherLanes<T>(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.phase[0]; });
    if (!phaseFits(k.p, k.inc)) return false;
    k.drive = gatherLanes<T>(
        g, [](const SynthVoice& v, const OscillatorChunk&) { return 5.0f * v.patch.saturation + 1.2f; });
    runKernel(k, g, out);
    scatterLanes(g, k.p, [](SynthVoice& v, float x) { v.phase[0] = x; });
    return true;
}

}  // namespace kernels

// Renders the group through the kernel of its kind's source (engine/synth_kinds.h). False when
// the source is no kernel (the Pluck loop, the silent row) or, on lanes, when a phase or increment
// lies outside the range the lanes assume; the caller then renders the voices one at a time.
template <typename T, typename Group, typename Out>
bool renderKernel(const Group& g, Out out) {
    using namespace kernels;
    switch (synthKindTraits(g.voice(0).patch.kind).source) {
        case SynthSource::analog: return renderAnalog<T>(g, out, false);
        case SynthSource::fm:
            return fmFeedbackOff(g) ? renderFm<T, false>(g, out) : renderFm<T, true>(g, out);
        case SynthSource::acid: return renderAnalog<T>(g, out, true);
        case SynthSource::noise: return renderNoise<T>(g, out);
        case SynthSource::vox: return renderVox<T>(g, out);
        case SynthSource::superSaw: return renderSuperSaw<T>(g, out);
        case SynthSource::additive: return renderAdditive<T>(g, out);
        case SynthSource::chip: return renderChip<T>(g, out);
        case SynthSource::drum808: return render808<T>(g, out);
        case SynthSource::pluckLoop:
        case SynthSource::silent: return false;
    }
    return false;
}

}  // namespace mpc
