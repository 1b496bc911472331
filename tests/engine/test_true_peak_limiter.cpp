// The output's true-peak limiter on its own: what it reads (4x oversampled, so peaks between the
// frames count), what it keeps (every true peak within the ceiling, no frame near full scale), and
// how its gain moves (smoothly across the look-ahead, and back to exactly 1 after a release).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/true_peak_limiter.h"
#include "true_peak_meter.h"

namespace mpc {
namespace {

constexpr float rate = 44100.0f;
constexpr double pi = 3.14159265358979323846;
constexpr int32_t lineLength = 1 << 12;
const double ceilingDb = -1.0;

struct Limited {
    std::vector<float> out[2];
    std::vector<float> gain;  // the gain each frame took
};

// The signal through the limiter as the output lines run it: frames written in chunks of 32, the
// output reading each frame once its gain is final.
Limited limit(const std::vector<float>& l, const std::vector<float>& r) {
    auto limiter = std::make_unique<TruePeakLimiter>();
    sizeTruePeakLimiter(*limiter, rate, lineLength);
    const int32_t lead = limiter->lead;
    std::vector<float> inL = l, inR = r;
    inL.resize(l.size() + static_cast<size_t>(lead) + 32, 0.0f);
    inR.resize(inL.size(), 0.0f);
    Limited y;
    for (size_t at = 0; at + 32 <= inL.size(); at += 32) {
        truePeakLimiterTake(*limiter, at, inL.data() + at, inR.data() + at, 32);
        for (size_t s = at + 32 > static_cast<size_t>(lead) ? std::max<size_t>(at, lead) - lead : 0;
             s + lead < at + 32 && s < l.size(); ++s) {
            const float g = limiter->gain[s & limiter->mask];
            y.gain.push_back(g);
            y.out[0].push_back(outputSafety(g * l[s]));
            y.out[1].push_back(outputSafety(g * r[s]));
        }
    }
    return y;
}

std::vector<float> sine(int64_t frames, double hz, double amplitude, double phase) {
    std::vector<float> x(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i)
        x[static_cast<size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2.0 * pi * hz * i / rate + phase));
    return x;
}

float largestSample(const std::vector<float>& x) {
    float most = 0.0f;
    for (float v : x) most = std::max(most, std::fabs(v));
    return most;
}

// The gain never moves by more than its attack allows in one frame, and bends smoothly: a step or
// a corner in the gain would be a click on the music it multiplies.
void expectSmoothGain(const std::vector<float>& gain, int32_t attack) {
    for (size_t i = 1; i < gain.size(); ++i) {
        ASSERT_LE(std::fabs(gain[i] - gain[i - 1]), 1.0f / static_cast<float>(attack) + 1e-6f) << i;
        if (i >= 2) {
            const float bend = gain[i] - 2.0f * gain[i - 1] + gain[i - 2];
            ASSERT_LE(std::fabs(bend), 2.0f / static_cast<float>(attack) + 1e-6f) << i;
        }
    }
}

TEST(TruePeakLimiter, KeepsEveryTruePeakWithinTheCeilingAndRecoversExactly) {
    struct Case {
        const char* name;
        std::vector<float> signal;  // the same on both channels, then silence or quiet
        bool between;               // its peaks lie between the frames
    };
    const int64_t second = static_cast<int64_t>(rate);
    // a chord of five partials scaled so that its largest frame is exactly full scale
    std::vector<float> burst(static_cast<size_t>(second / 4), 0.0f);
    for (double hz : {110.0, 277.2, 659.3, 2489.0, 7040.0}) {
        const std::vector<float> partial = sine(second / 4, hz, 1.0, hz / 1000.0);
        for (size_t i = 0; i < burst.size(); ++i) burst[i] += partial[i];
    }
    const float scale = 1.0f / largestSample(burst);
    for (float& v : burst) v *= scale;
    const Case cases[] = {
        {"full-scale burst", burst, false},
        {"sine at +6 dBFS", sine(second / 2, 997.0, 2.0, 0.0), false},
        // frames at +-0.85 (-1.4 dBFS), the wave between them at 0.85 * sqrt 2 (+1.6 dBTP)
        {"fs/4 sine at 45 degrees", sine(second / 2, rate / 4.0, 0.85 * std::sqrt(2.0), pi / 4.0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> x = c.signal;
        const size_t loud = x.size();
        // a quiet sine after it, on which the gain comes back to 1
        const std::vector<float> quiet = sine(second, 440.0, 0.25, 0.0);
        x.insert(x.end(), quiet.begin(), quiet.end());
        if (c.between) {
            EXPECT_LT(largestSample(c.signal), test::truePeak(c.signal) * 0.75);
        }
        const Limited y = limit(x, x);
        ASSERT_EQ(y.out[0].size(), x.size());
        EXPECT_LE(test::truePeakDb(y.out[0]), ceilingDb);
        EXPECT_LE(test::truePeakDb(y.out[1]), ceilingDb);
        EXPECT_GT(test::truePeakDb(y.out[0]), ceilingDb - 1.0);  // held at the ceiling, not far below
        EXPECT_LT(largestSample(y.out[0]), outputSafetyLevel);   // the safety stage had nothing to do
        expectSmoothGain(y.gain, static_cast<int32_t>(std::ceil(rate * limiterAttackSeconds)));
        // the gain has fallen before the loud frames arrive (the look-ahead), and is back at
        // exactly 1 within half a second after them: from there on the quiet sine passes bit for bit
        for (size_t i = 0; i < loud; ++i) ASSERT_LE(std::fabs(y.out[0][i]), limiterCeiling * 1.00001f) << i;
        const size_t back = loud + static_cast<size_t>(second / 2);
        for (size_t i = back; i < x.size(); ++i) {
            ASSERT_EQ(y.gain[i], 1.0f) << i;
            ASSERT_EQ(y.out[0][i], x[i]) << i;
        }
    }
}

TEST(TruePeakLimiter, ASignalWithinTheCeilingPassesUnchanged) {
    // frames and the wave between them within -1.3 dBTP, faded in and out: gain 1 throughout
    std::vector<float> x = sine(20000, 1234.5, 0.86, 0.3);
    std::vector<float> between = sine(20000, rate / 4.0, 0.86, pi / 4.0);  // peaks between the frames
    for (auto* signal : {&x, &between}) {
        for (size_t i = 0; i < 441; ++i) {
            (*signal)[i] *= static_cast<float>(i) / 441.0f;
            (*signal)[signal->size() - 1 - i] *= static_cast<float>(i) / 441.0f;
        }
        const Limited y = limit(*signal, *signal);
        for (size_t i = 0; i < signal->size(); ++i) ASSERT_EQ(y.out[0][i], (*signal)[i]) << i;
    }
}

TEST(TruePeakLimiter, ReadsThePeaksBetweenTheFrames) {
    // sines of amplitude 0.5 whose frames stay low while the wave between them reaches 0.5: the
    // 4x reading finds the wave's peak within 3 %, the frames alone fall short by up to 29 %
    for (double hz : {rate / 4.0, rate / 3.0, 0.45 * rate, 0.3 * rate, 5000.0}) {
        for (double phase : {0.0, pi / 8.0, pi / 4.0, pi / 3.0}) {
            SCOPED_TRACE(testing::Message() << hz << " Hz, phase " << phase);
            const std::vector<float> x = sine(400, hz, 0.5, phase);
            float reading = 0.0f;
            for (size_t at = 0; at + interpolatorTaps <= x.size(); ++at)
                reading = std::max(reading, interpolatedPeak(x.data() + at));
            EXPECT_NEAR(reading, 0.5, 0.015);
        }
    }
}

TEST(TruePeakLimiter, SignalsThatAreNotNumbersComeOutHeldInRange) {
    std::vector<float> x = sine(4000, 440.0, 0.5, 0.0);
    x[1000] = NAN;
    x[2000] = INFINITY;
    x[2001] = -INFINITY;
    const Limited y = limit(x, x);
    for (float v : y.out[0]) {
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_LE(std::fabs(v), outputSafetyLevel);
    }
    EXPECT_EQ(y.out[0][1000], 0.0f);
    EXPECT_EQ(y.out[0][3999], x[3999] * y.gain[3999]);  // and it goes on limiting afterwards
}

TEST(TruePeakLimiter, TheLeadCoversTheAttackAndTheReading) {
    for (float r : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        SCOPED_TRACE(r);
        const int32_t lead = truePeakLimiterLead(r);
        EXPECT_GE(lead, std::min(limiterMaxAttack, static_cast<int32_t>(r * limiterAttackSeconds)) +
                            interpolatorDelay - 1);
        EXPECT_LE(lead, limiterMaxAttack + interpolatorDelay);
    }
    EXPECT_EQ(truePeakLimiterLead(0.0f), 0);
    EXPECT_EQ(truePeakLimiterLead(NAN), 0);
}

}  // namespace
}  // namespace mpc
