// Bit-for-bit comparison of floats for tests that check two computations agree exactly (a -0
// differs from +0, and a NaN equals a NaN of the same bits).
#pragma once

#include <cstdint>
#include <cstring>

namespace mpc {

inline bool sameBits(float a, float b) {
    uint32_t x;
    uint32_t y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

}  // namespace mpc
