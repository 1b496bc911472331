// The sound sources of up to four voices of one kind side by side, one voice per vector lane. Every
// lane runs exactly the operations of the kind's routine in engine/voice_oscillators.cpp, in its
// order; branches become lane selects that pick the value the branch would have computed.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/dsp.h"
#include "engine/portable_math.h"
#include "engine/voice_oscillators.h"

namespace mpc {

namespace {

[[gnu::always_inline]] inline Lanes bandLimitedSawLanes(Lanes p, Lanes inc) { return 2.0f * p - 1.0f - blepLanes(p, inc); }

// A lane's new state where it renders this sample, its old state elsewhere.
template <bool masked, typename T>
[[gnu::always_inline]] inline void keep(T& state, T next, LaneInts active) {
    if constexpr (masked) {
        state = active ? next : state;
    } else {
        (void)active;
        state = next;
    }
}

// Lane l's voice and chunk: the spare lanes of a short group repeat lane 0 and are never stored.
[[gnu::always_inline]] inline const SynthVoice& laneVoice(const OscillatorLanes& g, int l) {
    return *g.voice[l < g.count ? l : 0];
}
[[gnu::always_inline]] inline const OscillatorChunk& laneChunk(const OscillatorLanes& g, int l) {
    return g.chunk[l < g.count ? l : 0];
}

template <typename Get>
[[gnu::always_inline]] inline Lanes gather(const OscillatorLanes& g, Get get) {
    return Lanes{get(laneVoice(g, 0), laneChunk(g, 0)), get(laneVoice(g, 1), laneChunk(g, 1)),
                 get(laneVoice(g, 2), laneChunk(g, 2)), get(laneVoice(g, 3), laneChunk(g, 3))};
}

template <typename Set>
[[gnu::always_inline]] inline void scatter(const OscillatorLanes& g, Lanes x, Set set) {
    for (int l = 0; l < g.count; ++l) set(*g.voice[l], x[l]);
}

// True when every lane's phase and increment are below 1, so advanceLanes equals advancePhase.
[[gnu::always_inline]] inline bool belowOne(Lanes phase, Lanes inc) {
    const LaneInts ok = (phase < splat(1.0f)) & (inc < splat(1.0f));
    return (ok[0] & ok[1] & ok[2] & ok[3]) != 0;
}

struct SvfLanes {
    Lanes ic1, ic2, a1, a2, a3, k;
};

// The filter states picked by filter(voice) of every lane, and their integrators stored back.
template <typename Filter>
[[gnu::always_inline]] inline SvfLanes gatherSvf(const OscillatorLanes& g, Filter filter) {
    auto field = [&](float SvfState::*member) {
        return gather(g, [&](const SynthVoice& v, const OscillatorChunk&) {
            return filter(const_cast<SynthVoice&>(v)).*member;
        });
    };
    return {field(&SvfState::ic1), field(&SvfState::ic2), field(&SvfState::a1),
            field(&SvfState::a2),  field(&SvfState::a3),  field(&SvfState::k)};
}

template <typename Filter>
[[gnu::always_inline]] inline void scatterSvf(const OscillatorLanes& g, const SvfLanes& s, Filter filter) {
    scatter(g, s.ic1, [&](SynthVoice& v, float x) { filter(v).ic1 = x; });
    scatter(g, s.ic2, [&](SynthVoice& v, float x) { filter(v).ic2 = x; });
}

[[gnu::always_inline]] inline SvfState& mainFilter(SynthVoice& v) { return v.svf; }

struct SvfLaneOutputs {
    Lanes band;
    Lanes low;
};

template <bool masked>
[[gnu::always_inline]] inline SvfLaneOutputs svfLanes(SvfLanes& s, Lanes x, LaneInts active) {
    const Lanes d = x - s.ic2;
    const Lanes band = s.a1 * s.ic1 + s.a2 * d;
    const Lanes low = s.ic2 + s.a2 * s.ic1 + s.a3 * d;
    keep<masked>(s.ic1, 2.0f * band - s.ic1, active);
    keep<masked>(s.ic2, 2.0f * low - s.ic2, active);
    return {band, low};
}

// Runs a kernel over samples [a, b), on a copy of its state that the compiler can keep in
// registers, with or without the lane masks.
template <bool masked, typename Kernel>
[[gnu::always_inline]] inline void runRange(Kernel& kernel, int a, int b, LaneInts fromLanes, LaneInts toLanes,
                                            float (*out)[oscillatorLanes]) {
    Kernel k = kernel;
    for (int i = a; i < b; ++i) {
        const LaneInts at = {i, i, i, i};
        const Lanes y = k.template step<masked>(i, masked ? (at >= fromLanes) & (at < toLanes) : LaneInts{});
        std::memcpy(out[i], &y, sizeof y);
    }
    kernel = k;
}

// Runs a kernel over the union of the lanes' ranges: without masks where every lane renders,
// with masks at the ragged edges. The kernel's step returns the four outputs of sample i.
template <typename Kernel>
void runLanes(Kernel& kernel, const OscillatorLanes& g, float (*out)[oscillatorLanes]) {
    int from[oscillatorLanes];
    int to[oscillatorLanes];
    for (int l = 0; l < oscillatorLanes; ++l) {
        from[l] = laneChunk(g, l).from;
        to[l] = laneChunk(g, l).to;
    }
    const LaneInts fromLanes = {from[0], from[1], from[2], from[3]};
    const LaneInts toLanes = {to[0], to[1], to[2], to[3]};
    int first = from[0], last = to[0], allFrom = from[0], allTo = to[0];
    for (int l = 1; l < oscillatorLanes; ++l) {
        first = std::min(first, from[l]);
        last = std::max(last, to[l]);
        allFrom = std::max(allFrom, from[l]);
        allTo = std::min(allTo, to[l]);
    }
    if (allFrom < allTo) {
        runRange<true>(kernel, first, allFrom, fromLanes, toLanes, out);
        runRange<false>(kernel, allFrom, allTo, fromLanes, toLanes, out);
        runRange<true>(kernel, allTo, last, fromLanes, toLanes, out);
    } else {
        runRange<true>(kernel, first, last, fromLanes, toLanes, out);
    }
}

struct AnalogLanes {
    Lanes p0, p1, inc, inc2, level1, level2, driveGain;
    SvfLanes svf;
};

template <int shape>
[[gnu::always_inline]] inline Lanes analogShapeLanes(Lanes p, Lanes inc) {
    if constexpr (shape == 3) {
        return -sineLanes(p);
    } else if constexpr (shape == 2) {
        return 1.0f - 4.0f * absLanes(p - 0.5f);
    } else if constexpr (shape == 1) {
        const Lanes square = p < splat(0.5f) ? splat(1.0f) : splat(-1.0f);
        return square + blepLanes(p, inc) - blepLanes(wrapLanes(p + 0.5f), inc);
    } else {
        return bandLimitedSawLanes(p, inc);
    }
}

template <int shape, bool acid, bool drive>
struct AnalogKernel {
    AnalogLanes s;
    template <bool masked>
    [[gnu::always_inline]] Lanes step(int, LaneInts active) {
        const Lanes p0 = advanceLanes(s.p0, s.inc);
        Lanes w;
        if constexpr (acid) {
            w = analogShapeLanes<shape>(p0, s.inc);
        } else {
            const Lanes p1 = advanceLanes(s.p1, s.inc2);
            w = analogShapeLanes<shape>(p0, s.inc) * s.level1 + analogShapeLanes<shape>(p1, s.inc2) * s.level2;
            keep<masked>(s.p1, p1, active);
        }
        keep<masked>(s.p0, p0, active);
        if constexpr (drive) w = softClipLanes(w * s.driveGain);
        const Lanes l = svfLanes<masked>(s.svf, w, active).low;
        if constexpr (acid) return softClipLanes(1.6f * l);
        return l;
    }
};

template <int shape, bool acid, bool drive>
void runAnalogLanes(AnalogLanes& s, const OscillatorLanes& g, float (*out)[oscillatorLanes]) {
    AnalogKernel<shape, acid, drive> kernel{s};
    runLanes(kernel, g, out);
    s = kernel.s;
}

bool renderAnalogLanes(const OscillatorLanes& g, float (*out)[oscillatorLanes], bool acid) {
    AnalogLanes s;
    s.inc = gather(g, [](const SynthVoice&, const OscillatorChunk& c) { return c.inc; });
    s.inc2 = acid ? splat(0.0f) : gather(g, [](const SynthVoice& v, const OscillatorChunk& c) {
        return c.inc * portableExp2((0.3f * v.patch.osc2Detune + v.patch.osc2Transpose) / 12.0f);
    });
    s.p0 = gather(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.phase[0]; });
    s.p1 = gather(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.phase[1]; });
    if (!belowOne(s.p0, s.inc) || (!acid && !belowOne(s.p1, s.inc2))) return false;
    s.level2 = gather(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.patch.osc2Level; });
    s.level1 = acid ? splat(1.0f) : 1.0f - 0.5f * s.level2;
    s.driveGain = gather(g, [](const SynthVoice& v, const OscillatorChunk&) {
        return 4.0f * v.patch.saturation + 1.0f;
    });
    s.svf = gatherSvf(g, mainFilter);
    const SynthVoice& v = *g.voice[0];
    const bool drive = v.patch.saturation > 0.0f;
    const int32_t variant = v.patch.variant;
    const int shape = variant == 1 || variant == 2 || variant == 3 ? variant : 0;
    const int route = shape * 4 + (acid ? 2 : 0) + (drive ? 1 : 0);
    switch (route) {
        case 0: runAnalogLanes<0, false, false>(s, g, out); break;
        case 1: runAnalogLanes<0, false, true>(s, g, out); break;
        case 2: runAnalogLanes<0, true, false>(s, g, out); break;
        case 3: runAnalogLanes<0, true, true>(s, g, out); break;
        case 4: runAnalogLanes<1, false, false>(s, g, out); break;
        case 5: runAnalogLanes<1, false, true>(s, g, out); break;
        case 6: runAnalogLanes<1, true, false>(s, g, out); break;
        case 7: runAnalogLanes<1, true, true>(s, g, out); break;
        case 8: runAnalogLanes<2, false, false>(s, g, out); break;
        case 9: runAnalogLanes<2, false, true>(s, g, out); break;
        case 10: runAnalogLanes<2, true, false>(s, g, out); break;
        case 11: runAnalogLanes<2, true, true>(s, g, out); break;
        case 12: runAnalogLanes<3, false, false>(s, g, out); break;
        case 13: runAnalogLanes<3, false, true>(s, g, out); break;
        case 14: runAnalogLanes<3, true, false>(s, g, out); break;
        default: runAnalogLanes<3, true, true>(s, g, out); break;
    }
    scatter(g, s.p0, [](SynthVoice& voice, float x) { voice.phase[0] = x; });
    scatter(g, s.p1, [](SynthVoice& voice, float x) { voice.phase[1] = x; });
    scatterSvf(g, s.svf, mainFilter);
    return true;
}

