// Shared DSP routines of the synth voices, drum voices and effects: white noise, the polynomial
// sine, the rational soft clipper, the band-limiting step and the trapezoidal state-variable filter.
#pragma once

#include <cmath>
#include <cstdint>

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
inline float parabolicSine(float p) {
    const float x = 2.0f * p - 1.0f;
    const float ax = x < 0.0f ? -x : x;
    const float y = 4.0f * x - 4.0f * x * ax;
    const float ay = y < 0.0f ? -y : y;
    return y + 0.225f * (y * ay - y);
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

// Phase wrap by floor, for phases that may run more than one cycle or go negative.
inline float wrapPhase(float p) { return p - std::floor(p); }

}  // namespace mpc
