// Shared DSP routines of the synth voices, drum voices and effects: white noise, the polynomial
// sine, the rational soft clipper, the band-limiting step, the trapezoidal state-variable filter
// and phase wraps. Their four-lane forms, with the same bits, are engine/lanes.h.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/lanes.h"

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
    // The tangent argument a synth voice's chunk set-up last took a1..a3 from (-1: none yet; an
    // argument is always above 0). With the same argument and damping the coefficients stand.
    float argument = -1.0f;
};

// Whether a and b are the same float, bit for bit (so -0 is not 0 and a NaN may equal itself).
inline bool sameBits(float a, float b) {
    uint32_t x;
    uint32_t y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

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

// Magnitudes below this are far below hearing: the tails of the effects' feedback lines and the
// mix's DC blocker become exact +0 there instead of decaying on for minutes (and denormals).
constexpr float negligibleLevel = 1.0e-15f;

// x, or +0 when its magnitude is negligible (a -0 becomes +0 too).
[[gnu::always_inline]] inline float settleNegligible(float x) {
    return std::fabs(x) < negligibleLevel ? 0.0f : x;
}
[[gnu::always_inline]] inline Lanes settleNegligible(Lanes x) {
    return absLanes(x) < splat(negligibleLevel) ? splat(0.0f) : x;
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
