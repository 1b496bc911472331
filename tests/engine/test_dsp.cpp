// Shared DSP routines: noise statistics, the polynomial sine against sin, the soft clipper's
// shape, the band-limiting step at the saw's wrap, and the state-variable filter's responses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/dsp.h"

namespace mpc {
namespace {

constexpr double pi = 3.14159265358979323846;

TEST(Noise, FirstStepFromOneIsTheXorshiftTripleOfThirteenSeventeenFive) {
    // By hand: 1 ^ (1 << 13) = 8193; 8193 >> 17 = 0; 8193 ^ (8193 << 5) = 8193 ^ 262176 = 270369.
    uint32_t state = 1;
    const float value = noiseStep(state);
    EXPECT_EQ(state, 270369u);
    EXPECT_FLOAT_EQ(value, 270369.0f / 2147483648.0f);
}

TEST(Noise, IsUniformOverMinusOneToOneWithZeroMean) {
    uint32_t state = 0x9e3779b9u;
    constexpr int count = 200000;
    double sum = 0.0;
    double sumSquares = 0.0;
    int negatives = 0;
    for (int i = 0; i < count; ++i) {
        const float v = noiseStep(state);
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
        ASSERT_NE(state, 0u);  // xorshift never reaches the all-zero state
        sum += v;
        sumSquares += double(v) * v;
        negatives += v < 0.0f;
    }
    EXPECT_NEAR(sum / count, 0.0, 0.01);
    EXPECT_NEAR(sumSquares / count, 1.0 / 3.0, 0.01);  // variance of uniform -1..1
    EXPECT_NEAR(double(negatives) / count, 0.5, 0.01);
}

TEST(ParabolicSine, ApproximatesNegativeSineWithinATenthOfAPercent) {
    double worst = 0.0;
    for (int i = 0; i <= 1000; ++i) {
        const float p = float(i) / 1000.0f;
        worst = std::max(worst, std::fabs(parabolicSine(p) + std::sin(2.0 * pi * p)));
    }
    EXPECT_LT(worst, 0.0011);
}

TEST(ParabolicSine, HitsZerosAndPeaksExactly) {
    struct Case { float p; float expected; };
    const Case cases[] = {{0.0f, 0.0f}, {0.25f, -1.0f}, {0.5f, 0.0f}, {0.75f, 1.0f}, {1.0f, 0.0f}};
    for (const Case& c : cases) EXPECT_EQ(parabolicSine(c.p), c.expected) << "p = " << c.p;
}

TEST(SoftClip, IsOddMonotonicAndSaturatesAtThree) {
    float previous = softClip(-4.0f);
    EXPECT_EQ(previous, -1.0f);
    for (int i = -400; i <= 400; ++i) {
        const float x = float(i) / 100.0f;
        const float y = softClip(x);
        EXPECT_EQ(y, -softClip(-x)) << x;
        EXPECT_GE(y, previous - 1e-6f) << x;      // flat at 3; rounding may wobble by an ulp
        EXPECT_LE(std::fabs(y), 1.0f + 1e-6f) << x;
        previous = y;
    }
    EXPECT_EQ(softClip(3.0f), 1.0f);
    EXPECT_EQ(softClip(100.0f), 1.0f);
    // Unity slope at the origin: small signals pass nearly unchanged.
    EXPECT_NEAR(softClip(0.01f), 0.01f, 1e-5f);
}

TEST(Blep, IsZeroAwayFromTheWrapAndSpansMinusOneToOneAcrossIt) {
    const float dt = 0.05f;
    EXPECT_EQ(blep(0.5f, dt), 0.0f);
    EXPECT_EQ(blep(dt, dt), 0.0f);
    EXPECT_FLOAT_EQ(blep(0.0f, dt), -1.0f);
    EXPECT_NEAR(blep(1.0f - 1e-6f, dt), 1.0f, 1e-3f);
    EXPECT_NEAR(blep(0.999f * dt, dt), 0.0f, 1e-3f);  // continuous at the edge of the window
}

TEST(Blep, BringsASawCloserToItsBandLimitedForm) {
    // A saw at about 1/37 of the rate against the sum of its harmonics below Nyquist: the
    // corrected saw tracks the ideal one with far less error than the naive one.
    const float inc = 1.0f / 37.3f;
    const int harmonics = int(0.5f / inc);
    float p = 0.0f;
    double naiveError = 0.0;
    double correctedError = 0.0;
    for (int i = 0; i < 20000; ++i) {
        p = advancePhase(p, inc);
        double ideal = 0.0;
        for (int k = 1; k <= harmonics; ++k) ideal -= 2.0 / pi * std::sin(2.0 * pi * k * p) / k;
        const float naive = 2.0f * p - 1.0f;
        const float corrected = naive - blep(p, inc);
        naiveError += (naive - ideal) * (naive - ideal);
        correctedError += (corrected - ideal) * (corrected - ideal);
    }
    EXPECT_LT(correctedError, 0.25 * naiveError);
}

TEST(AdvancePhase, WrapsOnceAndFoldsIncrementsOfAWholeCycle) {
    EXPECT_FLOAT_EQ(advancePhase(0.9f, 0.2f), 0.9f + 0.2f - 1.0f);
    EXPECT_EQ(advancePhase(0.5f, 0.25f), 0.75f);
    for (float inc : {1.0f, 1.3f, 2.7f, 6.1f}) {
        const float p = advancePhase(0.4f, inc);
        EXPECT_GE(p, 0.0f) << inc;
        EXPECT_LT(p, 1.0f) << inc;
    }
    EXPECT_FLOAT_EQ(wrapPhase(-0.25f), 0.75f);
    EXPECT_FLOAT_EQ(wrapPhase(3.5f), 0.5f);
}

// Steady-state gain of one filter output for a sine at freq, measured after the transient.
double measuredGain(float corner, float k, float freq, float rate, int output) {
    SvfState svf;
    svfCoefficients(svf, corner, k, rate);
    const int settle = int(rate);      // one second for the transient to die
    const int measure = int(rate / 2);
    double inPower = 0.0;
    double outPower = 0.0;
    for (int i = 0; i < settle + measure; ++i) {
        const float x = float(std::sin(2.0 * pi * freq * i / rate));
        const SvfOutputs o = svfTick(svf, x);
        const float y = output == 0 ? o.low : (output == 1 ? o.band : o.high);
        if (i >= settle) {
            inPower += double(x) * x;
            outPower += double(y) * y;
        }
    }
    return std::sqrt(outPower / inPower);
}

TEST(Svf, ResponsesMatchTheAnalogPrototype) {
    enum { low = 0, band = 1, high = 2 };
    struct Case { float corner, k, freq; int output; double gain, tolerance; const char* what; };
    const float rate = 44100.0f;
    const Case cases[] = {
        {1000.0f, 1.0f, 20.0f, low, 1.0, 0.01, "low-pass passes low frequencies"},
        {1000.0f, 1.0f, 10000.0f, low, 0.0069, 0.0005, "low-pass falls 12 dB per octave (warped)"},
        {1000.0f, 1.0f, 20.0f, high, 0.0004, 0.0001, "high-pass blocks low frequencies"},
        {1000.0f, 1.0f, 15000.0f, high, 1.0, 0.02, "high-pass passes high frequencies"},
        {1000.0f, 0.25f, 1000.0f, band, 4.0, 0.05, "band-pass peaks at 1/k on the corner"},
        {1000.0f, 1.0f, 1000.0f, band, 1.0, 0.01, "band-pass of k = 1 has unity peak"},
        {1000.0f, 1.0f, 1000.0f, low, 1.0, 0.01, "low-pass at the corner is 1/k = Q"},
        {1000.0f, 0.25f, 250.0f, band, 0.2656, 0.005, "band-pass two octaves below the corner"},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(measuredGain(c.corner, c.k, c.freq, rate, c.output), c.gain, c.tolerance) << c.what;
    }
}

TEST(Svf, CornerIsFlooredAtSixteenHertzAndCappedBelowNyquist) {
    const float rate = 48000.0f;
    struct Case { float asked; float effective; };
    const Case cases[] = {{5.0f, 16.0f}, {-100.0f, 16.0f}, {0.0f, 16.0f}, {30000.0f, 0.45f * rate},
                          {1e9f, 0.45f * rate}, {std::nanf(""), 16.0f}};
    for (const Case& c : cases) {
        SvfState asked;
        SvfState effective;
        svfCoefficients(asked, c.asked, 0.5f, rate);
        svfCoefficients(effective, c.effective, 0.5f, rate);
        EXPECT_EQ(asked.a1, effective.a1) << c.asked;
        EXPECT_EQ(asked.a2, effective.a2) << c.asked;
        EXPECT_EQ(asked.a3, effective.a3) << c.asked;
        EXPECT_EQ(asked.k, 0.5f);
    }
}

TEST(Svf, StaysFiniteAndBoundedAtTheCapWithLowDamping) {
    SvfState svf;
    svfCoefficients(svf, 1e6f, 0.05f, 22050.0f);
    uint32_t noise = 12345;
    float largest = 0.0f;
    for (int i = 0; i < 100000; ++i) {
        const SvfOutputs o = svfTick(svf, noiseStep(noise));
        ASSERT_TRUE(std::isfinite(o.low) && std::isfinite(o.band) && std::isfinite(o.high));
        largest = std::max(largest, std::fabs(o.band));
    }
    EXPECT_LT(largest, 200.0f);
}

}  // namespace
}  // namespace mpc