template <bool withFeedback>
struct FmKernel {
    Lanes carrier, modulator, env, fb, inc, modInc, depth, feedback, envCoef;
    template <bool masked>
    [[gnu::always_inline]] Lanes step(int, LaneInts active) {
        const Lanes c = advanceLanes(carrier, inc);
        const Lanes e = env * envCoef;
        const Lanes m = wrapLanes(modulator + modInc);
        Lanes phi = c - (0.85f * e + 0.15f) * depth * sineLanes(m);
        if constexpr (withFeedback) phi = phi + feedback * fb;
        const Lanes y = sineLanes(wrapLanes(phi));
        keep<masked>(carrier, c, active);
        keep<masked>(env, e, active);
        keep<masked>(modulator, m, active);
        keep<masked>(fb, -y, active);
        return -0.8f * y;
    }
};

template <bool withFeedback>
bool renderFmLanes(const OscillatorLanes& g, float (*out)[oscillatorLanes]) {
    FmKernel<withFeedback> k;
    k.inc = gather(g, [](const SynthVoice&, const OscillatorChunk& c) { return c.inc; });
    k.carrier = gather(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.phase[0]; });
    if (!belowOne(k.carrier, k.inc)) return false;
    k.modInc = gather(g, [](const SynthVoice& v, const OscillatorChunk& c) { return c.inc * v.patch.modRatio; });
    k.depth = gather(g, [](const SynthVoice& v, const OscillatorChunk&) { return 0.16f * v.patch.modIndex; });
    k.feedback = gather(g, [](const SynthVoice& v, const OscillatorChunk&) { return 0.2f * v.patch.modFeedback; });
    k.envCoef = gather(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.fmEnvCoef; });
    k.modulator = gather(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.phase[5]; });
    k.env = gather(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.fmEnv; });
    k.fb = gather(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.fmFeedbackState; });
    runLanes(k, g, out);
    scatter(g, k.carrier, [](SynthVoice& v, float x) { v.phase[0] = x; });
    scatter(g, k.modulator, [](SynthVoice& v, float x) { v.phase[5] = x; });
    scatter(g, k.env, [](SynthVoice& v, float x) { v.fmEnv = x; });
    scatter(g, k.fb, [](SynthVoice& v, float x) { v.fmFeedbackState = x; });
    return true;
}

