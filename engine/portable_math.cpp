// Double-precision series behind the portable exponential, power and tangent. Only additions,
// multiplications, divisions and exact scalings by powers of two: IEEE arithmetic gives every
// target the same result (the tree never fuses multiply-adds).
#include "engine/portable_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace mpc {
namespace {

constexpr double ln2 = 0.6931471805599453;
constexpr double ln2OverThirtyTwo = 0.02166084939249829;
constexpr double thirtyTwoOverLn2 = 46.16624130844683;
constexpr double pi = 3.14159265358979323846;

// 2^k for a whole k within the normal double range.
double powerOfTwo(int k) {
    const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Nearest whole number, halves away from zero, for |x| well inside the int range.
int roundToInt(double x) { return static_cast<int>(x < 0.0 ? x - 0.5 : x + 0.5); }

// 2^(j/32) for j = 0..31 and 1 / n! for n = 0..6: e^x = 2^(m + j/32) e^r with |r| <= ln2 / 64.
constexpr double twoToTheJOver32[32] = {
    1.0, 1.0218971486541166, 1.0442737824274138, 1.0671404006768237,
    1.0905077326652577, 1.1143867425958924, 1.1387886347566916, 1.1637248587775775,
    1.189207115002721, 1.215247359980469, 1.241857812073484, 1.2690509571917332,
    1.2968395546510096, 1.3252366431597413, 1.3542555469368927, 1.383909881963832,
    1.4142135623730951, 1.4451808069770467, 1.4768261459394993, 1.5091644275934228,
    1.5422108254079407, 1.5759808451078865, 1.6104903319492543, 1.645755478153965,
    1.681792830507429, 1.718619298122478, 1.7562521603732995, 1.7947090750031072,
    1.8340080864093424, 1.8741676341103, 1.9152065613971474, 1.9571441241754002,
};
constexpr double expTerms[7] = {
    1.0, 1.0, 0.5, 0.16666666666666666, 0.041666666666666664, 0.008333333333333333,
    0.001388888888888889,
};

// (-1)^n / (2n + 1)! and (-1)^n / (2n)!: the Taylor series of sin and cos.
constexpr double sinTerms[10] = {
    1.0, -0.16666666666666666, 0.008333333333333333, -0.0001984126984126984,
    2.7557319223985893e-06, -2.505210838544172e-08, 1.6059043836821613e-10,
    -7.647163731819816e-13, 2.8114572543455206e-15, -8.22063524662433e-18,
};
constexpr double cosTerms[11] = {
    1.0, -0.5, 0.041666666666666664, -0.001388888888888889, 2.48015873015873e-05,
    -2.755731922398589e-07, 2.08767569878681e-09, -1.1470745597729725e-11,
    4.779477332387385e-14, -1.5619206968586225e-16, 4.110317623312165e-19,
};

// e^x in double precision over the float range (outside it 0 or infinity): x = k ln2 / 32 + r,
// e^x = 2^(k/32) e^r with the series of e^r to r^6 / 6! (below 1e-17 relative).
double expDouble(double x) {
    if (x != x) return x;            // NaN
    if (x < -120.0) return 0.0;      // below the smallest float
    if (x > 100.0) return HUGE_VAL;  // above the largest float
    const int k = roundToInt(x * thirtyTwoOverLn2);
    const double r = x - static_cast<double>(k) * ln2OverThirtyTwo;
    const int j = k & 31;      // k = 32 m + j with 0 <= j < 32, also for negative k
    const int m = (k - j) / 32;
    double sum = expTerms[6];
    for (int n = 5; n >= 0; --n) sum = sum * r + expTerms[n];
    return sum * twoToTheJOver32[j] * powerOfTwo(m);
}

}  // namespace

float portableExp(float x) { return static_cast<float>(expDouble(static_cast<double>(x))); }

float portableExp2(float x) { return static_cast<float>(expDouble(static_cast<double>(x) * ln2)); }

float portablePowLog(double logBase, float x) {
    return static_cast<float>(expDouble(logBase * static_cast<double>(x)));
}

float portablePowInt(float base, int n) {
    double result = 1.0;
    double square = static_cast<double>(base);
    for (; n > 0; n >>= 1) {
        if (n & 1) result *= square;
        square *= square;
    }
    return static_cast<float>(result);
}

float portableTan(float x) {
    const double wide = static_cast<double>(x);
    if (!(wide > -1e6 && wide < 1e6)) return std::numeric_limits<float>::quiet_NaN();
    // Reduce to |r| <= pi/2 (tan has period pi).
    const double r = wide - pi * static_cast<double>(roundToInt(wide / pi));
    const double r2 = r * r;
    // sin to r^19 / 19! and cos to r^20 / 20!: below 1e-16 at |r| <= pi/2.
    double s = sinTerms[9];
    for (int n = 8; n >= 0; --n) s = s * r2 + sinTerms[n];
    double c = cosTerms[10];
    for (int n = 9; n >= 0; --n) c = c * r2 + cosTerms[n];
    return static_cast<float>(r * s / c);
}

}  // namespace mpc
