// Portable exponential, powers and tangent: within a float ulp of the exact values over the ranges
// the voices use, with the right answers at the edges (underflow, overflow, NaN, whole powers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/portable_math.h"
#include "engine/schedule_rules.h"

namespace mpc {
namespace {

constexpr double pi = 3.14159265358979323846;

// Distance in float ulps between got and the exact value rounded to float.
int ulps(float got, double exact) {
    const float expected = static_cast<float>(exact);
    int32_t a;
    int32_t b;
    std::memcpy(&a, &expected, 4);
    std::memcpy(&b, &got, 4);
    return std::abs(a - b);
}

struct Range {
    const char* name;
    double lo, hi;
};

TEST(PortableMath, ExponentialIsWithinAnUlpOverTheFloatRange) {
    const Range ranges[] = {{"decay factors", -0.01, 0.0}, {"envelopes", -40.0, 0.0}, {"wide", -87.0, 88.0}};
    for (const Range& r : ranges) {
        int worst = 0;
        for (int i = 0; i <= 20000; ++i) {
            const float x = static_cast<float>(r.lo + (r.hi - r.lo) * i / 20000.0);
            worst = std::max(worst, ulps(portableExp(x), std::exp(double(x))));
        }
        EXPECT_LE(worst, 1) << r.name;
    }
}

TEST(PortableMath, ExponentialEdges) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(portableExp(0.0f), 1.0f);
    EXPECT_EQ(portableExp(-inf), 0.0f);  // a zero decay time gives a factor of 0
    EXPECT_EQ(portableExp(-200.0f), 0.0f);
    EXPECT_EQ(portableExp(inf), inf);
    EXPECT_EQ(portableExp(100.0f), inf);
    EXPECT_TRUE(std::isnan(portableExp(std::nanf(""))));
}

TEST(PortableMath, PowersOfTwoAreExactAtWholeExponents) {
    for (int k = -20; k <= 20; ++k) EXPECT_EQ(portableExp2(float(k)), std::ldexp(1.0f, k)) << k;
    int worst = 0;
    for (int i = 0; i <= 2000; ++i) {
        const float x = -2.0f + 4.0f * float(i) / 2000.0f;
        worst = std::max(worst, ulps(portableExp2(x), std::exp2(double(x))));
    }
    EXPECT_LE(worst, 1);
}

TEST(PortableMath, PowerWithAConstantLogarithmMatchesPow) {
    struct Case {
        double base;
        double logBase;
    };
    const Case cases[] = {{450.0, 6.1092475827643655}, {0.001, -6.907755278982137}};
    for (const Case& c : cases) {
        int worst = 0;
        for (int i = 0; i <= 2000; ++i) {
            const float x = float(i) / 2000.0f;
            worst = std::max(worst, ulps(portablePowLog(c.logBase, x), std::pow(c.base, double(x))));
        }
        EXPECT_LE(worst, 1) << c.base;
    }
}

TEST(PortableMath, WholePowersMatchRepeatedMultiplication) {
    struct Case {
        float base;
        int n;
    };
    const Case cases[] = {{0.9999f, 32}, {0.5f, 10}, {3.0f, 5}, {0.7f, 0}, {0.99f, 1}, {0.0f, 3}};
    for (const Case& c : cases) {
        EXPECT_LE(ulps(portablePowInt(c.base, c.n), std::pow(double(c.base), c.n)), 0)
            << c.base << "^" << c.n;
    }
}

TEST(PortableMath, TangentIsWithinAnUlpOverTheFilterRange) {
    // Arguments the filter asks for: 16 Hz at 192 kHz up to 0.45 pi.
    int worst = 0;
    for (int i = 0; i <= 20000; ++i) {
        const float x = 0.00026f + (0.45f * float(pi) - 0.00026f) * float(i) / 20000.0f;
        worst = std::max(worst, ulps(portableTan(x), std::tan(double(x))));
    }
    EXPECT_LE(worst, 1);
}

TEST(PortableMath, TangentFollowsThePeriodOutsideTheFilterRange) {
    for (float x : {-1.2f, -0.3f, 2.0f, 4.0f, 7.5f}) {
        const double t = std::tan(double(x));
        EXPECT_NEAR(portableTan(x), t, 1e-6 * (1.0 + std::fabs(t))) << x;
    }
}

// The note and length tables the songs are played and levelled with, against libm in double.
TEST(PortableMath, NoteFrequenciesAndPartLengthsMatchThePowersOfTwo) {
    for (int32_t note = -12; note <= 140; ++note) {  // a transposed note may leave 0..127
        EXPECT_EQ(ulps(noteFrequency(note), 440.0 * std::exp2((note - 69) / 12.0)), 0) << "note " << note;
    }
    for (const auto& [note, hz] : {std::pair{69, 440.0f}, {81, 880.0f}, {57, 220.0f}, {21, 27.5f}}) {
        EXPECT_EQ(noteFrequency(note), hz) << note;
    }
    for (int i = 0; i <= 100; ++i) {
        const float value = static_cast<float>(i) / 100.0f;
        const float exponent = (value - 0.5f) * 3.0f;
        EXPECT_LE(ulps(partLengthScale(value), std::exp2(double(exponent))), 1) << value;
    }
    EXPECT_EQ(partLengthScale(0.5f), 1.0f);
    EXPECT_EQ(partLengthScale(1.0f), static_cast<float>(std::exp2(1.5)));
}

}  // namespace
}  // namespace mpc
