// The machinery that runs one sample kernel on a float (one voice) or on four lanes (four voices
// side by side) with the same bits: the sample types, masked state updates, the filter and noise
// steps on either type, and the chunk loops that drive a kernel over each voice's rendered range.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/dsp.h"

namespace mpc {

// What a sample type brings: its lane count and the type of its per-lane conditions.
template <typename T>
struct SampleType;
template <>
struct SampleType<float> {
    static constexpr int width = 1;
    using Mask = bool;
    using Bits = uint32_t;
};
template <>
struct SampleType<Lanes> {
    static constexpr int width = 4;
    using Mask = LaneInts;
    using Bits = LaneBits;
};
template <typename T>
using MaskOf = typename SampleType<T>::Mask;
template <typename T>
using BitsOf = typename SampleType<T>::Bits;

template <typename T>
[[gnu::always_inline]] inline T splatAs(float x) {
    if constexpr (SampleType<T>::width == 1) {
        return x;
    } else {
        return splat(x);
    }
}

// Lane l of x, and x with lane l set (a float has one lane).
[[gnu::always_inline]] inline float laneOf(float x, int) { return x; }
[[gnu::always_inline]] inline float laneOf(Lanes x, int l) { return x[l]; }
[[gnu::always_inline]] inline uint32_t laneOf(uint32_t x, int) { return x; }
[[gnu::always_inline]] inline uint32_t laneOf(LaneBits x, int l) { return x[l]; }
[[gnu::always_inline]] inline void setLane(float& x, int, float v) { x = v; }
[[gnu::always_inline]] inline void setLane(Lanes& x, int l, float v) { x[l] = v; }
[[gnu::always_inline]] inline void setLane(uint32_t& x, int, uint32_t v) { x = v; }
[[gnu::always_inline]] inline void setLane(LaneBits& x, int l, uint32_t v) { x[l] = v; }

// The phase advance a kernel uses: the general one on a float; on lanes the single wrap, which
// the lane driver only runs once every lane's phase and increment are below 1 (phaseFits).
[[gnu::always_inline]] inline float advance(float p, float inc) { return advancePhase(p, inc); }
[[gnu::always_inline]] inline Lanes advance(Lanes p, Lanes inc) { return advanceLanes(p, inc); }
[[gnu::always_inline]] inline bool phaseFits(float, float) { return true; }
[[gnu::always_inline]] inline bool phaseFits(Lanes phase, Lanes inc) {
    const LaneInts ok = (phase < splat(1.0f)) & (inc < splat(1.0f));
    return (ok[0] & ok[1] & ok[2] & ok[3]) != 0;
}

[[gnu::always_inline]] inline Lanes blep(Lanes t, Lanes dt) { return blepLanes(t, dt); }
[[gnu::always_inline]] inline float absOf(float x) { return std::fabs(x); }
[[gnu::always_inline]] inline Lanes absOf(Lanes x) { return absLanes(x); }
[[gnu::always_inline]] inline float floorOf(float x) { return floorFast(x); }
[[gnu::always_inline]] inline Lanes floorOf(Lanes x) { return floorLanes(x); }

// One xorshift32 step of noiseStep on the state (a word or four), and its value as -1..1.
template <typename B>
[[gnu::always_inline]] inline B xorshift(B s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}
constexpr float noiseToUnit = 1.0f / 2147483648.0f;  // 2^-31
[[gnu::always_inline]] inline float noiseValue(uint32_t s) {
    return static_cast<float>(static_cast<int32_t>(s)) * noiseToUnit;
}
[[gnu::always_inline]] inline Lanes noiseValue(LaneBits s) {
    return __builtin_convertvector(reinterpret_cast<LaneInts>(s), Lanes) * noiseToUnit;
}

// A lane's new state where it renders this sample, its old state elsewhere. Unmasked (every
// lane renders, or one voice) it is a plain assignment.
template <bool masked, typename S, typename M>
[[gnu::always_inline]] inline void keep(S& state, S next, M active) {
    if constexpr (masked) {
        state = active ? next : state;
    } else {
        (void)active;
        state = next;
    }
}

// svfTick on a float or on four lanes; the integrators advance only where the mask is set.
template <typename T>
struct Filter {
    T ic1, ic2, a1, a2, a3, k;
};
template <typename T>
struct FilterOutputs {
    T band;
    T low;
};
template <bool masked, typename T>
[[gnu::always_inline]] inline FilterOutputs<T> filterStep(Filter<T>& s, T x, MaskOf<T> active) {
    const T d = x - s.ic2;
    const T band = s.a1 * s.ic1 + s.a2 * d;
    const T low = s.ic2 + s.a2 * s.ic1 + s.a3 * d;
    keep<masked>(s.ic1, 2.0f * band - s.ic1, active);
    keep<masked>(s.ic2, 2.0f * low - s.ic2, active);
    return {band, low};
}

// ---- Voice groups ------------------------------------------------------------------------------
// A kernel renders a group: one voice with a float, up to four with lanes. Group is a record with
// `count` (the voices held, 1..width), voice(l) and chunk(l) for every lane l below the width
// (spare lanes repeat lane 0 and are never stored) and the chunk's [from, to) range per lane.

// The value get(voice, chunk) of every lane.
template <typename T, typename Group, typename Get>
[[gnu::always_inline]] inline T gatherLanes(const Group& g, Get get) {
    T x{};
    for (int l = 0; l < SampleType<T>::width; ++l) setLane(x, l, get(g.voice(l), g.chunk(l)));
    return x;
}

// set(voice, lane value) for every voice the group holds.
template <typename Group, typename X, typename Set>
[[gnu::always_inline]] inline void scatterLanes(const Group& g, X x, Set set) {
    for (int l = 0; l < g.count; ++l) set(g.voice(l), laneOf(x, l));
}

// A filter of every lane (picked by filter(voice)), and its integrators stored back.
template <typename T, typename Group, typename Pick>
[[gnu::always_inline]] inline Filter<T> gatherFilter(const Group& g, Pick filter) {
    auto field = [&](float SvfState::*member) {
        return gatherLanes<T>(g, [&](auto& v, const auto&) { return filter(v).*member; });
    };
    return {field(&SvfState::ic1), field(&SvfState::ic2), field(&SvfState::a1),
            field(&SvfState::a2),  field(&SvfState::a3),  field(&SvfState::k)};
}
template <typename T, typename Group, typename Pick>
[[gnu::always_inline]] inline void scatterFilter(const Group& g, const Filter<T>& s, Pick filter) {
    scatterLanes(g, s.ic1, [&](auto& v, float x) { filter(v).ic1 = x; });
    scatterLanes(g, s.ic2, [&](auto& v, float x) { filter(v).ic2 = x; });
}

// Stores sample i of a kernel: a float into out[i], four lanes into the row out[i].
[[gnu::always_inline]] inline void storeSample(float* out, int i, float y) { out[i] = y; }
[[gnu::always_inline]] inline void storeSample(float (*out)[4], int i, Lanes y) {
    std::memcpy(out[i], &y, sizeof y);
}

// Runs a kernel over samples [a, b) on a copy of its state that the compiler can keep in
// registers, with or without the lane masks. An empty range copies nothing.
template <bool masked, typename Kernel, typename Out>
[[gnu::always_inline]] inline void runRange(Kernel& kernel, int a, int b, LaneInts fromLanes,
                                            LaneInts toLanes, Out out) {
    if (a >= b) return;
    Kernel k = kernel;
    for (int i = a; i < b; ++i) {
        const LaneInts at = {i, i, i, i};
        const LaneInts active = masked ? (at >= fromLanes) & (at < toLanes) : LaneInts{};
        storeSample(out, i, k.template step<masked>(i, active));
    }
    kernel = k;
}

// Runs a kernel (step<masked>(i, mask) returns sample i) over its group: one voice over its
// range; four lanes over the union of their ranges, without masks where every lane renders and
// with masks at the ragged edges.
template <typename Kernel, typename Group>
[[gnu::always_inline]] inline void runKernel(Kernel& kernel, const Group& g, float* out) {
    Kernel k = kernel;
    for (int i = g.chunk(0).from; i < g.chunk(0).to; ++i) out[i] = k.template step<false>(i, false);
    kernel = k;
}
template <typename Kernel, typename Group>
void runKernel(Kernel& kernel, const Group& g, float (*out)[4]) {
    int from[4];
    int to[4];
    for (int l = 0; l < 4; ++l) {
        from[l] = g.chunk(l).from;
        to[l] = g.chunk(l).to;
    }
    const LaneInts fromLanes = {from[0], from[1], from[2], from[3]};
    const LaneInts toLanes = {to[0], to[1], to[2], to[3]};
    int first = from[0], last = to[0], allFrom = from[0], allTo = to[0];
    for (int l = 1; l < 4; ++l) {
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

}  // namespace mpc
