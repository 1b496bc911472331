// State-variable filter coefficients: the one tangent of the shared DSP routines, the portable one
// so that every target gets the same bits.
#include "engine/dsp.h"

#include <algorithm>

#include "engine/portable_math.h"

namespace mpc {

void svfCoefficients(SvfState& svf, float freqHz, float k, float rate) {
    constexpr float pi = 3.14159265358979f;
    constexpr float floorHz = 16.0f;  // corners below 16 Hz sit at 16 Hz
    float g;
    if (!(freqHz >= floorHz)) {  // also catches a NaN corner, which would poison the state
        g = portableTan(floorHz * pi / rate);
    } else {
        g = portableTan(pi * std::min(freqHz, 0.45f * rate) / rate);
    }
    svf.a1 = 1.0f / (1.0f + g * (g + k));
    svf.a2 = g * svf.a1;
    svf.a3 = g * svf.a2;
    svf.k = k;
}

}  // namespace mpc
