// Exponential, power and tangent from basic arithmetic only, so that every target renders the same
// bits: the C libraries' single-precision routines differ between targets and versions (tanf
// already does between x86_64 and aarch64). Each evaluates a series in double precision and
// rounds once to float; the results are the correctly rounded values in all but rare last-bit
// cases, and those cases are the same everywhere. The exponentials and the tangent are inline:
// the drums call them per sample, the voices many per chunk.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace mpc {

constexpr double portableLn2 = 0.6931471805599453;
constexpr double portableLn2OverThirtyTwo = 0.02166084939249829;
constexpr double portableThirtyTwoOverLn2 = 46.16624130844683;

// 2^k for a whole k within the normal double range.
inline double portablePowerOfTwo(int k) {
    const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Nearest whole number, halves away from zero, for |x| well inside the int range.
inline int portableRoundToInt(double x) { return static_cast<int>(x < 0.0 ? x - 0.5 : x + 0.5); }

// 2^(j/32) for j = 0..31 and 1 / n! for n = 0..6: e^x = 2^(m + j/32) e^r with |r| <= ln2 / 64.
// clang-format off
inline constexpr double portableTwoToTheJOver32[32] = {
    1.0, 1.0218971486541166, 1.0442737824274138, 1.0671404006768237,
    1.0905077326652577, 1.1143867425958924, 1.1387886347566916, 1.1637248587775775,
    1.189207115002721, 1.215247359980469, 1.241857812073484, 1.2690509571917332,
    1.2968395546510096, 1.3252366431597413, 1.3542555469368927, 1.383909881963832,
    1.4142135623730951, 1.4451808069770467, 1.4768261459394993, 1.5091644275934228,
    1.5422108254079407, 1.5759808451078865, 1.6104903319492543, 1.645755478153965,
    1.681792830507429, 1.718619298122478, 1.7562521603732995, 1.7947090750031072,
    1.8340080864093424, 1.8741676341103, 1.9152065613971474, 1.9571441241754002,
};
// clang-format on
// clang-format off
inline constexpr double portableExpTerms[7] = {
    1.0, 1.0, 0.5, 0.16666666666666666, 0.041666666666666664, 0.008333333333333333,
    0.001388888888888889,
};
// clang-format on

// e^x in double precision over the float range (outside it 0 or infinity): x = k ln2 / 32 + r,
// e^x = 2^(k/32) e^r with the series of e^r to r^6 / 6! (below 1e-17 relative).
inline double portableExpDouble(double x) {
    if (!(x >= -120.0 && x <= 100.0)) {
        if (x != x) return x;             // NaN
        return x < 0.0 ? 0.0 : HUGE_VAL;  // below the smallest float, above the largest
    }
    // k = the nearest whole number to 32 x / ln2, halves away from zero: the same k as
    // portableRoundToInt (a -0 rounds to 0 either way)
    const double t = x * portableThirtyTwoOverLn2;
    const int k = static_cast<int>(t + std::copysign(0.5, t));
    const double r = x - static_cast<double>(k) * portableLn2OverThirtyTwo;
    const int j = k & 31;        // k = 32 m + j with 0 <= j < 32, also for negative k
    const int m = (k - j) >> 5;  // exact: k - j is a multiple of 32 (the shift is arithmetic)
    double sum = portableExpTerms[6];
    for (int n = 5; n >= 0; --n) sum = sum * r + portableExpTerms[n];
    return sum * portableTwoToTheJOver32[j] * portablePowerOfTwo(m);
}

// e^x. Underflows to 0 below about -104, overflows to infinity above about 89; NaN stays NaN.
inline float portableExp(float x) { return static_cast<float>(portableExpDouble(static_cast<double>(x))); }

// 2^x.
inline float portableExp2(float x) {
    return static_cast<float>(portableExpDouble(static_cast<double>(x) * portableLn2));
}

// base^x for a base above zero, with ln(base) given in double precision (bases are constants:
// pass the literal logarithm, e.g. 6.1092475827643655 for 450).
inline float portablePowLog(double logBase, float x) {
    return static_cast<float>(portableExpDouble(logBase * static_cast<double>(x)));
}

// base^n for a whole exponent n >= 0, by squaring in double precision.
float portablePowInt(float base, int n);

constexpr double portablePi = 3.14159265358979323846;

// (-1)^n / (2n + 1)! and (-1)^n / (2n)!: the Taylor series of sin and cos.
// clang-format off
inline constexpr double portableSinTerms[10] = {
    1.0, -0.16666666666666666, 0.008333333333333333, -0.0001984126984126984,
    2.7557319223985893e-06, -2.505210838544172e-08, 1.6059043836821613e-10,
    -7.647163731819816e-13, 2.8114572543455206e-15, -8.22063524662433e-18,
};
// clang-format on
// clang-format off
inline constexpr double portableCosTerms[11] = {
    1.0, -0.5, 0.041666666666666664, -0.001388888888888889, 2.48015873015873e-05,
    -2.755731922398589e-07, 2.08767569878681e-09, -1.1470745597729725e-11,
    4.779477332387385e-14, -1.5619206968586225e-16, 4.110317623312165e-19,
};
// clang-format on

// tan(x); the filters ask for 0 < x <= 0.45 pi, other arguments are reduced by the period pi.
// Arguments beyond +-1e6 (and NaN or infinity) give NaN.
inline float portableTan(float x) {
    const double wide = static_cast<double>(x);
    if (!(wide > -1e6 && wide < 1e6)) return std::numeric_limits<float>::quiet_NaN();
    // Reduce to |r| <= pi/2 (tan has period pi).
    const double r = wide - portablePi * static_cast<double>(portableRoundToInt(wide / portablePi));
    const double r2 = r * r;
    // sin to r^19 / 19! and cos to r^20 / 20!: below 1e-16 at |r| <= pi/2.
    double s = portableSinTerms[9];
    for (int n = 8; n >= 0; --n) s = s * r2 + portableSinTerms[n];
    double c = portableCosTerms[10];
    for (int n = 9; n >= 0; --n) c = c * r2 + portableCosTerms[n];
    return static_cast<float>(r * s / c);
}

}  // namespace mpc
