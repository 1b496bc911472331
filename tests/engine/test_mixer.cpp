// The mixer: routing of voices to part buses, meters, scope, pump, sends, the master effect gate
// and the output limiter.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/dsp.h"
#include "engine/mixer.h"
#include "engine/playback.h"
#include "engine_rig.h"

namespace mpc {
namespace {

// An engine with a song loaded and the snapshot taken, mixing chunks directly.
struct MixRig {
    std::unique_ptr<SoundEngine> engine = test::makeEngine(44100.0);
    std::unique_ptr<Song> song = test::emptySong();
    test::Values values;
    std::vector<float> left;
    std::vector<float> right;

    explicit MixRig(const test::Values& v = test::dryValues()) : values(v) {
        engine->song.store(song.get());
        snapshot();
    }
    void snapshot() { takeSnapshot(*engine, song.get(), values.data()); }
    void chord() { playEvent(*engine, *song, 1, test::noteEvent(eventWholeChord, 0, 96, 0, 100), 0, 0, 0); }
    void kick() { playEvent(*engine, *song, 4, test::drumHit(0, drumKick, 120), 0, 0, 0); }
    // Mixes chunks of n frames starting at beat position beats; appends the output.
    void mix(int32_t chunks, int32_t n = chunkFrames, double beats = 0.0, bool withSong = true) {
        for (int32_t c = 0; c < chunks; ++c) {
            const size_t at = left.size();
            left.resize(at + n);
            right.resize(at + n);
            mixChunk(*engine, withSong ? song.get() : nullptr, left.data() + at, right.data() + at, n,
                     values.data(), beats + c * n / engine->samplesPerBeat);
        }
    }
    double busEnergy(int32_t part) const {
        double sum = 0.0;
        for (int32_t i = 0; i < chunkFrames; ++i) {
            sum += double(engine->bus[part][0][i]) * engine->bus[part][0][i] +
                   double(engine->bus[part][1][i]) * engine->bus[part][1][i];
        }
        return sum;
    }
};

TEST(Mixer, SilenceInGivesExactlyZeroOutWhateverTheEffects) {
    const test::Values sets[] = {test::dryValues(), test::defaultValues(), test::wetValues()};
    for (const test::Values& values : sets) {
        for (bool withSong : {true, false}) {
            MixRig rig(values);
            rig.engine->sounding = true;
            rig.mix(400, chunkFrames, 0.0, withSong);
            for (size_t i = 0; i < rig.left.size(); ++i) {
                ASSERT_EQ(rig.left[i], 0.0f) << i;
                ASSERT_EQ(rig.right[i], 0.0f) << i;
            }
            for (float x : rig.engine->scope) EXPECT_EQ(x, 0.0f);
        }
    }
}

TEST(Mixer, VoicesOfTheUsedSlotsOnlyReachTheirPartBus) {
    struct Case {
        int32_t slot;
        bool rendered;
    };
    const Case cases[] = {{0, true},  {1, true},  {2, false},  {5, false},  {6, true},
                          {11, true}, {12, true}, {13, true},  {14, false}, {17, false},
                          {18, true}, {20, true}, {21, false}, {23, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        MixRig rig;
        SynthVoice& voice = rig.engine->voices[c.slot];
        startNote(voice, voice.patch, 60, 10000, false, 261.63f, 1.0f, 44100.0f, 0.0f, 0.0f);
        rig.mix(2);
        const int32_t part = c.slot / voicesPerPart;
        for (int32_t p = 0; p < trackCount; ++p) {
            EXPECT_EQ(rig.busEnergy(p) > 0.0, c.rendered && p == part) << "bus " << p;
        }
        EXPECT_EQ(test::energy(rig.left) > 0.0, c.rendered);
        // an unrendered voice does not advance
        EXPECT_EQ(voice.time == 0.0f, !c.rendered);
    }
}

TEST(Mixer, DrumsPlayOnlyWhileASongIsLoadedAndFollowItsDrumGain) {
    MixRig without;
    without.kick();
    without.mix(4, chunkFrames, 0.0, false);
    EXPECT_EQ(without.busEnergy(4), 0.0);
    EXPECT_EQ(test::energy(without.left), 0.0);

    MixRig full;
    MixRig half;
    half.song->drumGain = 0.5f;
    full.kick();
    half.kick();
    full.mix(1);
    half.mix(1);
    ASSERT_GT(full.busEnergy(4), 0.0);
    for (int32_t i = 0; i < chunkFrames; ++i) {
        EXPECT_NEAR(half.engine->bus[4][0][i], 0.5f * full.engine->bus[4][0][i], 1e-6f);
    }
}

TEST(Mixer, MetersHoldThePeakTimesLevelAndFallByFactorPerChunk) {
    MixRig rig;
    rig.chord();
    rig.mix(3);
    float peak = 0.0f;
    for (int32_t i = 0; i < chunkFrames; ++i) {
        peak = std::max(peak, std::fabs(rig.engine->bus[1][0][i]) + std::fabs(rig.engine->bus[1][1][i]));
    }
    peak *= rig.engine->partLevel[1];
    EXPECT_GE(rig.engine->partMeter[1].load(), peak);  // the attack is still rising
    EXPECT_EQ(rig.engine->partMeter[1].load(), rig.engine->meterPeak[1]);
    EXPECT_GT(rig.engine->partMeter[1].load(), 0.0f);

    // with "drumson" off the drum bus stays silent and its meter falls by 0.93 per chunk
    rig.values[paramDrumsOn] = 0.0f;
    rig.snapshot();
    rig.engine->meterPeak[4] = 1.0f;
    rig.mix(1);
    EXPECT_FLOAT_EQ(rig.engine->partMeter[4].load(), 0.93f);
    rig.mix(1);
    EXPECT_FLOAT_EQ(rig.engine->partMeter[4].load(), 0.93f * 0.93f);
}

TEST(Mixer, ScopeTakesEveryEighthFrameOfAChunk) {
    struct Case {
        int32_t frames;
        uint32_t values;
    };
    const Case cases[] = {{32, 4}, {4, 1}, {9, 2}, {1, 1}, {17, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        MixRig rig;
        rig.chord();
        rig.mix(4);
        const uint32_t before = rig.engine->scopeWrite;
        const size_t at = rig.left.size();
        rig.mix(1, c.frames);
        EXPECT_EQ(rig.engine->scopeWrite - before, c.values);
        for (uint32_t k = 0; k < c.values; ++k) {
            const size_t i = at + 8 * k;
            EXPECT_EQ(rig.engine->scope[(before + k) % scopeSize], (rig.left[i] + rig.right[i]) / 2.0f);
        }
    }
}

TEST(Mixer, PumpDucksTheMelodicPartsButNeverTheDrums) {
    struct Case {
        double beats;
        bool sounding;
        float gain;
    };
    // clang-format off
    const Case cases[] = {
        {3.0, true, 0.15f},                           // the start of a beat
        {3.275, true, 1.0f - 0.85f * (1.0f - 0.25f)},  // half way through the recovery
        {3.6, true, 1.0f},                            // recovered
        {3.0, false, 1.0f},                           // a stopped song is not pumped
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beats);
        for (bool drums : {false, true}) {
            SCOPED_TRACE(drums ? "drums" : "chord");
            test::Values values = test::dryValues();
            values[paramVolume] = 0.25f;
            MixRig plain(values);
            values[paramPump] = 1.0f;
            MixRig pumped(values);
            for (MixRig* rig : {&plain, &pumped}) {
                if (drums) {
                    rig->kick();
                } else {
                    rig->chord();
                }
                rig->engine->sounding = c.sounding;
                rig->mix(1, chunkFrames, c.beats);  // the gain ramps to the position's
                rig->mix(1, chunkFrames, c.beats);  // and holds there
            }
            ASSERT_GT(test::energy(plain.left), 0.0);
            const float gain = drums ? 1.0f : c.gain;
            // (the output's DC blocker still remembers the ramp: a slow offset of about 1e-4)
            for (int32_t i = chunkFrames; i < 2 * chunkFrames; ++i) {
                EXPECT_NEAR(pumped.left[i], gain * plain.left[i], 1e-6f * std::fabs(plain.left[i]) + 3e-4f);
            }
        }
    }
}

// Into each beat the pump ducks from full gain to 15 %: over the chunk, in a straight line, not
// in one step at the chunk's first frame.
TEST(Mixer, PumpRampsIntoItsDuckAcrossTheChunk) {
    test::Values values = test::dryValues();
    values[paramVolume] = 1.0f;
    MixRig plain(values);
    values[paramPump] = 1.0f;
    MixRig pumped(values);
    for (MixRig* rig : {&plain, &pumped}) {
        rig->chord();
        rig->engine->sounding = true;
        rig->mix(1, chunkFrames, 2.8);  // recovered: full gain
        rig->mix(1, chunkFrames, 3.0);  // the beat
    }
    // the gain of frame i, from frames where the chord is loud (the output's DC blocker adds a
    // slow offset of about 1e-4 once the gains differ)
    const auto gainAt = [&](int32_t i) {
        EXPECT_GT(std::fabs(plain.left[size_t(i)]), 0.04f) << i;
        return pumped.left[size_t(i)] / plain.left[size_t(i)];
    };
    int32_t loud[2] = {chunkFrames, 2 * chunkFrames - 1};
    for (int32_t& i : loud) {  // the nearest loud frames
        while (std::fabs(plain.left[size_t(i)]) < 0.04f && i > chunkFrames + 24) --i;
    }
    EXPECT_NEAR(gainAt(chunkFrames - 1), 1.0f, 0.02f);
    for (int32_t i : loud) {
        const float expected = 1.0f - 0.85f * static_cast<float>(i - chunkFrames + 1) / chunkFrames;
        EXPECT_NEAR(gainAt(i), expected, 0.05f) << i;
    }
}

TEST(Mixer, MasterEffectsRunOnlyAboveTheirThreshold) {
    // (the wobble acts on the output lines after the mixer: see the output grid tests)
    const int32_t effects[] = {paramChorus, paramDrive, paramCrush, paramLofi};
    MixRig reference;
    reference.chord();
    reference.mix(64);
    for (int32_t index : effects) {
        SCOPED_TRACE(index);
        for (float amount : {0.001f, 0.01f}) {
            test::Values values = test::dryValues();
            values[index] = amount;
            MixRig rig(values);
            rig.chord();
            rig.mix(64);
            const bool same = rig.left == reference.left && rig.right == reference.right;
            EXPECT_EQ(same, amount <= 0.001f) << amount;
        }
    }
}

TEST(Mixer, SendsFeedTheEchoAndReverbOfEachPart) {
    struct Case {
        int32_t send;  // index of the per-part send
        int32_t part;
        int32_t mix;  // the effect's return level
    };
    const Case cases[] = {{paramEcho, 4, paramDelayMix},
                          {paramSpace, 4, paramReverbMix},
                          {paramEcho, 1, paramDelayMix},
                          {paramSpace, 1, paramReverbMix}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.send << " part " << c.part);
        double tail[2] = {};
        for (int on = 0; on < 2; ++on) {
            test::Values values = test::dryValues();
            values[paramDelayTime] = 0.0f;  // "1/16": 5512.5 samples at 120 beats per minute
            values[paramDelayFeedback] = 0.5f;
            values[paramReverbSize] = 0.9f;
            values[c.mix] = 1.0f;
            values[c.send + c.part] = on ? 1.0f : 0.0f;
            MixRig rig(values);
            rig.song->kit.kickDecay = 0.02f;  // short dry sounds: gone within 0.2 s
            rig.song->tracks[1].patch.release = 0.01f;
            rig.snapshot();
            if (c.part == 4) {
                rig.kick();
            } else {
                playEvent(*rig.engine, *rig.song, 1, test::noteEvent(eventWholeChord, 0, 1, 0, 100), 0, 0, 0);
            }
            rig.mix(3000);  // about two seconds
            // long after the dry sound has gone, only an effect tail remains
            tail[on] = test::energy(rig.left, 60000) + test::energy(rig.right, 60000);
        }
        EXPECT_EQ(tail[0], 0.0);
        EXPECT_GT(tail[1], 0.0);
    }
}

// A part playing alone takes the mixer's one-part path; a -0 send on a silent part (which adds
// -0, not +0) takes the five-part sum instead. Both give the same bits, pumped or not, with every
// send and effect on.
TEST(Mixer, APartAloneMixesTheBitsOfTheFiveBusSum) {
    for (int32_t part : {1, 4}) {
        for (float pump : {0.0f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "part " << part << " pump " << pump);
            std::vector<float> out[2];
            for (int path = 0; path < 2; ++path) {
                test::Values values = test::wetValues();
                values[paramPump] = pump;
                values[paramEcho + (part == 4 ? 0 : 4)] = path == 0 ? 0.0f : -0.0f;
                MixRig rig(values);
                if (part == 4) {
                    rig.kick();
                } else {
                    rig.chord();
                }
                rig.engine->sounding = true;
                rig.mix(800, chunkFrames, 0.25);  // past the echo's first repeat
                ASSERT_GT(test::energy(rig.left), 0.0);
                out[path] = rig.left;
                out[path].insert(out[path].end(), rig.right.begin(), rig.right.end());
            }
            ASSERT_EQ(out[0].size(), out[1].size());
            size_t differing = 0;
            for (size_t i = 0; i < out[0].size(); ++i) differing += sameBits(out[0][i], out[1][i]) ? 0 : 1;
            EXPECT_EQ(differing, 0u);
        }
    }
}

// A narrow pulse averages 0 but is lopsided (short high peaks, long shallow lows): the drive
// and the limiter, which squeeze the peaks more than the lows, make an offset of it. The output
// keeps the sound and loses the offset, and after the sound it falls back to exact silence.
TEST(Mixer, OutputLosesTheOffsetOfLopsidedSoundsAndReturnsToExactSilence) {
    for (float drive : {0.0f, 1.0f}) {
        SCOPED_TRACE(drive);
        test::Values values = test::dryValues();
        values[paramDrive] = drive;
        values[paramVolume] = 1.0f;  // into the limiter
        MixRig rig(values);
        Patch& patch = rig.song->tracks[1].patch;
        patch.kind = kindChip;
        patch.pulseWidth = 0.125f;
        patch.sustain = 1.0f;
        patch.level = 1.0f;
        rig.snapshot();
        rig.chord();
        rig.mix(44100 / chunkFrames);
        double sum = 0.0;
        double magnitude = 0.0;
        for (size_t i = 22050; i < rig.left.size(); ++i) {  // the last half second, settled
            sum += rig.left[i];
            magnitude += std::fabs(rig.left[i]);
        }
        EXPECT_GT(magnitude, 0.0);
        EXPECT_LT(std::fabs(sum), 0.002 * magnitude) << sum << " of " << magnitude;
    }
    MixRig rig;  // dry: nothing rings on after the kick
    rig.kick();
    rig.mix(44100 * 6 / chunkFrames);  // the kick falls silent within four seconds
    const size_t quiet = rig.left.size() - chunkFrames;
    EXPECT_GT(test::energy(rig.left), 0.0);
    EXPECT_EQ(test::energy(rig.left, quiet) + test::energy(rig.right, quiet), 0.0);
}

}  // namespace
}  // namespace mpc