struct NoiseKernel {
    LaneBits noise;
    Lanes gain;
    SvfLanes svf;
    template <bool masked>
    [[gnu::always_inline]] Lanes step(int, LaneInts active) {
        LaneBits s = noise;
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        constexpr float toUnit = 1.0f / 2147483648.0f;  // 2^-31, as noiseStep
        const Lanes n = __builtin_convertvector(reinterpret_cast<LaneInts>(s), Lanes) * toUnit;
        keep<masked>(noise, s, active);
        return gain * svfLanes<masked>(svf, n, active).band;
    }
};

bool renderNoiseLanes(const OscillatorLanes& g, float (*out)[oscillatorLanes]) {
    NoiseKernel k;
    for (int l = 0; l < oscillatorLanes; ++l) k.noise[l] = laneVoice(g, l).noise;
    k.gain = gather(g, [](const SynthVoice& v, const OscillatorChunk&) {
        return (2.0f * v.patch.resonance + 1.0f) * 0.9f;
    });
    k.svf = gatherSvf(g, mainFilter);
    runLanes(k, g, out);
    for (int l = 0; l < g.count; ++l) g.voice[l]->noise = k.noise[l];
    scatterSvf(g, k.svf, mainFilter);
    return true;
}

struct VoxKernel {
    Lanes p, inc;
    SvfLanes f1, f2, f3;
    template <bool masked>
    [[gnu::always_inline]] Lanes step(int, LaneInts active) {
        const Lanes q = advanceLanes(p, inc);
        const Lanes saw = bandLimitedSawLanes(q, inc);
        const Lanes b1 = svfLanes<masked>(f1, saw, active).band;
        const Lanes b2 = svfLanes<masked>(f2, saw, active).band;
        const Lanes b3 = svfLanes<masked>(f3, saw, active).band;
        keep<masked>(p, q, active);
        return (b1 + 0.7f * b2 + 0.35f * b3) * 1.6f;
    }
};

