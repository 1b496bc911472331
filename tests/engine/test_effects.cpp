// Effects: per-chunk set-up (echo times, feedback cap, pump, crush, lofi), the ping-pong echo and
// its glide, reverb line sizes and tail, the modulated delays of chorus and wobble, the master
// effects' shapes, and safety on silence, full scale and unsized lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/dsp.h"
#include "engine/effects.h"
#include "engine/engine_constants.h"
#include "engine/flush_to_zero.h"
#include "engine/sound_engine.h"

namespace mpc {
namespace {

constexpr double pi = 3.14159265358979323846;

// An engine at a given rate with the effect parameters at their defaults, at 120 BPM.
struct EffectsFixture : ::testing::Test {
    std::unique_ptr<SoundEngine> engine = std::make_unique<SoundEngine>();
    float values[engineValueCount] = {};

    void SetUp() override {
        setSampleRate(*engine, 44100.0);
        engine->samplesPerBeat = 22050.0;
        values[paramDelayMix] = 0.3f;
        values[paramDelayTime] = 2.0f;
        values[paramDelayFeedback] = 0.45f;
        values[paramReverbMix] = 0.35f;
        values[paramReverbSize] = 0.6f;
        values[paramChorus] = 0.2f;
        values[paramCrush] = 0.0f;
        values[paramPump] = 0.0f;
        values[paramWobble] = 0.0f;
        values[paramDrive] = 0.15f;
        values[paramLofi] = 0.0f;
    }

    EffectSetup setup(double chunkBeats = 0.0, bool playing = true) {
        return setupEffects(*engine, values, chunkBeats, playing);
    }
};

// ---------------------------------------------------------------------------------------------
// Per-chunk set-up

TEST_F(EffectsFixture, EchoTimeChoicesGiveTheirBeatFractionsAt120Bpm) {
    struct Case {
        float delayTime;
        double samples;
    };
    // clang-format off
    const Case cases[] = {
        {0.0f, 5512.5},    // "1/16"
        {1.0f, 11025.0},   // "1/8"
        {2.0f, 16537.5},   // "1/8 Dot"
        {3.0f, 22050.0},   // "1/4"
        {4.0f, 7350.0},    // "1/8T"
        {5.0f, 14700.0},   // "1/4T"
        {2.5f, 22050.0},   // rounds half away from zero
        {1.4f, 11025.0},
        {9.0f, 14700.0},   // clamped to the last choice
        {-3.0f, 5512.5},   // clamped to the first choice
        {NAN, 5512.5},     // a NaN picks a valid entry instead of reading past the table
    };
    // clang-format on
    for (const Case& c : cases) {
        values[paramDelayTime] = c.delayTime;
        EXPECT_NEAR(setup().echoTarget, c.samples, 1e-6) << "delaytime " << c.delayTime;
    }
}

TEST_F(EffectsFixture, EchoDelayIsSetOnFirstUseAndThenOnlyGlides) {
    values[paramDelayTime] = 3.0f;
    ASSERT_LT(engine->delaySamples, 0.0);
    setup();
    EXPECT_EQ(engine->delaySamples, 22050.0);
    values[paramDelayTime] = 1.0f;
    setup();
    EXPECT_EQ(engine->delaySamples, 22050.0) << "a later set-up must not jump the delay";
}

TEST_F(EffectsFixture, LongestEchoFitsTheLineAtEveryRate) {
    // "1/4" at 30 BPM is two seconds; the line holds at least three.
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0}) {
        setSampleRate(*engine, rate);
        engine->samplesPerBeat = rate * 60.0 / 30.0;
        values[paramDelayTime] = 3.0f;
        EXPECT_EQ(setup().echoTarget, 2.0 * rate) << rate;
    }
}

TEST_F(EffectsFixture, EchoTargetIsCappedBelowTheLineEnd) {
    engine->samplesPerBeat = 1.0e7;
    values[paramDelayTime] = 3.0f;
    EXPECT_EQ(setup().echoTarget, static_cast<double>(engine->delayMask) - 4.0);
}

TEST_F(EffectsFixture, EchoFeedbackNeverExceedsNinetyPercent) {
    struct Case {
        float delayFeedback;
        float feedback;
    };
    const Case cases[] = {{0.0f, 0.0f}, {0.5f, 0.475f}, {0.9f, 0.855f}, {0.96f, 0.9f}, {1.0f, 0.9f}};
    for (const Case& c : cases) {
        values[paramDelayFeedback] = c.delayFeedback;
        EXPECT_NEAR(setup().echoFeedback, c.feedback, 1e-6f) << "delayfb " << c.delayFeedback;
    }
}

TEST_F(EffectsFixture, PumpDucksAtTheBeatAndRecoversByFiftyFivePercent) {
    struct Case {
        float pump;
        double beats;
        bool playing;
        float gain;
    };
    // clang-format off
    const Case cases[] = {
        {1.0f, 0.0, true, 0.15f},       // full duck at the beat
        {1.0f, 7.0, true, 0.15f},
        {1.0f, 2.275, true, 0.3625f},   // half-way through the recovery: 1 - 0.85 (1 - 0.25)
        {1.0f, 0.55, true, 1.0f},       // recovered
        {1.0f, 0.9, true, 1.0f},        // and stays recovered for the rest of the beat
        {0.5f, 4.0, true, 0.575f},
        {1.0f, 0.0, false, 1.0f},       // only while the song plays
        {0.0f, 0.0, true, 1.0f},
        {1.0f, -0.725, true, 0.3625f},  // a pre-roll position keeps its phase within the beat
        {1.0f, -1.0, true, 0.15f},
    };
    // clang-format on
    for (const Case& c : cases) {
        values[paramPump] = c.pump;
        EXPECT_NEAR(setup(c.beats, c.playing).pump, c.gain, 1e-6f)
            << "pump " << c.pump << " at beat " << c.beats << " playing " << c.playing;
    }
}

TEST_F(EffectsFixture, PumpGainRisesMonotonicallyThroughTheRecovery) {
    values[paramPump] = 1.0f;
    float previous = 0.0f;
    for (int i = 0; i < 100; ++i) {
        const float gain = setup(12.0 + i * 0.01).pump;
        EXPECT_GE(gain, previous) << i;
        EXPECT_LE(gain, 1.0f);
        previous = gain;
    }
}

