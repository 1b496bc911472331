// State-variable filter coefficients: the one tangent of the shared DSP routines, the portable one
// so that every target gets the same bits.
#include "engine/dsp.h"

#include <algorithm>

#include "engine/portable_math.h"

namespace mpc {

float svfTangentArgument(float freqHz, float rate) {
    constexpr float pi = 3.14159265358979f;
    constexpr float floorHz = 16.0f;  // corners below 16 Hz sit at 16 Hz
    if (!(freqHz >= floorHz))
        return floorHz * pi / rate;  // also catches a NaN corner, which would poison the state
    return pi * std::min(freqHz, 0.45f * rate) / rate;
}

void svfFromTangent(SvfState& svf, float g, float k) {
    svf.a1 = 1.0f / (1.0f + g * (g + k));
    svf.a2 = g * svf.a1;
    svf.a3 = g * svf.a2;
    svf.k = k;
}

void svfCoefficients(SvfState& svf, float freqHz, float k, float rate) {
    svfFromTangent(svf, portableTan(svfTangentArgument(freqHz, rate)), k);
}

}  // namespace mpc
