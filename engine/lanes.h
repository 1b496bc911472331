// The shared DSP routines on four values side by side (four voices, or four samples of one voice),
// and the names that let one expression run on a float or on four lanes (with the scalar
// routines of engine/dsp.h, which includes this header).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace mpc {

// The routines of engine/dsp.h operation for operation in the same order, so every lane gets the
// bits of the scalar routine; branches become lane selects. The vector types are the compiler's generic ones: SSE2 and NEON
// run them as vectors, a target without a vector unit as the same scalar operations.

typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneInts __attribute__((vector_size(16)));
typedef uint32_t LaneBits __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Lanes splat(float x) { return Lanes{x, x, x, x}; }

// |x| by clearing the sign bit, as std::fabs does.
[[gnu::always_inline]] inline Lanes absLanes(Lanes x) {
    return reinterpret_cast<Lanes>(reinterpret_cast<LaneInts>(x) & 0x7fffffff);
}

[[gnu::always_inline]] inline Lanes sineLanes(Lanes p) {
    const Lanes x = 2.0f * p - 1.0f;
    const Lanes y = 4.0f * x - 4.0f * x * absLanes(x);
    return y + 0.225f * (y * absLanes(y) - y);
}

[[gnu::always_inline]] inline Lanes softClipLanes(Lanes x) {
    x = x < splat(-3.0f) ? splat(-3.0f) : x;
    x = x > splat(3.0f) ? splat(3.0f) : x;
    const Lanes x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// Whether any lane of a mask is set.
[[gnu::always_inline]] inline bool anyLane(LaneInts mask) {
    uint64_t half[2];
    std::memcpy(half, &mask, sizeof half);
    return (half[0] | half[1]) != 0;
}

// Away from the wrap (the common case, tested once for all four lanes) the correction is 0.
[[gnu::always_inline]] inline Lanes blepLanes(Lanes t, Lanes dt) {
    const LaneInts low = t < dt;
    const LaneInts high = t > 1.0f - dt;
    if (!anyLane(low | high)) return splat(0.0f);
    const Lanes u = (low ? t : t - 1.0f) / dt;
    const Lanes rising = 2.0f * u - u * u - 1.0f;
    const Lanes falling = u * u + 2.0f * u + 1.0f;
    return low ? rising : (high ? falling : splat(0.0f));
}

// advancePhase for a phase below 1 and an increment below 1: the single wrap is then all it does.
// Subtracting the mask's 1 or 0 gives p - 1 or p itself (p - 0 is p, -0 included).
[[gnu::always_inline]] inline Lanes advanceLanes(Lanes p, Lanes inc) {
    p = p + inc;
    const LaneInts wraps = p >= splat(1.0f);
    return p - reinterpret_cast<Lanes>(wraps & reinterpret_cast<LaneInts>(splat(1.0f)));
}

// x with the sign bit of from.
[[gnu::always_inline]] inline Lanes withSignOf(Lanes x, Lanes from) {
    const LaneInts sign = reinterpret_cast<LaneInts>(from) & static_cast<int32_t>(0x80000000u);
    return reinterpret_cast<Lanes>(reinterpret_cast<LaneInts>(x) | sign);
}

// std::trunc lane by lane: the integer conversion below 2^23 (with the sign put back, so -0.5
// gives -0), the value itself from there on (whole, infinite or NaN), where the conversion is
// not even attempted.
[[gnu::always_inline]] inline Lanes truncLanes(Lanes x) {
    const LaneInts exact = absLanes(x) < splat(8388608.0f);
    const Lanes safe = exact ? x : splat(0.0f);
    const Lanes whole =
        withSignOf(__builtin_convertvector(__builtin_convertvector(safe, LaneInts), Lanes), safe);
    return exact ? whole : x;
}

// floorFast lane by lane.
[[gnu::always_inline]] inline Lanes floorLanes(Lanes x) {
    const Lanes whole = truncLanes(x);
    const LaneInts above = whole > x;  // a negative fraction: one further down
    return whole - reinterpret_cast<Lanes>(above & reinterpret_cast<LaneInts>(splat(1.0f)));
}

[[gnu::always_inline]] inline Lanes wrapLanes(Lanes p) { return p - floorLanes(p); }

// The lanes as four floats, and back.
[[gnu::always_inline]] inline Lanes loadLanes(const float* x) {
    Lanes v;
    std::memcpy(&v, x, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void storeLanes(float* x, Lanes v) { std::memcpy(x, &v, sizeof v); }

// Copies lane l of rows[i] to column[l][i] for the first `count` lanes and every i below n rounded
// up to four (rows and columns hold that many): four rows at a time through a 4 x 4 transpose.
// __builtin_shufflevector (indices 0-3 from the first vector, 4-7 from the second) is taken by
// both GCC (from 12) and clang.
[[gnu::always_inline]] inline void lanesToColumns(const float (*rows)[4], int n, float* const* column,
                                                  int count) {
    for (int i = 0; i < n; i += 4) {
        const Lanes r0 = loadLanes(rows[i]);
        const Lanes r1 = loadLanes(rows[i + 1]);
        const Lanes r2 = loadLanes(rows[i + 2]);
        const Lanes r3 = loadLanes(rows[i + 3]);
        const Lanes low01 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
        const Lanes high01 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
        const Lanes low23 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
        const Lanes high23 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
        const Lanes lane[4] = {__builtin_shufflevector(low01, low23, 0, 1, 4, 5),
                               __builtin_shufflevector(low01, low23, 2, 3, 6, 7),
                               __builtin_shufflevector(high01, high23, 0, 1, 4, 5),
                               __builtin_shufflevector(high01, high23, 2, 3, 6, 7)};
        for (int l = 0; l < count; ++l) storeLanes(column[l] + i, lane[l]);
    }
}

// The same names for both widths, so that one expression serves a scalar tail and the lanes.
[[gnu::always_inline]] inline Lanes parabolicSine(Lanes p) { return sineLanes(p); }
[[gnu::always_inline]] inline Lanes softClip(Lanes x) { return softClipLanes(x); }
[[gnu::always_inline]] inline Lanes wrapPhase(Lanes p) { return wrapLanes(p); }
[[gnu::always_inline]] inline float loadAt(const float* x, float) { return *x; }
[[gnu::always_inline]] inline Lanes loadAt(const float* x, Lanes) { return loadLanes(x); }
[[gnu::always_inline]] inline void storeAt(float* x, float v) { *x = v; }
[[gnu::always_inline]] inline void storeAt(float* x, Lanes v) { storeLanes(x, v); }

// Runs body(i, width) over samples 0..n-1: four at a time with a Lanes width, the last few with a
// float width. The body loads and stores with loadAt and storeAt and must not carry state from one
// sample to the next.
template <typename Body>
inline void forEachSample(int n, Body body) {
    int i = 0;
    for (; i + 4 <= n; i += 4) body(i, Lanes{});
    for (; i < n; ++i) body(i, 0.0f);
}

}  // namespace mpc
