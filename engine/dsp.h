// Shared DSP routines of the synth voices, drum voices and effects: white noise, the polynomial
// sine, the rational soft clipper, the band-limiting step, the trapezoidal state-variable filter
// and phase wraps, and the same routines on four lanes at once with the same bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace mpc {

// xorshift32 white noise; advances the state and returns it as a signed value in -1..1.
inline float noiseStep(uint32_t& state) {
    uint32_t s = state;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    state = s;
    constexpr float toUnit = 1.0f / 2147483648.0f;  // 2^-31
    return static_cast<float>(static_cast<int32_t>(s)) * toUnit;
}

// Parabolic sine of a phase 0..1, approximating -sin(2 pi p); callers fold the sign in.
// x and y are never -0 (2p - 1 and 4x - 4x|x| round a zero to +0), so fabs, one mask
// instruction, gives the same magnitudes as a compare and select.
inline float parabolicSine(float p) {
    const float x = 2.0f * p - 1.0f;
    const float y = 4.0f * x - 4.0f * x * std::fabs(x);
    return y + 0.225f * (y * std::fabs(y) - y);
}

// Rational soft clipper: smooth, odd, reaches +-1 at +-3 and stays there.
inline float softClip(float x) {
    if (x < -3.0f) x = -3.0f;
    if (x > 3.0f) x = 3.0f;
    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// Polynomial band-limited step correction for a phase t in 0..1 advancing dt per sample.
inline float blep(float t, float dt) {
    if (t < dt) {
        const float u = t / dt;
        return 2.0f * u - u * u - 1.0f;
    }
    if (t > 1.0f - dt) {
        const float u = (t - 1.0f) / dt;
        return u * u + 2.0f * u + 1.0f;
    }
    return 0.0f;
}

// Trapezoidal state-variable filter: integrator state per voice, coefficients per chunk or hit.
struct SvfState {
    // integrator state
    float ic1 = 0.0f;
    float ic2 = 0.0f;
    // a1 = 1 / (1 + g (g + k)), a2 = g a1, a3 = g a2
    float a1 = 1.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    // damping, 1 / Q
    float k = 1.0f;
};

// The three simultaneous outputs of one filter step.
struct SvfOutputs {
    float band;
    float low;
    float high;
};

// Sets the coefficients for a corner of freqHz (floored at 16 Hz, capped at 0.45 of the rate)
// and damping k = 1/Q. Uses one tangent: call per chunk or per hit, never per sample.
void svfCoefficients(SvfState& svf, float freqHz, float k, float rate);

// The two halves of svfCoefficients, for callers that evaluate many tangents together: the
// tangent's argument pi f / rate (with the floor and the cap), and the coefficients from the
// tangent g = portableTan(argument).
float svfTangentArgument(float freqHz, float rate);
void svfFromTangent(SvfState& svf, float g, float k);

// One filter step on input x; updates the integrators and returns band, low and high outputs.
inline SvfOutputs svfTick(SvfState& s, float x) {
    const float d = x - s.ic2;
    const float band = s.a1 * s.ic1 + s.a2 * d;
    const float low = s.ic2 + s.a2 * s.ic1 + s.a3 * d;
    s.ic1 = 2.0f * band - s.ic1;
    s.ic2 = 2.0f * low - s.ic2;
    return {band, low, x - s.k * band - low};
}

// Phase advance with a single wrap: p + inc, minus 1 once the sum reaches 1. An increment of a
// whole cycle or more (an overtone above the rate) is folded back by floor instead of letting the
// phase run away; below that the result is the single subtraction.
inline float advancePhase(float p, float inc) {
    p += inc;
    if (p >= 1.0f) {
        p -= 1.0f;
        if (p >= 1.0f) p -= std::floor(p);
    }
    return p;
}

// std::floor(x), bit for bit, through the exact integer conversion for |x| < 2^23 (the SSE2 and
// VFPv3 baselines have no rounding instruction, so std::floor is a longer sequence or a library
// call there); larger, infinite and NaN arguments take std::floor. Whole values below 2^23
// convert back without rounding; the sign of x is put back so that -0 stays -0.
inline float floorFast(float x) {
    constexpr float exactLimit = 8388608.0f;  // 2^23: from here on every float is whole
    if (!(std::fabs(x) < exactLimit)) return std::floor(x);
    const float whole = std::copysign(static_cast<float>(static_cast<int32_t>(x)), x);  // toward zero
    return whole > x ? whole - 1.0f : whole;
}

// Phase wrap by floor, for phases that may run more than one cycle or go negative.
inline float wrapPhase(float p) { return p - floorFast(p); }

// Whether all n samples are +0 exactly (a -0 or any other value is not).
inline bool allPositiveZero(const float* x, int n) {
    uint32_t bits = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t b;
        std::memcpy(&b, x + i, sizeof b);
        bits |= b;
    }
    return bits == 0;
}

// ---- Four lanes at once ------------------------------------------------------------------------
// The routines above on four values side by side (four voices, or four samples of one voice),
// operation for operation in the same order, so every lane gets the bits of the scalar routine;
// branches become lane selects. The vector types are the compiler's generic ones: SSE2 and NEON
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
    const Lanes whole = withSignOf(__builtin_convertvector(__builtin_convertvector(safe, LaneInts), Lanes), safe);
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
[[gnu::always_inline]] inline void lanesToColumns(const float (*rows)[4], int n, float* const* column, int count) {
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

// wrapPhase(p + inc) for a phase in 0..1 and an increment in 0..1, where the floor is 0 or 1.
[[gnu::always_inline]] inline float wrapStep(float p, float inc) {
    const float s = p + inc;
    return (s >= 1.0f ? s - 1.0f : s) + 0.0f;
}

// Whether wrapStep may stand in for wrapPhase(p + inc) for the whole chunk.
[[gnu::always_inline]] inline bool wrapStepFits(float p, float inc) {
    return p >= 0.0f && p < 1.0f && inc >= 0.0f && inc < 1.0f;
}

}  // namespace mpc