TEST_F(EffectsFixture, CrushStepsAndHoldFollowTheAmount) {
    struct Case {
        float crush;
        float steps;
        int32_t hold;
    };
    // clang-format off
    const Case cases[] = {
        {1.0f, 16.0f, 10},                                    // 4 bits, ten further samples
        {0.3f, static_cast<float>(std::exp2(11.7)), 0},      // trunc(0.9) = 0: no hold
        {0.5f, static_cast<float>(std::exp2(9.5)), 2},
        {0.0f, 32768.0f, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        values[paramCrush] = c.crush;
        const EffectSetup s = setup();
        EXPECT_NEAR(s.crushSteps, c.steps, c.steps * 1e-5f) << "crush " << c.crush;
        EXPECT_EQ(s.crushHoldLength, c.hold) << "crush " << c.crush;
    }
}

TEST_F(EffectsFixture, LofiCornerFallsFromEighteenToOnePointFiveKilohertz) {
    struct Case {
        float lofi;
        double cornerHz;
    };
    const Case cases[] = {{0.0f, 18000.0}, {0.5f, 18000.0 / std::sqrt(12.0)}, {1.0f, 1500.0}};
    for (const Case& c : cases) {
        values[paramLofi] = c.lofi;
        const double a = setup().lofiCoefficient;
        const double corner = -std::log(a) * 44100.0 / (2.0 * pi);
        EXPECT_NEAR(corner, c.cornerHz, c.cornerHz * 1e-3) << "lofi " << c.lofi;
    }
}

TEST_F(EffectsFixture, MasterEffectsSwitchOnAboveOneThousandth) {
    struct Case {
        float amount;
        bool on;
    };
    const Case cases[] = {{0.0f, false}, {0.001f, false}, {0.0011f, true}, {1.0f, true}};
    for (const Case& c : cases) {
        values[paramChorus] = values[paramDrive] = values[paramCrush] = values[paramLofi] =
            values[paramWobble] = c.amount;
        const EffectSetup s = setup();
        EXPECT_EQ(s.chorusOn, c.on) << c.amount;
        EXPECT_EQ(s.driveOn, c.on) << c.amount;
        EXPECT_EQ(s.crushOn, c.on) << c.amount;
        EXPECT_EQ(s.lofiOn, c.on) << c.amount;
        EXPECT_EQ(s.wobbleOn, c.on) << c.amount;
    }
}

// The coefficients kept from chunk to chunk follow every change of their inputs: one engine
// walked through drive, crush, lofi and rate changes (back and forth, -0 and NaN among them)
// gives on every step the bits of a fresh engine that sees those values first.
TEST_F(EffectsFixture, KeptCoefficientsFollowEachChangeOfTheirInputs) {
    struct Case {
        float drive, crush, lofi;
        double rate;
    };
    // clang-format off
    const Case cases[] = {
        {0.15f, 0.0f, 0.0f, 44100.0}, {0.15f, 0.0f, 0.0f, 44100.0},  // unchanged
        {0.6f, 0.0f, 0.0f, 44100.0},  {0.6f, 0.5f, 0.0f, 44100.0},   // drive, then crush
        {0.6f, 0.5f, 0.7f, 44100.0},  {0.6f, 0.5f, 0.7f, 96000.0},   // lofi, then the rate alone
        {0.15f, 0.5f, 0.7f, 96000.0}, {0.15f, -0.0f, 0.7f, 96000.0}, // back, and -0
        {0.15f, NAN, NAN, 48000.0},   {0.15f, 1.0f, 1.0f, 48000.0},
    };
    // clang-format on
    for (const Case& c : cases) {
        if (engine->sampleRate != static_cast<float>(c.rate)) setSampleRate(*engine, c.rate);
        engine->samplesPerBeat = 22050.0;
        values[paramDrive] = c.drive;
        values[paramCrush] = c.crush;
        values[paramLofi] = c.lofi;
        const EffectSetup kept = setup();
        auto fresh = std::make_unique<SoundEngine>();
        setSampleRate(*fresh, c.rate);
        fresh->samplesPerBeat = 22050.0;
        const EffectSetup first = setupEffects(*fresh, values, 0.0, true);
        const float keptValues[] = {kept.driveNorm,       kept.crushSteps,          kept.lofiCoefficient,
                                    kept.chorusIncrement, kept.wobbleSlowIncrement, kept.wobbleFastIncrement};
        const float firstValues[] = {first.driveNorm,           first.crushSteps,
                                     first.lofiCoefficient,     first.chorusIncrement,
                                     first.wobbleSlowIncrement, first.wobbleFastIncrement};
        for (size_t k = 0; k < std::size(keptValues); ++k) {
            EXPECT_TRUE(sameBits(keptValues[k], firstValues[k]))
                << "coefficient " << k << " at drive " << c.drive << " crush " << c.crush << " lofi "
                << c.lofi << " rate " << c.rate << ": " << keptValues[k] << " vs " << firstValues[k];
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Echo

TEST_F(EffectsFixture, EchoSettlesOn22050SamplesForAQuarterAt120Bpm) {
    values[paramDelayTime] = 3.0f;
    for (int chunk = 0; chunk < 100; ++chunk) {
        const EffectSetup s = setup();
        float eL = 0.0f, eR = 0.0f;
        for (int i = 0; i < chunkFrames; ++i) echoTick(*engine, s, 0.0f, eL, eR);
    }
    EXPECT_EQ(engine->delaySamples, 22050.0);
}

TEST_F(EffectsFixture, EchoGlidesToTheNewTimeInsteadOfJumping) {
    values[paramDelayTime] = 3.0f;
    setup();
    values[paramDelayTime] = 1.0f;
    const EffectSetup s = setup();
    float eL = 0.0f, eR = 0.0f;
    double previous = engine->delaySamples;
    for (int i = 0; i < 30000; ++i) {
        echoTick(*engine, s, 0.0f, eL, eR);
        ASSERT_LT(engine->delaySamples, previous) << "sample " << i;
        ASSERT_GT(engine->delaySamples, 11025.0) << "sample " << i;
        ASSERT_LT(previous - engine->delaySamples, 6.0) << "a step of the glide at sample " << i;
        previous = engine->delaySamples;
        if (i == 1999) {
            // one time constant: about 63 % of the way
            EXPECT_NEAR(engine->delaySamples, 11025.0 + 11025.0 * std::exp(-1.0), 20.0);
        }
    }
    EXPECT_NEAR(engine->delaySamples, 11025.0, 0.1);
}

TEST_F(EffectsFixture, EchoPingPongsLeftRightLeftThroughTheDampedFeedback) {
    values[paramDelayTime] = 3.0f;
    values[paramDelayFeedback] = 0.8f;
    const EffectSetup s = setup();
    const float fb = s.echoFeedback;
    const int period = 22051;  // the tap sits one sample behind the write slot
    const int total = 3 * period + 200;
    std::vector<float> left(total), right(total);
    for (int i = 0; i < total; ++i) echoTick(*engine, s, i == 0 ? 1.0f : 0.0f, left[i], right[i]);

    auto peakAt = [](const std::vector<float>& x, int from, int to, int& where) {
        float peak = 0.0f;
        for (int i = from; i < to; ++i) {
            if (std::fabs(x[i]) > peak) {
                peak = std::fabs(x[i]);
                where = i;
            }
        }
        return peak;
    };
    int where = -1;
    // first repeat: left only, undamped
    EXPECT_FLOAT_EQ(peakAt(left, 0, 2 * period - 100, where), 1.0f);
    EXPECT_EQ(where, period);
    EXPECT_EQ(peakAt(right, 0, 2 * period - 100, where), 0.0f);
    // second repeat: right only, one feedback pass through the 0.35 low-pass
    EXPECT_NEAR(peakAt(right, 2 * period - 100, 3 * period - 100, where), fb * 0.35f, 1e-6f);
    EXPECT_EQ(where, 2 * period);
    EXPECT_EQ(peakAt(left, period + 100, 3 * period - 100, where), 0.0f);
    // third repeat: back on the left through both low-passes, whose cascade 0.35^2 (n + 1) 0.65^n
    // peaks one sample late
    EXPECT_NEAR(peakAt(left, 3 * period - 100, total, where), fb * fb * 0.35f * 0.35f * 2.0f * 0.65f, 1e-6f);
    EXPECT_EQ(where, 3 * period + 1);
}

TEST_F(EffectsFixture, EchoRepeatsDieAwayAtFullFeedback) {
    values[paramDelayTime] = 0.0f;  // "1/16": many repeats in a short run
    values[paramDelayFeedback] = 1.0f;
    const EffectSetup s = setup();
    float eL = 0.0f, eR = 0.0f;
    float early = 0.0f, late = 0.0f;
    for (int i = 0; i < 44100 * 20; ++i) {
        echoTick(*engine, s, i < 2000 ? 1.0f : 0.0f, eL, eR);
        const float level = std::fabs(eL) + std::fabs(eR);
        if (i < 44100) early = std::fmax(early, level);
        if (i >= 44100 * 19) late = std::fmax(late, level);
    }
    EXPECT_GT(early, 0.5f);
    EXPECT_LT(late, early * 1e-3f);
}

// ---------------------------------------------------------------------------------------------
// Reverb

TEST_F(EffectsFixture, ReverbLinesScaleWithTheRate) {
    struct Case {
        double rate;
        int32_t combs[2][4];
        int32_t allpasses[2][2];
    };
    const Case cases[] = {
        {44100.0, {{1116, 1188, 1277, 1356}, {1139, 1211, 1300, 1379}}, {{556, 441}, {579, 464}}},
        {22050.0, {{558, 594, 638, 678}, {569, 605, 650, 689}}, {{278, 220}, {289, 232}}},
        {100.0, {{8, 8, 8, 8}, {8, 8, 8, 8}}, {{8, 8}, {8, 8}}},  // very low rates: 8 samples
    };
    for (const Case& c : cases) {
        setSampleRate(*engine, c.rate);
        for (int ch = 0; ch < 2; ++ch) {
            for (int k = 0; k < reverbCombCount; ++k) {
                EXPECT_EQ(engine->reverb.channels[ch].combs[k].line.size(),
                          static_cast<size_t>(c.combs[ch][k]))
                    << c.rate << " Hz channel " << ch << " comb " << k;
            }
            for (int k = 0; k < reverbAllpassCount; ++k) {
                EXPECT_EQ(engine->reverb.channels[ch].allpasses[k].line.size(),
                          static_cast<size_t>(c.allpasses[ch][k]))
                    << c.rate << " Hz channel " << ch << " all-pass " << k;
            }
        }
    }
}

TEST_F(EffectsFixture, ReverbSizingClearsTheTankWithoutReallocating) {
    const EffectSetup s = setup();
    float rL = 0.0f, rR = 0.0f;
    for (int i = 0; i < 5000; ++i) reverbTick(*engine, s, 0.7f, -0.4f, rL, rR);
    const float* before = engine->reverb.channels[1].combs[3].line.data();

    sizeReverb(*engine);
    EXPECT_EQ(engine->reverb.channels[1].combs[3].line.data(), before);
    for (const ReverbChannel& channel : engine->reverb.channels) {
        for (const ReverbComb& comb : channel.combs) {
            EXPECT_EQ(comb.index, 0);
            EXPECT_EQ(comb.damping, 0.0f);
            for (float v : comb.line) ASSERT_EQ(v, 0.0f);
        }
        for (const ReverbAllpass& allpass : channel.allpasses) {
            EXPECT_EQ(allpass.index, 0);
            for (float v : allpass.line) ASSERT_EQ(v, 0.0f);
        }
    }
    for (int i = 0; i < 3000; ++i) {
        reverbTick(*engine, s, 0.0f, 0.0f, rL, rR);
        ASSERT_EQ(rL, 0.0f);
        ASSERT_EQ(rR, 0.0f);
    }
}

TEST_F(EffectsFixture, ReverbImpulseArrivesPerCombAndRecirculatesThroughTheDamping) {
    values[paramReverbSize] = 0.5f;
    const EffectSetup s = setup();
    const float g = s.reverbFeedback;
    std::vector<float> left(2300), right(2300);
    for (size_t i = 0; i < left.size(); ++i) {
        const float in = i == 0 ? 1.0f : 0.0f;
        reverbTick(*engine, s, in, in, left[i], right[i]);
    }
    // Until the first all-pass echo (1116 + 441) only the combs' first passes arrive, each at
    // full level (the two all-passes each invert the direct path).
    for (size_t i = 0; i < 1557; ++i) {
        const bool arrival = i == 1116 || i == 1188 || i == 1277 || i == 1356;
        EXPECT_EQ(left[i], arrival ? 1.0f : 0.0f) << "left sample " << i;
    }
    for (int i : {1139, 1211, 1300, 1379}) EXPECT_EQ(right[i], 1.0f) << "right sample " << i;
    // The first comb's second pass is the impulse through feedback and the one-pole damping
    // (0.7, then 0.7 * 0.3, ...); no other path lands on these samples.
    EXPECT_NEAR(left[2232], g * 0.7f, 1e-6f);
    EXPECT_NEAR(left[2233], g * 0.21f, 1e-6f);
    EXPECT_NEAR(left[2234], g * 0.063f, 1e-6f);
}

// Energy of the reverb's answer to a one-sample impulse, per half second, over six seconds.
std::vector<double> reverbTailEnergy(SoundEngine& engine, const EffectSetup& s, bool& stereo) {
    std::vector<double> energy(12, 0.0);
    stereo = false;
    float rL = 0.0f, rR = 0.0f;
    for (int i = 0; i < 44100 * 6; ++i) {
        const float in = i == 0 ? 1.0f : 0.0f;
        reverbTick(engine, s, in, in, rL, rR);
        EXPECT_TRUE(std::isfinite(rL) && std::isfinite(rR));
        energy[i / 22050] += static_cast<double>(rL) * rL + static_cast<double>(rR) * rR;
        if (rL != rR) stereo = true;
    }
    return energy;
}

// The echo and the reverb after a burst: fed +0 afterwards, each comes to exact silence and is
// quiet again within the time its feedback needs to fall far below hearing, and a second burst
// then comes out as the same samples a fresh effect gives it, whatever rang before.
TEST_F(EffectsFixture, EchoAndReverbTailsEndInSilenceAndLeaveNothingBehind) {
    struct Case {
        const char* name;
        bool echo;
        float feedback;  // "delayfeedback" or "reverbsize"
        int32_t maxSeconds;
    };
    const Case cases[] = {{"echo", true, 0.45f, 20},
                          {"echo, long repeats", true, 0.9f, 200},
                          {"reverb", false, 0.6f, 20},
                          {"reverb, large room", false, 1.0f, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        values[c.echo ? paramDelayFeedback : paramReverbSize] = c.feedback;
        auto run = [&](SoundEngine& e, uint32_t seed, int32_t chunks, std::vector<float>* out) {
            const EffectSetup s = setupEffects(e, values, 0.0, true);
            uint32_t noise = seed;
            for (int32_t k = 0; k < chunks; ++k) {
                float inL[32], inR[32], oL[32], oR[32];
                for (int i = 0; i < 32; ++i) {
                    inL[i] = k < 40 && seed != 0 ? 0.4f * noiseStep(noise) : 0.0f;
                    inR[i] = k < 40 && seed != 0 ? -0.3f * noiseStep(noise) : 0.0f;
                }
                if (c.echo) {
                    echoChunk(e, s, inL, oL, oR, 32);
                } else {
                    reverbChunk(e, s, inL, inR, oL, oR, 32);
                }
                if (out != nullptr) {
                    out->insert(out->end(), oL, oL + 32);
                    out->insert(out->end(), oR, oR + 32);
                }
            }
        };
        auto quiet = [&](const SoundEngine& e) { return c.echo ? e.echoQuiet : e.reverbQuiet; };
        auto fresh = std::make_unique<SoundEngine>();
        setSampleRate(*fresh, 44100.0);
        fresh->samplesPerBeat = 22050.0;
        std::vector<float> reference;
        run(*fresh, 0xBEEF0001u, 400, &reference);

        sizeReverb(*engine);
        run(*engine, 0x0DDBA11u, 100, nullptr);
        ASSERT_FALSE(quiet(*engine));
        std::vector<float> tail;
        const int32_t second = 44100 / 32;
        int32_t seconds = 0;
        for (; seconds < c.maxSeconds && !quiet(*engine); ++seconds) run(*engine, 0, second, &tail);
        EXPECT_TRUE(quiet(*engine)) << "still ringing after " << seconds << " s";
        tail.clear();
        run(*engine, 0, second, &tail);
        EXPECT_TRUE(allPositiveZero(tail.data(), static_cast<int>(tail.size())));
        std::vector<float> again;
        run(*engine, 0xBEEF0001u, 400, &again);
        EXPECT_TRUE(again == reference);
    }
}

// A quiet reverb keeps its line positions while it is fed +0: an empty tank sounds the same from
// any positions. One woken with every line at another slot gives the bits of one woken at 0,
// also after a silent stretch.
TEST_F(EffectsFixture, AQuietReverbSoundsTheSameWhereverItsLinesStand) {
    auto shifted = std::make_unique<SoundEngine>();
    setSampleRate(*shifted, 44100.0);
    shifted->samplesPerBeat = 22050.0;
    int32_t slot = 7;
    for (ReverbChannel& channel : shifted->reverb.channels) {
        for (ReverbComb& comb : channel.combs)
            comb.index = (slot += 389) % static_cast<int32_t>(comb.line.size());
        for (ReverbAllpass& allpass : channel.allpasses) {
            allpass.index = (slot += 97) % static_cast<int32_t>(allpass.line.size());
        }
    }
    uint32_t noise = 0x600dcafeu;
    for (int c = 0; c < 400; ++c) {
        const EffectSetup a = setup();
        const EffectSetup b = setupEffects(*shifted, values, 0.0, true);
        float inL[32], inR[32], outA[2][32], outB[2][32];
        for (int i = 0; i < 32; ++i) {
            const bool silent = c < 20 || (c >= 150 && c < 160);
            inL[i] = silent ? 0.0f : 0.3f * noiseStep(noise);
            inR[i] = silent ? 0.0f : -0.2f * noiseStep(noise);
        }
        reverbChunk(*engine, a, inL, inR, outA[0], outA[1], 32);
        reverbChunk(*shifted, b, inL, inR, outB[0], outB[1], 32);
        for (int i = 0; i < 32; ++i) {
            ASSERT_TRUE(sameBits(outA[0][i], outB[0][i]) && sameBits(outA[1][i], outB[1][i]))
                << "chunk " << c;
        }
    }
}

TEST_F(EffectsFixture, ReverbTailDecaysAndLastsLongerAtLargerSize) {
    double lastHalfSecond[2] = {};
    const float sizes[2] = {0.2f, 1.0f};
    for (int k = 0; k < 2; ++k) {
        sizeReverb(*engine);
        values[paramReverbSize] = sizes[k];
        bool stereo = false;
        const std::vector<double> energy = reverbTailEnergy(*engine, setup(), stereo);
        EXPECT_TRUE(stereo) << "the channels' different lengths decorrelate them";
        EXPECT_GT(energy[0], 0.0);
        // each half second quieter than the one before, until the tail has come to exact silence
        for (size_t j = 1; j < energy.size(); ++j) {
            EXPECT_TRUE(energy[j] < energy[j - 1] || (energy[j] == 0.0 && energy[j - 1] == 0.0))
                << "size " << sizes[k] << " window " << j << ": " << energy[j] << " after " << energy[j - 1];
        }
        lastHalfSecond[k] = energy.back() / energy[0];
    }
    EXPECT_LT(lastHalfSecond[0], 1e-6);
    EXPECT_GT(lastHalfSecond[1], lastHalfSecond[0] * 100.0);
}

// ---------------------------------------------------------------------------------------------
// Chorus and wobble: a slow ramp through the line turns the output into a delay read-out.

constexpr float rampSlope = 1.0e-4f;  // per sample

TEST_F(EffectsFixture, ChorusDelaySweepsSevenToFifteenMillisecondsInQuadrature) {
    for (float amount : {1.0f, 0.5f}) {
        setSampleRate(*engine, 44100.0);
        engine->chorusPhase = 0.0f;
        values[paramChorus] = amount;
        const EffectSetup s = setup();
        const int total = 44100 * 3;  // a full 0.35 Hz cycle
        double minL = 1e9, maxL = 0.0, rightAtLeftMax = 0.0;
        for (int i = 0; i < total; ++i) {
            const float x = rampSlope * static_cast<float>(i);
            float l = x, r = x;
            chorusTick(*engine, s, l, r);
            if (i < 1000) continue;  // the line is still filling
            const double wet = 0.5 * amount;
            const double delayL = (static_cast<double>(x) - l) / (wet * rampSlope);
            const double delayR = (static_cast<double>(x) - r) / (wet * rampSlope);
            minL = std::fmin(minL, delayL);
            if (delayL > maxL) {
                maxL = delayL;
                rightAtLeftMax = delayR;
            }
        }
        EXPECT_NEAR(minL, 0.007 * 44100.0, 2.0) << amount;
        EXPECT_NEAR(maxL, 0.015 * 44100.0, 2.0) << amount;
        EXPECT_NEAR(rightAtLeftMax, 0.011 * 44100.0, 0.001 * 44100.0) << amount;
    }
}

TEST_F(EffectsFixture, WobbleDelayStaysWithinItsRange) {
    struct Case {
        float amount;
        double shortestMs;  // around the output lead, which puts the unmodulated read on the grid
        double longestMs;
    };
    // swept by 3.5 ms (slow) and 0.6 ms (fast) at full amount, either way of the grid
    const Case cases[] = {{1.0f, -4.1, 4.1}, {0.5f, -2.05, 2.05}, {0.01f, -0.041, 0.041}};
    for (const Case& c : cases) {
        setSampleRate(*engine, 44100.0);
        values[paramWobble] = c.amount;
        const EffectSetup s = setup();
        double shortest = 1e9, longest = 0.0;
        // a ramp kept below the limiter's ceiling, which the lines then pass unchanged
        constexpr float slope = 4.0e-8f;
        for (int i = 0; i < 44100 * 20; ++i) {
            const float x = slope * static_cast<float>(i);
            float l = x, r = x;
            wobbleTick(*engine, s, l, r);
            ASSERT_EQ(l, r);
            if (i < 1000) continue;
            const double delayMs = (static_cast<double>(x) - l) / slope / 44.1 - engine->outputLead / 44.1;
            shortest = std::fmin(shortest, delayMs);
            longest = std::fmax(longest, delayMs);
        }
        const double sweep = c.longestMs - c.shortestMs;
        EXPECT_GE(shortest, c.shortestMs - 0.05) << c.amount;
        EXPECT_LE(longest, c.longestMs + 0.05) << c.amount;
        EXPECT_LT(shortest, c.shortestMs + 0.1 * sweep) << c.amount;
        EXPECT_GT(longest, c.longestMs - 0.1 * sweep) << c.amount;
    }
}

TEST_F(EffectsFixture, ModulatedDelaysKeepTheirPhasesInOneCycle) {
    values[paramChorus] = 1.0f;
    values[paramWobble] = 1.0f;
    const EffectSetup s = setup();
    for (int i = 0; i < 44100 * 4; ++i) {
        float l = 0.0f, r = 0.0f;
        chorusTick(*engine, s, l, r);
        wobbleTick(*engine, s, l, r);
        ASSERT_GE(engine->chorusPhase, 0.0f);
        ASSERT_LT(engine->chorusPhase, 1.0f);
        ASSERT_GE(engine->wobblePhase[0], 0.0f);
        ASSERT_LT(engine->wobblePhase[0], 1.0f);
        ASSERT_GE(engine->wobblePhase[1], 0.0f);
        ASSERT_LT(engine->wobblePhase[1], 1.0f);
    }
    // four seconds at 0.35 Hz and 4.7 Hz
    EXPECT_NEAR(engine->chorusPhase, 0.4f, 5e-3f);
    EXPECT_NEAR(engine->wobblePhase[1], 0.8f, 2e-2f);
}

// ---------------------------------------------------------------------------------------------
// Drive, crush, lofi

TEST_F(EffectsFixture, DriveSaturatesOddSymmetricallyBelowItsCompensatedCeiling) {
    for (float amount : {0.15f, 0.5f, 1.0f}) {
        values[paramDrive] = amount;
        const EffectSetup s = setup();
        const float ceiling = 1.0f / std::sqrt(1.0f + 3.0f * amount);
        float previous = -2.0f;
        for (int i = -200; i <= 200; ++i) {
            const float x = 0.01f * static_cast<float>(i);
            float l = x, r = -x;
            driveTick(s, l, r);
            EXPECT_EQ(l, -r) << amount << " at " << x;
            EXPECT_LE(std::fabs(l), ceiling + 1e-6f) << amount << " at " << x;
            EXPECT_GE(l, previous) << amount << " at " << x;
            previous = l;
        }
        // small signals pass with the gain k / sqrt(k) = sqrt(k)
        float l = 1e-4f, r = 0.0f;
        driveTick(s, l, r);
        EXPECT_NEAR(l / 1e-4f, std::sqrt(1.0f + 3.0f * amount), 1e-3f) << amount;
    }
}

// A lopsided wave (short high peaks, long shallow lows) averages 0; quantising it must not move
// its average, whichever side it spends more time on.
TEST_F(EffectsFixture, CrushAddsNoOffsetToALopsidedWave) {
    for (float crush : {1.0f, 0.8f, 0.5f}) {
        SCOPED_TRACE(crush);
        values[paramCrush] = crush;
        const EffectSetup s = setup();
        engine->crushCounter = 0;
        double sumIn = 0.0;
        double sumOut = 0.0;
        constexpr int period = 210;
        constexpr int length = period * 400;
        for (int i = 0; i < length; ++i) {
            const float amplitude = 0.2f + 0.7f * static_cast<float>(i) / length;
            const float x = amplitude * (i % period < period / 5 ? 0.8f : -0.2f);
            float l = x, r = x;
            crushTick(*engine, s, l, r);
            sumIn += x;
            sumOut += l;
        }
        EXPECT_NEAR(sumOut / length, sumIn / length, 0.05 / s.crushSteps);
    }
}

TEST_F(EffectsFixture, CrushHoldsEachQuantisedValueForItsHoldLength) {
    struct Case {
        float crush;
        int32_t hold;  // further samples each value is held
    };
    const Case cases[] = {{1.0f, 10}, {0.5f, 2}, {0.3f, 0}};
    for (const Case& c : cases) {
        values[paramCrush] = c.crush;
        const EffectSetup s = setup();
        engine->crushCounter = 0;
        engine->crushHold[0] = engine->crushHold[1] = 0.0f;
        const float steps = s.crushSteps;
        std::vector<float> out, sampled;
        for (int i = 0; i < 400; ++i) {
            const float x = 0.9f * std::sin(0.02f * static_cast<float>(i));
            float l = x, r = -x;
            crushTick(*engine, s, l, r);
            EXPECT_EQ(r, -l) << "both channels sample together";
            // every output is a whole number of steps, rounded from some input
            EXPECT_NEAR(l * steps, std::round(l * steps), 1e-3f);
            out.push_back(l);
            sampled.push_back(x);
        }
        // after the first hold runs out the output changes only every hold + 1 samples, and
        // each new value is the input of the sample where it was taken, rounded to a step
        for (size_t i = static_cast<size_t>(c.hold); i < out.size(); i += static_cast<size_t>(c.hold) + 1) {
            EXPECT_EQ(out[i], std::floor(sampled[i] * steps + 0.5f) / steps) << c.crush << " sample " << i;
            for (int k = 1; k <= c.hold && i + k < out.size(); ++k) {
                EXPECT_EQ(out[i + k], out[i]) << c.crush << " sample " << i + k;
            }
        }
        if (c.hold == 0) {
            for (size_t i = 0; i < out.size(); ++i) EXPECT_LE(std::fabs(out[i] - sampled[i]), 0.5f / steps);
        }
    }
}

// Steady-state gain of the lofi filter for a sine of the given frequency.
float lofiGain(SoundEngine& engine, const EffectSetup& s, double hz) {
    engine.lofiState[0] = engine.lofiState[1] = 0.0f;
    float peak = 0.0f;
    for (int i = 0; i < 44100; ++i) {
        float l = static_cast<float>(std::sin(2.0 * pi * hz * i / 44100.0)), r = l;
        lofiTick(engine, s, l, r);
        if (i > 22050) peak = std::fmax(peak, std::fabs(l));
    }
    return peak;
}

TEST_F(EffectsFixture, LofiIsAOnePoleLowPassAtItsCorner) {
    values[paramLofi] = 1.0f;  // 1.5 kHz
    const EffectSetup full = setup();
    EXPECT_GT(lofiGain(*engine, full, 100.0), 0.99f);
    EXPECT_NEAR(lofiGain(*engine, full, 1500.0), 0.707f, 0.04f);
    EXPECT_LT(lofiGain(*engine, full, 12000.0), 0.2f);

    values[paramLofi] = 0.0f;  // still an 18 kHz low-pass
    const EffectSetup open = setup();
    EXPECT_GT(lofiGain(*engine, open, 1500.0), 0.98f);
    EXPECT_LT(lofiGain(*engine, open, 20000.0), 0.9f);
}

// With denormals flushed, as every shell runs the engine, the lofi's state decays on a silent
// input until its steps flush to 0; it then comes out as +0, not stuck just above the smallest
// float, so the output falls silent. Every amount, from a decaying tone of either sign.
TEST_F(EffectsFixture, LofiTailOnSilenceEndsAtPositiveZeroWithDenormalsFlushed) {
    for (float amount : {0.002f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        for (float sign : {1.0f, -1.0f}) {
            SCOPED_TRACE(testing::Message() << "lofi " << amount << " sign " << sign);
            values[paramLofi] = amount;
            const EffectSetup s = setup();
            engine->lofiState[0] = engine->lofiState[1] = 0.0f;
            FlushToZeroScope flushToZero;
            float l[32];
            float r[32];
            for (int c = 0; c < 40; ++c) {
                for (int i = 0; i < 32; ++i) l[i] = r[i] = c < 10 ? sign * 0.3f : 0.0f;
                lofiChunk(*engine, s, l, r, 32);
            }
            EXPECT_TRUE(allPositiveZero(l, 32) && allPositiveZero(r, 32));
            EXPECT_TRUE(sameBits(engine->lofiState[0], 0.0f) && sameBits(engine->lofiState[1], 0.0f));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Whole chain

// Runs every effect at the mixer's places for `frames` samples of the given input.
template <typename Input>
void runChain(SoundEngine& engine, const float* values, int frames, Input input, float& peak, bool& finite,
              bool& silent) {
    peak = 0.0f;
    finite = true;
    silent = true;
    for (int offset = 0; offset < frames; offset += chunkFrames) {
        const EffectSetup s = setupEffects(engine, values, offset / 22050.0, true);
        for (int i = 0; i < chunkFrames; ++i) {
            const float x = input(offset + i);
            float eL, eR, rL, rR;
            echoTick(engine, s, x, eL, eR);
            reverbTick(engine, s, 0.12f * x, -0.12f * x, rL, rR);
            float l = s.pump * x + s.delayMix * 1.2f * eL + 1.4f * s.reverbMix * rL;
            float r = -s.pump * x + s.delayMix * 1.2f * eR + 1.4f * s.reverbMix * rR;
            if (s.chorusOn) chorusTick(engine, s, l, r);
            if (s.driveOn) driveTick(s, l, r);
            if (s.crushOn) crushTick(engine, s, l, r);
            if (s.lofiOn) lofiTick(engine, s, l, r);
            if (s.wobbleOn) wobbleTick(engine, s, l, r);
            finite = finite && std::isfinite(l) && std::isfinite(r) && std::isfinite(eL) &&
                     std::isfinite(eR) && std::isfinite(rL) && std::isfinite(rR);
            silent = silent && l == 0.0f && r == 0.0f;
            peak = std::fmax(peak, std::fmax(std::fabs(l), std::fabs(r)));
        }
    }
}

TEST_F(EffectsFixture, ChainStaysSilentOnSilenceAndFiniteAtFullScale) {
    for (int i = paramDelayMix; i <= paramLofi; ++i) values[i] = 1.0f;
    values[paramDelayTime] = 0.0f;
    float peak = 0.0f;
    bool finite = false, silent = false;

    runChain(
        *engine, values, 44100 * 2, [](int) { return 0.0f; }, peak, finite, silent);
    EXPECT_TRUE(finite);
    EXPECT_TRUE(silent) << "silence in gives exactly zero out";

    // full-scale square wave, then its tail
    runChain(
        *engine, values, 44100 * 10, [](int i) { return (i / 50) % 2 ? 1.0f : -1.0f; }, peak, finite, silent);
    EXPECT_TRUE(finite);
    EXPECT_FALSE(silent);
    // full drive caps the chain at 1/sqrt(4); crush, lofi and wobble never expand it
    EXPECT_LE(peak, 0.5f + 1e-6f);
    runChain(
        *engine, values, 44100 * 10, [](int) { return 0.0f; }, peak, finite, silent);
    EXPECT_TRUE(finite);
}

TEST(EffectsUnsized, LinesNotYetSizedGiveSilentSendsAndPassTheSignalThrough) {
    auto engine = std::make_unique<SoundEngine>();  // no setSampleRate: every line is empty
    float values[engineValueCount] = {};
    for (int i = paramDelayMix; i <= paramLofi; ++i) values[i] = 1.0f;
    const EffectSetup s = setupEffects(*engine, values, 0.0, true);
    EXPECT_LT(engine->delaySamples, 0.0) << "the echo delay waits for sized lines";
    for (int i = 0; i < 100; ++i) {
        float eL = 1.0f, eR = 1.0f, rL = 1.0f, rR = 1.0f;
        echoTick(*engine, s, 0.5f, eL, eR);
        reverbTick(*engine, s, 0.5f, 0.5f, rL, rR);
        EXPECT_EQ(eL, 0.0f);
        EXPECT_EQ(eR, 0.0f);
        EXPECT_EQ(rL, 0.0f);
        EXPECT_EQ(rR, 0.0f);
        float l = 0.25f, r = -0.25f;
        chorusTick(*engine, s, l, r);
        wobbleTick(*engine, s, l, r);
        EXPECT_EQ(l, 0.25f);
        EXPECT_EQ(r, -0.25f);
    }
}

// ---------------------------------------------------------------------------------------------
// Chunk-wise effects against the sample-by-sample ticks

// Every state an effect keeps between samples, bit for bit.
void expectSameEffectState(const SoundEngine& a, const SoundEngine& b, const char* where) {
    EXPECT_EQ(a.delayWrite, b.delayWrite) << where;
    EXPECT_EQ(a.delaySamples, b.delaySamples) << where;
    EXPECT_EQ(a.chorusWrite, b.chorusWrite) << where;
    EXPECT_EQ(a.wobbleWrite, b.wobbleWrite) << where;
    EXPECT_EQ(a.crushCounter, b.crushCounter) << where;
    const float statesA[] = {a.delayTone[0],   a.delayTone[1],   a.chorusPhase,
                             a.wobblePhase[0], a.wobblePhase[1], a.crushHold[0],
                             a.crushHold[1],   a.lofiState[0],   a.lofiState[1]};
    const float statesB[] = {b.delayTone[0],   b.delayTone[1],   b.chorusPhase,
                             b.wobblePhase[0], b.wobblePhase[1], b.crushHold[0],
                             b.crushHold[1],   b.lofiState[0],   b.lofiState[1]};
    for (size_t k = 0; k < std::size(statesA); ++k)
        EXPECT_TRUE(sameBits(statesA[k], statesB[k])) << where << " state " << k;
    // A reverb line is the same state when it holds the same samples from its position on (a quiet
    // reverb keeps its positions, so two may stand at different slots of equal contents).
    const auto sameFromPosition = [](const std::vector<float>& x, int32_t i, const std::vector<float>& y,
                                     int32_t j) {
        if (x.size() != y.size()) return false;
        for (size_t k = 0; k < x.size(); ++k) {
            if (!sameBits(x[(static_cast<size_t>(i) + k) % x.size()],
                          y[(static_cast<size_t>(j) + k) % y.size()])) {
                return false;
            }
        }
        return true;
    };
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < reverbCombCount; ++k) {
            const ReverbComb& ca = a.reverb.channels[c].combs[k];
            const ReverbComb& cb = b.reverb.channels[c].combs[k];
            EXPECT_TRUE(sameFromPosition(ca.line, ca.index, cb.line, cb.index)) << where << " comb " << k;
            EXPECT_TRUE(sameBits(ca.damping, cb.damping)) << where;
        }
        for (int k = 0; k < reverbAllpassCount; ++k) {
            const ReverbAllpass& pa = a.reverb.channels[c].allpasses[k];
            const ReverbAllpass& pb = b.reverb.channels[c].allpasses[k];
            EXPECT_TRUE(sameFromPosition(pa.line, pa.index, pb.line, pb.index)) << where << " all-pass " << k;
        }
    }
}

// A settled echo on a delay with a fraction steps its tap along the line instead of working out
// each read position: chunks of it give the bits of one-sample calls, also where the read
// position crosses a power of two (its spacing changes there), before the line's start and far
// into a run, up to where whole samples no longer split off exactly.
TEST(EffectsChunks, SettledEchoGivesTheBitsOfSampleBySampleTicksAtEveryPosition) {
    const double delays[] = {5512.5, 16537.5, 12345.678, 7350.000000001};
    for (double delay : delays) {
        const uint64_t whole = static_cast<uint64_t>(delay);
        const uint64_t starts[] = {0,
                                   whole + (1ull << 14) - 40,
                                   whole + (1ull << 20) - 40,
                                   whole + (1ull << 40) - 40,
                                   whole + (1ull << 51) - 40,
                                   whole + (1ull << 52) - 40};
        for (uint64_t start : starts) {
            for (int piece : {32, 33, 100}) {
                auto ticked = std::make_unique<SoundEngine>();
                auto chunked = std::make_unique<SoundEngine>();
                float values[engineValueCount] = {};
                values[paramDelayTime] = 3.0f;  // "1/4": one beat
                values[paramDelayFeedback] = 0.6f;
                values[paramDelayMix] = 0.5f;
                for (SoundEngine* e : {ticked.get(), chunked.get()}) {
                    setSampleRate(*e, 44100.0);
                    e->samplesPerBeat = delay;
                    e->delaySamples = delay;  // settled on the target
                    e->delayWrite = start;
                    uint32_t fill = 0x9abcdefu;  // every slot different, so a tap one off shows
                    for (auto& line : e->delayLine) {
                        for (float& x : line) x = noiseStep(fill);
                    }
                    e->echoQuiet = false;
                }
                const EffectSetup st = setupEffects(*ticked, values, 0.0, true);
                const EffectSetup sc = setupEffects(*chunked, values, 0.0, true);
                uint32_t noise = 0x1357bdfu;
                for (int at = 0; at < 3000; at += piece) {
                    float in[100];
                    float eL[100], eR[100];
                    for (int i = 0; i < piece; ++i) in[i] = noiseStep(noise);
                    echoChunk(*chunked, sc, in, eL, eR, piece);
                    for (int i = 0; i < piece; ++i) {
                        float tL, tR;
                        echoTick(*ticked, st, in[i], tL, tR);
                        ASSERT_TRUE(sameBits(eL[i], tL) && sameBits(eR[i], tR))
                            << "delay " << delay << " from slot " << start << " in pieces of " << piece
                            << ", sample " << at + i << ": " << eL[i] << " " << eR[i] << " vs " << tL << " "
                            << tR;
                    }
                }
            }
        }
    }
}

TEST(EffectsChunks, ChunkFunctionsGiveTheBitsOfSampleBySampleTicks) {
    // Pieces of one sample up to more than a chunk, at 8 kHz (reverb lines shorter than a chunk
    // wrap inside every piece) and 44.1 kHz; the echo starts settled, then glides to a new time.
    // The input starts silent (+0), so the quiet echo first only moves its position and the delay
    // glides without signal (the quiet reverb stays where it is), then both take signal.
    const int pieces[] = {1, 4, 7, 32, 33, 100};
    for (double rate : {8000.0, 44100.0}) {
        for (int piece : pieces) {
            const std::string where = std::to_string(int(rate)) + " Hz, pieces of " + std::to_string(piece);
            auto ticked = std::make_unique<SoundEngine>();
            auto chunked = std::make_unique<SoundEngine>();
            float values[engineValueCount] = {};
            for (int v = paramDelayMix; v <= paramLofi; ++v) values[v] = 0.7f;
            values[paramDelayTime] = 3.0f;
            values[paramCrush] = 0.6f;  // each value held for three further samples
            for (SoundEngine* e : {ticked.get(), chunked.get()}) {
                setSampleRate(*e, rate);
                e->samplesPerBeat = rate / 2.0;
                e->delaySamples = rate / 2.0;  // settled on "1/4" at 120 BPM
            }
            float saw = 0.0f;
            uint32_t noise = 0x2468aceu;
            float inL[100], inR[100], outL[100], outR[100];
            for (int at = 0; at < 3000; at += piece) {
                if (at >= 300) values[paramDelayTime] = 2.0f;   // "1/8 Dot": a glide while silent
                if (at >= 1500) values[paramDelayTime] = 1.0f;  // "1/8": the delay glides
                const EffectSetup st = setupEffects(*ticked, values, at / (rate / 2.0), true);
                const EffectSetup sc = setupEffects(*chunked, values, at / (rate / 2.0), true);
                for (int i = 0; i < piece; ++i) {
                    saw = saw >= 0.99f ? 0.0f : saw + 0.01f;
                    inL[i] = saw - 0.5f + 0.2f * noiseStep(noise);
                    inR[i] = 0.5f - saw;
                    if (at + i < 900) inL[i] = inR[i] = 0.0f;
                }
                // sample by sample, in the mixer's order
                for (int i = 0; i < piece; ++i) {
                    float eL, eR, rL, rR;
                    echoTick(*ticked, st, inL[i], eL, eR);
                    reverbTick(*ticked, st, inL[i], inR[i], rL, rR);
                    float l = inL[i] + eL + rL;
                    float r = inR[i] + eR + rR;
                    chorusTick(*ticked, st, l, r);
                    driveTick(st, l, r);
                    crushTick(*ticked, st, l, r);
                    lofiTick(*ticked, st, l, r);
                    wobbleTick(*ticked, st, l, r);
                    outL[i] = l;
                    outR[i] = r;
                }
                // effect by effect over the piece
                float eL[100], eR[100], rL[100], rR[100], l[100], r[100];
                echoChunk(*chunked, sc, inL, eL, eR, piece);
                reverbChunk(*chunked, sc, inL, inR, rL, rR, piece);
                for (int i = 0; i < piece; ++i) {
                    l[i] = inL[i] + eL[i] + rL[i];
                    r[i] = inR[i] + eR[i] + rR[i];
                }
                chorusChunk(*chunked, sc, l, r, piece);
                driveChunk(sc, l, r, piece);
                crushChunk(*chunked, sc, l, r, piece);
                lofiChunk(*chunked, sc, l, r, piece);
                wobbleChunk(*chunked, sc, l, r, piece);
                for (int i = 0; i < piece; ++i) {
                    ASSERT_TRUE(sameBits(outL[i], l[i]) && sameBits(outR[i], r[i]))
                        << where << ", sample " << at + i << ": " << outL[i] << " " << l[i];
                }
            }
            expectSameEffectState(*ticked, *chunked, where.c_str());
        }
    }
}

}  // namespace
}  // namespace mpc