bool renderVoxLanes(const OscillatorLanes& g, float (*out)[oscillatorLanes]) {
    VoxKernel k;
    k.inc = gather(g, [](const SynthVoice&, const OscillatorChunk& c) { return c.inc; });
    k.p = gather(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.phase[0]; });
    if (!belowOne(k.p, k.inc)) return false;
    SvfLanes* formants[synthFormantCount] = {&k.f1, &k.f2, &k.f3};
    for (int f = 0; f < synthFormantCount; ++f) {
        *formants[f] = gatherSvf(g, [f](SynthVoice& v) -> SvfState& { return v.formant[f]; });
    }
    runLanes(k, g, out);
    scatter(g, k.p, [](SynthVoice& v, float x) { v.phase[0] = x; });
    for (int f = 0; f < synthFormantCount; ++f) {
        scatterSvf(g, *formants[f], [f](SynthVoice& v) -> SvfState& { return v.formant[f]; });
    }
    return true;
}

constexpr int superSawCount = 5;

struct SuperSawKernel {
    Lanes p[superSawCount];
    Lanes inc[superSawCount];
    SvfLanes svf;
    template <bool masked>
    [[gnu::always_inline]] Lanes step(int, LaneInts active) {
        Lanes sum;
        for (int k = 0; k < superSawCount; ++k) {
            const Lanes q = advanceLanes(p[k], inc[k]);
            const Lanes saw = bandLimitedSawLanes(q, inc[k]);
            sum = k == 0 ? saw : sum + saw;
            keep<masked>(p[k], q, active);
        }
        return svfLanes<masked>(svf, 0.32f * sum, active).low;
    }
};

