// Shared DSP routines: noise statistics, the polynomial sine against sin, the soft clipper's
// shape, the band-limiting step at the saw's wrap, the state-variable filter's responses, and the
// four-lane versions of the routines against the scalar ones, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/delay_read.h"
#include "engine/dsp.h"

namespace mpc {
namespace {

// Checks the DSP routines in two layers. The scalar ones are held against independent references:
// hand-worked numbers, the standard library, a harmonic sum and the analog filter's gains. The
// four-lane ones are then held against the scalar ones by bit pattern, so they rely on the first
// layer for being right at all. The tests share no mutable state and run in any order; what they
// share are the helpers that measure a filter's gain, build a list of edge values and walk that
// list four at a time.
constexpr double pi = 3.14159265358979323846;

TEST(Noise, FirstStepFromOneIsTheXorshiftTripleOfThirteenSeventeenFive) {
    // By hand: 1 ^ (1 << 13) = 8193; 8193 >> 17 = 0; 8193 ^ (8193 << 5) = 8193 ^ 262176 = 270369.
    uint32_t state = 1;
    // The call advances the state in place and returns the new state scaled by 2^31, so both
    // results of the one step are checked.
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
        // Squared and summed in double, since 200000 float additions would pile up rounding error.
        sumSquares += double(v) * v;
        negatives += v < 0.0f;
    }
    // The seed is fixed, so the run repeats exactly. The mean of 200000 uniform values has a
    // standard error of about 0.577 / 447 = 0.0013, which leaves the 0.01 tolerance wide enough
    // for another seed too.
    EXPECT_NEAR(sum / count, 0.0, 0.01);
    EXPECT_NEAR(sumSquares / count, 1.0 / 3.0, 0.01);  // variance of uniform -1..1
    EXPECT_NEAR(double(negatives) / count, 0.5, 0.01);
}

TEST(ParabolicSine, ApproximatesNegativeSineWithinATenthOfAPercent) {
    double worst = 0.0;
    for (int i = 0; i <= 1000; ++i) {
        const float p = float(i) / 1000.0f;
        // The routine approximates minus sine, so the error is the sum of the two, not the
        // difference: at p = 0.25 it is -1 + 1 = 0.
        worst = std::max(worst, std::fabs(parabolicSine(p) + std::sin(2.0 * pi * p)));
    }
    EXPECT_LT(worst, 0.0011);
}

TEST(ParabolicSine, HitsZerosAndPeaksExactly) {
    struct Case {
        float p;
        float expected;
    };
    const Case cases[] = {{0.0f, 0.0f}, {0.25f, -1.0f}, {0.5f, 0.0f}, {0.75f, 1.0f}, {1.0f, 0.0f}};
    // Exact equality on purpose: oscillators meet these phases. It does not tell -0 from 0, so
    // either sign of zero passes here.
    for (const Case& c : cases) EXPECT_EQ(parabolicSine(c.p), c.expected) << "p = " << c.p;
}

TEST(SoftClip, IsOddMonotonicAndSaturatesAtThree) {
    // Starts from the value at -4, already on the flat part, so the first comparison in the loop
    // is -1 against -1.
    float previous = softClip(-4.0f);
    EXPECT_EQ(previous, -1.0f);
    for (int i = -400; i <= 400; ++i) {
        const float x = float(i) / 100.0f;
        const float y = softClip(x);
        EXPECT_EQ(y, -softClip(-x)) << x;
        EXPECT_GE(y, previous - 1e-6f) << x;  // flat at 3; rounding may wobble by an ulp
        EXPECT_LE(std::fabs(y), 1.0f + 1e-6f) << x;
        previous = y;
    }
    EXPECT_EQ(softClip(3.0f), 1.0f);
    EXPECT_EQ(softClip(100.0f), 1.0f);
    // Unity slope at the origin: small signals pass nearly unchanged.
    EXPECT_NEAR(softClip(0.01f), 0.01f, 1e-5f);
}

TEST(Blep, IsZeroAwayFromTheWrapAndSpansMinusOneToOneAcrossIt) {
    // With dt = 0.05 the correction acts on phases below 0.05 and above 0.95; 0.5 and dt itself
    // lie outside and must give exactly 0, not merely a small value.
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
    // 0.5 * 37.3 = 18.65, cut to 18: the nineteenth harmonic would already lie above half the
    // rate. The period is not a whole number of samples, so the wraps fall at varying distances
    // from a sample.
    const int harmonics = int(0.5f / inc);
    float p = 0.0f;
    double naiveError = 0.0;
    double correctedError = 0.0;
    for (int i = 0; i < 20000; ++i) {
        p = advancePhase(p, inc);
        double ideal = 0.0;
        // The Fourier series of the rising saw 2p - 1 is minus 2/pi times the sum of sin(2 pi k p)
        // / k, hence the subtraction.
        for (int k = 1; k <= harmonics; ++k) ideal -= 2.0 / pi * std::sin(2.0 * pi * k * p) / k;
        const float naive = 2.0f * p - 1.0f;
        // The step's jump from 1 to -1 matches the saw's own. Just before the wrap this gives 1 -
        // 1 = 0 and at phase 0 it gives -1 + 1 = 0, so the corrected saw passes through the middle
        // without a jump.
        const float corrected = naive - blep(p, inc);
        naiveError += (naive - ideal) * (naive - ideal);
        correctedError += (corrected - ideal) * (corrected - ideal);
    }
    // These are sums of squares, so a quarter means at most half the RMS error.
    EXPECT_LT(correctedError, 0.25 * naiveError);
}

TEST(AdvancePhase, WrapsOnceAndFoldsIncrementsOfAWholeCycle) {
    EXPECT_FLOAT_EQ(advancePhase(0.9f, 0.2f), 0.9f + 0.2f - 1.0f);
    EXPECT_EQ(advancePhase(0.5f, 0.25f), 0.75f);
    // One subtraction is not enough here: 0.4 + 6.1 = 6.5 would become 5.5, while a full fold
    // gives 0.5.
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
    const int settle = int(rate);  // one second for the transient to die
    // Half a second holds a whole number of cycles at each frequency in the table below (20 Hz
    // gives 10, 250 Hz gives 125), so no partial cycle skews the power. Keep that in mind when
    // adding a frequency.
    const int measure = int(rate / 2);
    double inPower = 0.0;
    double outPower = 0.0;
    for (int i = 0; i < settle + measure; ++i) {
        const float x = float(std::sin(2.0 * pi * freq * i / rate));
        const SvfOutputs o = svfTick(svf, x);
        // The numbers follow the enum in the test below: 0 low, 1 band, anything else high.
        const float y = output == 0 ? o.low : (output == 1 ? o.band : o.high);
        if (i >= settle) {
            inPower += double(x) * x;
            outPower += double(y) * y;
        }
    }
    // Both sums cover the same samples, so the count cancels; the root turns a power ratio into an
    // amplitude ratio.
    return std::sqrt(outPower / inPower);
}

TEST(Svf, ResponsesMatchTheAnalogPrototype) {
    enum { low = 0, band = 1, high = 2 };
    struct Case {
        float corner, k, freq;
        int output;
        double gain, tolerance;
        const char* what;
    };
    const float rate = 44100.0f;
    // With w the ratio of tan(pi f / rate) for the tone and the corner, the low gain is 1 /
    // sqrt((1 - w^2)^2 + (k w)^2); band multiplies it by w, high by w^2. At 10 kHz w is 12.1
    // rather than 10, giving about 1/146 = 0.0069 where an unwarped filter would give 0.01. At 250
    // Hz with k = 0.25, w = 0.2496 gives a band gain of 0.2656.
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
    struct Case {
        float asked;
        float effective;
    };
    // The cap at this rate is 21600 Hz. The NaN row ties down how the clamp is written: every
    // comparison with NaN is false, and the result must still be the floor.
    const Case cases[] = {{5.0f, 16.0f},        {-100.0f, 16.0f},
                          {0.0f, 16.0f},        {30000.0f, 0.45f * rate},
                          {1e9f, 0.45f * rate}, {std::nanf(""), 16.0f}};
    for (const Case& c : cases) {
        SvfState asked;
        SvfState effective;
        svfCoefficients(asked, c.asked, 0.5f, rate);
        svfCoefficients(effective, c.effective, 0.5f, rate);
        // Exact equality works because a clamped corner must go through the same arithmetic as the
        // limit asked for directly.
        EXPECT_EQ(asked.a1, effective.a1) << c.asked;
        EXPECT_EQ(asked.a2, effective.a2) << c.asked;
        EXPECT_EQ(asked.a3, effective.a3) << c.asked;
        EXPECT_EQ(asked.k, 0.5f);
    }
}

TEST(Svf, StaysFiniteAndBoundedAtTheCapWithLowDamping) {
    SvfState svf;
    // The corner is capped at 0.45 * 22050 = 9922.5 Hz. A k of 0.05 gives a sine at the corner a
    // gain of 1 / 0.05 = 20, so the bound of 200 below leaves a factor of ten for noise within
    // -1..1.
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

// ---------------------------------------------------------------------------------------------
// Four lanes at once, and the fast floor

uint32_t bitsOf(float x) {
    // Comparing bits separates -0 from 0 and lets two NaNs of the same pattern match, neither of
    // which float equality does. The copy through memcpy avoids breaking the aliasing rules.
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Values around every branch of the routines: zeros, the wrap points, the clip points, whole
// numbers, 2^23 and beyond, negative phases.
std::vector<float> edgeValues() {
    // 0.99999994 and 1.00000012 are the floats next to 1 on either side, and 8388607.5 is the
    // largest float that still has a fraction.
    std::vector<float> v = {0.0f,
                            1e-9f,
                            0.25f,
                            0.5f,
                            0.75f,
                            0.99999994f,
                            1.0f,
                            1.00000012f,
                            1.5f,
                            2.75f,
                            2.999f,
                            3.0f,
                            3.5f,
                            100.0f,
                            8388607.5f,
                            8388608.0f,
                            16777216.0f,
                            1e30f,
                            std::numeric_limits<float>::infinity()};
    // Taken before the loop, because the list grows while it runs. The 19 values and their
    // negatives make 38, the sweep brings 238, and the padding ends at 240, a multiple of four as
    // the lane loop requires.
    const size_t positive = v.size();
    for (size_t k = 0; k < positive; ++k) v.push_back(-v[k]);               // -0 too
    for (int k = 0; k < 200; ++k) v.push_back(-2.0f + 0.0213f * float(k));  // a sweep through -2..2.3
    while (v.size() % 4 != 0) v.push_back(0.125f);
    return v;
}

// Applies the lane routine four values at a time and the scalar routine value by value.
template <typename LaneRoutine, typename ScalarRoutine>
void expectLanesMatchScalar(const std::vector<float>& x, LaneRoutine lanes, ScalarRoutine scalar,
                            const char* name) {
    // The length must be a multiple of four, or the last group would read past the end.
    for (size_t k = 0; k < x.size(); k += 4) {
        const Lanes y = lanes(loadLanes(&x[k]));
        for (int l = 0; l < 4; ++l) {
            EXPECT_EQ(bitsOf(y[l]), bitsOf(scalar(x[k + size_t(l)]))) << name << " of " << x[k + size_t(l)];
        }
    }
}

TEST(Lanes, EveryLaneRoutineGivesTheBitsOfItsScalarRoutine) {
    const std::vector<float> x = edgeValues();
    std::vector<float> phases;  // the sine's domain
    // The comparison lets -0 through as well as 0. Filtering breaks the multiple of four, so the
    // list is padded again afterwards.
    for (float v : x) {
        if (v >= 0.0f && v <= 1.0f) phases.push_back(v);
    }
    while (phases.size() % 4 != 0) phases.push_back(0.5f);
    auto check = [](const std::vector<float>& in, auto lanes, auto scalar, const char* name) {
        expectLanesMatchScalar(in, lanes, scalar, name);
    };
    check(
        phases, [](Lanes p) { return sineLanes(p); }, [](float p) { return parabolicSine(p); }, "sine");
    check(
        x, [](Lanes v) { return softClipLanes(v); }, [](float v) { return softClip(v); }, "softClip");
    check(
        x, [](Lanes v) { return wrapLanes(v); }, [](float v) { return wrapPhase(v); }, "wrap");
    check(
        x, [](Lanes v) { return truncLanes(v); }, [](float v) { return std::trunc(v); }, "trunc");
    check(
        x, [](Lanes v) { return floorLanes(v); }, [](float v) { return floorFast(v); }, "floor");
    check(
        x, [](Lanes v) { return absLanes(v); }, [](float v) { return std::fabs(v); }, "abs");
}

TEST(Lanes, BlepAndPhaseAdvanceMatchTheScalarRoutinesOnTheirDomain) {
    // Eight phases make two groups of four, crowded near 0 and 1 where the blep acts. At an
    // increment of 0.6 its two sides overlap: 0.5 is both below 0.6 and above 0.4, and the lanes
    // must settle that as the scalar does.
    const float phases[] = {0.0f, 0.001f, 0.004f, 0.3f, 0.5f, 0.996f, 0.9999f, 0.99999994f};
    const float increments[] = {0.0f, 0.005f, 0.01f, 0.2f, 0.6f, 0.99999994f};
    for (float inc : increments) {
        for (size_t k = 0; k < std::size(phases); k += 4) {
            const Lanes p = loadLanes(&phases[k]);
            const Lanes b = blepLanes(p, splat(inc));
            const Lanes a = advanceLanes(p, splat(inc));
            for (int l = 0; l < 4; ++l) {
                const float t = phases[k + size_t(l)];
                EXPECT_EQ(bitsOf(b[l]), bitsOf(blep(t, inc))) << "blep " << t << " " << inc;
                EXPECT_EQ(bitsOf(a[l]), bitsOf(advancePhase(t, inc))) << "advance " << t << " " << inc;
                // With phase and increment both below 1 the sum stays below 2, so one conditional
                // subtraction can replace the floor. The check below confirms that each such pair
                // is accepted.
                EXPECT_EQ(bitsOf(wrapStep(t, inc)), bitsOf(wrapPhase(t + inc)))
                    << "wrapStep " << t << " " << inc;
                EXPECT_TRUE(wrapStepFits(t, inc));
            }
        }
    }
    // An increment of a whole cycle, a negative phase and a NaN must each be refused, so that a
    // caller can fall back to the full wrap.
    EXPECT_FALSE(wrapStepFits(0.5f, 1.0f));
    EXPECT_FALSE(wrapStepFits(-0.1f, 0.5f));
    EXPECT_FALSE(wrapStepFits(0.5f, std::numeric_limits<float>::quiet_NaN()));
}

TEST(FloorFast, EqualsFloorBitForBitAndTheWrapIsPhaseMinusFloor) {
    std::vector<float> x = edgeValues();
    x.push_back(-0.0f);
    for (float v : x) {
        EXPECT_EQ(bitsOf(floorFast(v)), bitsOf(std::floor(v))) << v;
        // The wrap can return 1 itself: for -1e-9 the floor is -1, and -1e-9 + 1 rounds to 1.0f.
        // Infinity minus its own floor is NaN, which is checked by kind because its bits are not
        // fixed here.
        const float expected = v - std::floor(v);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(wrapPhase(v))) << v;
        } else {
            EXPECT_EQ(bitsOf(wrapPhase(v)), bitsOf(expected)) << v;
        }
    }
    EXPECT_TRUE(std::isnan(floorFast(std::numeric_limits<float>::quiet_NaN())));
}

TEST(Lanes, DelayTapsMatchTheSingleTapForWholeAndFractionalDelays) {
    const float delays[] = {0.0f, 1.0f, 1.5f, 308.7f, 662.25f, 1000.0f, 12.125f, 0.75f};
    // Counter 0 puts the taps before the line's start, and 2^33 is past 32 bits and too large for
    // a float to hold alongside a fraction.
    for (uint64_t w : {uint64_t{0}, uint64_t{5}, uint64_t{4096}, uint64_t{1} << 33}) {
        for (size_t k = 0; k < std::size(delays); k += 4) {
            LaneInts back;
            Lanes fraction;
            delayTapsBehind(loadLanes(&delays[k]), back, fraction);
            for (int l = 0; l < 4; ++l) {
                const DelayTap single = delayTapBehind(w, delays[k + size_t(l)]);
                // The lanes give a distance back from the counter, not an index. The unsigned
                // subtraction wraps and the cast makes it negative: counter 0 with a distance of 1
                // gives -1.
                EXPECT_EQ(static_cast<int64_t>(w - static_cast<uint64_t>(back[l])), single.index)
                    << delays[k + size_t(l)];
                EXPECT_EQ(bitsOf(fraction[l]), bitsOf(single.fraction)) << delays[k + size_t(l)];
            }
        }
    }
}

// Runs into and out of a ring line land where a fold per sample puts them: within the line, across
// its end, from a counter far beyond it, and longer than the line itself.
TEST(DelayLine, RunsWrapAtTheLineEndAsAFoldPerSampleDoes) {
    constexpr uint64_t mask = 15;
    struct Case {
        uint64_t at;
        int n;
    };
    // In order: the line filled exactly, a run inside it, a run over the end (slots 12 to 15, then
    // 0 to 4), a far counter starting at slot 14, more than two laps, and an empty run.
    const Case cases[] = {{0, 16}, {3, 5}, {12, 9}, {(uint64_t{1} << 40) + 14, 7}, {5, 37}, {9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.at << " n " << c.n);
        const auto count = static_cast<size_t>(c.n);
        auto slot = [&](size_t i) { return (c.at + i) & mask; };
        std::vector<float> x(count);
        // Samples count up from 1, so each differs from the others and from the -1 that marks an
        // untouched slot.
        for (size_t i = 0; i < count; ++i) x[i] = 1.0f + static_cast<float>(i);
        float expected[mask + 1];
        float line[mask + 1];
        for (uint64_t i = 0; i <= mask; ++i) expected[i] = line[i] = -1.0f;
        // Later frames overwrite earlier ones. In the run of 37 from slot 5, that slot takes
        // frames 0, 16 and 32 and ends at 33.
        for (size_t i = 0; i < count; ++i) expected[slot(i)] = x[i];
        writeLineRun(line, mask, c.at, x.data(), c.n);
        for (uint64_t i = 0; i <= mask; ++i) EXPECT_EQ(line[i], expected[i]) << "slot " << i;
        // One extra element holds a marker that shows a read going one frame too far; it also
        // keeps the buffer non-empty for the run of 0.
        std::vector<float> back(count + 1, -2.0f);
        readLineRun(line, mask, c.at, back.data(), c.n);
        // Compared with the line rather than the input, since a run longer than the line has lost
        // its early frames: frame 0 of the run of 37 reads 33, not 1.
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(back[i], line[slot(i)]) << "frame " << i;
        EXPECT_EQ(back.back(), -2.0f);  // nothing beyond the run
    }
}

}  // namespace
}  // namespace mpc
