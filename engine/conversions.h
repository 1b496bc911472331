// Conversions the playback rules are written with: truncation toward zero that saturates (NaN
// gives 0), rounding half away from zero, and the "at least 0.5 is on" reading of a switch value.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace mpc {

template <typename T>
T truncTo(double v) {
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (!(v == v)) return 0;
    if (v <= lo) return std::numeric_limits<T>::min();
    if (v >= hi) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// Nearest whole number, halves away from zero, saturating (NaN gives 0).
inline int32_t roundValue(float v) { return truncTo<int32_t>(std::round(static_cast<double>(v))); }

inline bool on(float v) { return v >= 0.5f; }

}  // namespace mpc