bool renderSuperSawLanes(const OscillatorLanes& g, float (*out)[oscillatorLanes]) {
    SuperSawKernel k;
    for (int l = 0; l < oscillatorLanes; ++l) {
        const SynthVoice& v = laneVoice(g, l);
        const float inc = laneChunk(g, l).inc;
        const float d = v.patch.osc2Detune;
        const float incs[superSawCount] = {inc * 1.0f, inc * (1.0f - 0.03f * d), inc * (1.0f + 0.03f * d),
                                           inc * (1.0f - 0.0135f * d), inc * (1.0f + 0.0135f * d)};
        for (int s = 0; s < superSawCount; ++s) {
            k.inc[s][l] = incs[s];
            k.p[s][l] = v.phase[s];
        }
    }
    for (int s = 0; s < superSawCount; ++s) {
        if (!belowOne(k.p[s], k.inc[s])) return false;
    }
    k.svf = gatherSvf(g, mainFilter);
    runLanes(k, g, out);
    for (int l = 0; l < g.count; ++l) {
        for (int s = 0; s < superSawCount; ++s) g.voice[l]->phase[s] = k.p[s][l];
    }
    scatterSvf(g, k.svf, mainFilter);
    return true;
}

struct AdditiveKernel {
    Lanes p[synthPartialCount];
    Lanes inc[synthPartialCount];
    Lanes amp[synthPartialCount];
    Lanes level[synthPartialCount];
    Lanes coef[synthPartialCount];
    Lanes norm;
    template <bool masked>
    [[gnu::always_inline]] Lanes step(int, LaneInts active) {
        Lanes sum;
        for (int k = 0; k < synthPartialCount; ++k) {
            const Lanes q = advanceLanes(p[k], inc[k]);
            const Lanes term = -sineLanes(q) * amp[k] * level[k];
            sum = k == 0 ? term : sum + term;
            keep<masked>(p[k], q, active);
        }
        for (int k = 0; k < synthPartialCount; ++k) keep<masked>(level[k], level[k] * coef[k], active);
        return norm * sum;
    }
};

bool renderAdditiveLanes(const OscillatorLanes& g, float (*out)[oscillatorLanes]) {
    AdditiveKernel k;
    for (int l = 0; l < oscillatorLanes; ++l) {
        const SynthVoice& v = laneVoice(g, l);
        const AdditivePartials partials = additivePartials(v.patch, laneChunk(g, l).inc);
        k.norm[l] = partials.norm;
        for (int j = 0; j < synthPartialCount; ++j) {
            k.inc[j][l] = partials.inc[j];
            k.p[j][l] = v.phase[j];
            k.amp[j][l] = partials.amp[j];
            k.level[j][l] = v.partialLevel[j];
            k.coef[j][l] = v.partialCoef[j];
        }
    }
    for (int j = 0; j < synthPartialCount; ++j) {
        if (!belowOne(k.p[j], k.inc[j])) return false;
    }
    runLanes(k, g, out);
    for (int l = 0; l < g.count; ++l) {
        for (int j = 0; j < synthPartialCount; ++j) {
            g.voice[l]->phase[j] = k.p[j][l];
            g.voice[l]->partialLevel[j] = k.level[j][l];
        }
    }
    return true;
}

struct ChipKernel {
    Lanes p, inc, width;
    const float* env[oscillatorLanes];
    template <bool masked>
    [[gnu::always_inline]] Lanes step(int i, LaneInts active) {
        constexpr float envFloor = 0.05f;
        const Lanes q = advanceLanes(p, inc);
        const Lanes level = {env[0][i], env[1][i], env[2][i], env[3][i]};
        const Lanes e = level > splat(envFloor) ? level : splat(envFloor);
        const Lanes s = q < width ? e : -e;
        keep<masked>(p, q, active);
        return floorLanes(7.0f * s + 0.5f) / 7.0f * 0.45f / e;
    }
};

