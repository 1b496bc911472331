// The true peak of a channel as ITU-R BS.1770 measures it (4x oversampled), read with
// libebur128, in full-scale units and in dBTP.
#pragma once

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace mpc::test {

inline double truePeak(const std::vector<float>& x, unsigned long rate = 44100) {
    ebur128_state* state = ebur128_init(1, rate, EBUR128_MODE_TRUE_PEAK);
    if (state == nullptr) return NAN;
    double peak = NAN;
    if (ebur128_add_frames_float(state, x.data(), x.size()) != EBUR128_SUCCESS ||
        ebur128_true_peak(state, 0, &peak) != EBUR128_SUCCESS)
        peak = NAN;
    ebur128_destroy(&state);
    return peak;
}

inline double truePeakDb(const std::vector<float>& x, unsigned long rate = 44100) {
    return 20.0 * std::log10(std::max(truePeak(x, rate), 1e-30));
}

}  // namespace mpc::test