bool renderChipLanes(const OscillatorLanes& g, float (*out)[oscillatorLanes]) {
    ChipKernel k;
    k.inc = gather(g, [](const SynthVoice& v, const OscillatorChunk& c) {
        return v.patch.variant == 1 && (static_cast<int32_t>(30.0f * v.time) & 1) != 0 ? c.inc * 2.0f : c.inc;
    });
    k.p = gather(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.phase[0]; });
    if (!belowOne(k.p, k.inc)) return false;
    k.width = gather(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.patch.pulseWidth; });
    for (int l = 0; l < oscillatorLanes; ++l) k.env[l] = laneChunk(g, l).env;
    runLanes(k, g, out);
    scatter(g, k.p, [](SynthVoice& v, float x) { v.phase[0] = x; });
    return true;
}

struct Kernel808 {
    Lanes p, inc, drive;
    template <bool masked>
    [[gnu::always_inline]] Lanes step(int, LaneInts active) {
        const Lanes q = advanceLanes(p, inc);
        keep<masked>(p, q, active);
        return 0.85f * softClipLanes(-sineLanes(q) * drive);
    }
};

bool render808Lanes(const OscillatorLanes& g, float (*out)[oscillatorLanes]) {
    Kernel808 k;
    k.inc = gather(g, [](const SynthVoice&, const OscillatorChunk& c) { return c.inc; });
    k.p = gather(g, [](const SynthVoice& v, const OscillatorChunk&) { return v.phase[0]; });
    if (!belowOne(k.p, k.inc)) return false;
    k.drive = gather(g, [](const SynthVoice& v, const OscillatorChunk&) { return 5.0f * v.patch.saturation + 1.2f; });
    runLanes(k, g, out);
    scatter(g, k.p, [](SynthVoice& v, float x) { v.phase[0] = x; });
    return true;
}

// Without feedback in any lane (and a finite previous output) the feedback term is a zero.
bool fmFeedbackOff(const OscillatorLanes& g) {
    for (int l = 0; l < g.count; ++l) {
        const SynthVoice& v = *g.voice[l];
        if (!(v.patch.modFeedback == 0.0f && std::isfinite(v.fmFeedbackState))) return false;
    }
    return true;
}

}  // namespace

bool oscillatorsShareLanes(const SynthVoice& a, const SynthVoice& b) {
    const int32_t kind = a.patch.kind;
    if (kind != b.patch.kind || kind < kindAnalog || kind > kind808 || kind == kindPluck) return false;
    if (kind == kindAnalog || kind == kindAcid) {
        auto shape = [](int32_t variant) { return variant == 1 || variant == 2 || variant == 3 ? variant : 0; };
        return shape(a.patch.variant) == shape(b.patch.variant) &&
               (a.patch.saturation > 0.0f) == (b.patch.saturation > 0.0f);
    }
    return true;
}

void renderOscillatorLanes(const OscillatorLanes& g, float (*out)[oscillatorLanes]) {
    bool done = false;
    if (g.count > 1) {
        switch (g.voice[0]->patch.kind) {
            case kindAnalog: done = renderAnalogLanes(g, out, false); break;
            case kindFm: done = fmFeedbackOff(g) ? renderFmLanes<false>(g, out) : renderFmLanes<true>(g, out); break;
            case kindAcid: done = renderAnalogLanes(g, out, true); break;
            case kindNoise: done = renderNoiseLanes(g, out); break;
            case kindVox: done = renderVoxLanes(g, out); break;
            case kindSuperSaw: done = renderSuperSawLanes(g, out); break;
            case kindAdditive: done = renderAdditiveLanes(g, out); break;
            case kindChip: done = renderChipLanes(g, out); break;
            case kind808: done = render808Lanes(g, out); break;
            default: break;
        }
    }
    if (done) return;
    // One voice at a time, through the scalar routines.
    for (int l = 0; l < g.count; ++l) {
        float mono[32];
        const OscillatorChunk& c = g.chunk[l];
        renderOscillator(*g.voice[l], c, mono);
        for (int i = c.from; i < c.to; ++i) out[i][l] = mono[i];
    }
}

}  // namespace mpc
