// Drum voices: every drum sounds and decays to silence in its time, the closed hat chokes the
// open hat, out-of-range numbers trigger nothing, hits and chokes on their frames inside a render, the kick's pitch drop and click, the cowbell's
// fixed tones, pan and the shared noise stream; the per-hit sweeps and the clap's bursts against
// their closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/drum_voice.h"
#include "engine/portable_math.h"
#include "engine/sound_engine.h"

namespace mpc {
namespace {

constexpr int chunk = 32;

struct DrumFixture {
    std::unique_ptr<SoundEngine> engine = std::make_unique<SoundEngine>();
    DrumKit kit;

    // Renders samples frames in chunks into fresh buffers.
    std::pair<std::vector<float>, std::vector<float>> render(int samples, float gain = 1.0f) {
        std::vector<float> l(size_t(samples), 0.0f);
        std::vector<float> r(size_t(samples), 0.0f);
        for (int at = 0; at < samples; at += chunk) {
            renderDrums(*engine, &l[size_t(at)], &r[size_t(at)], std::min(chunk, samples - at), gain);
        }
        return {l, r};
    }
    bool anyActive() const {
        for (const DrumVoice& d : engine->drums) {
            if (d.active) return true;
        }
        return false;
    }
};

// Decay time of each drum with the default kit, seconds: the level reaches 0.0001 after
// ln(10000) of them.
struct DrumCase {
    int drum;
    const char* name;
    float decaySeconds;
};
// clang-format off
const DrumCase drumCases[] = {
    {drumKick, "kick", 0.4f},        {drumSnare, "snare", 0.18f},
    {drumClap, "clap", 0.16f},       {drumClosedHat, "closed hat", 0.05f},
    {drumOpenHat, "open hat", 0.42f}, {drumPerc, "perc", 0.09f},
    {drumRim, "rim", 0.035f},
};
// clang-format on

TEST(DrumVoices, EveryDrumSoundsAndFallsSilentInItsDecayTime) {
    for (const DrumCase& c : drumCases) {
        SCOPED_TRACE(c.name);
        DrumFixture f;
        triggerDrum(*f.engine, c.drum, f.kit, 1.0f);
        const float rate = f.engine->drumRate;
        const int expected = int(std::log(10000.0f) * c.decaySeconds * rate);
        const auto [l, r] = f.render(expected + 44100);
        double energy = 0.0;
        float peak = 0.0f;
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
            energy += double(l[i]) * l[i] + double(r[i]) * r[i];
            peak = std::max(peak, std::fabs(l[i]) + std::fabs(r[i]));
        }
        EXPECT_GT(energy, 1.0);
        EXPECT_LT(peak, 4.0f);
        EXPECT_FALSE(f.anyActive());
        // Silent once stopped: the last 0.9 s add nothing.
        for (size_t i = size_t(expected + 4410); i < l.size(); ++i) ASSERT_EQ(l[i], 0.0f) << i;
        // It stopped within a chunk of the time its level crossed 0.0001.
        DrumFixture g;
        triggerDrum(*g.engine, c.drum, g.kit, 1.0f);
        int stoppedAt = 0;
        while (g.engine->drums[c.drum].active) {
            g.render(chunk);
            stoppedAt += chunk;
        }
        EXPECT_NEAR(stoppedAt, expected, 2 * chunk);
    }
}

TEST(DrumVoices, ClosedHatChokesARingingOpenHatButNotTheReverse) {
    DrumFixture f;
    triggerDrum(*f.engine, drumOpenHat, f.kit, 1.0f);
    f.render(441);
    const float ringing = f.engine->drums[drumOpenHat].envLevel;
    triggerDrum(*f.engine, drumClosedHat, f.kit, 1.0f);
    EXPECT_FLOAT_EQ(f.engine->drums[drumOpenHat].envLevel, ringing * 0.05f);  // -26 dB at once
    EXPECT_TRUE(f.engine->drums[drumOpenHat].active);
    const float closed = f.engine->drums[drumClosedHat].envLevel;
    triggerDrum(*f.engine, drumOpenHat, f.kit, 1.0f);
    EXPECT_EQ(f.engine->drums[drumClosedHat].envLevel, closed);
    EXPECT_EQ(f.engine->drums[drumOpenHat].envLevel, 1.0f);
}

TEST(DrumVoices, NumbersOutsideTheKitTriggerNothing) {
    for (int drum : {7, 8, 100, -1}) {
        DrumFixture f;
        triggerDrum(*f.engine, drum, f.kit, 1.0f);
        EXPECT_FALSE(f.anyActive()) << drum;
        const auto [l, r] = f.render(chunk);
        for (float s : l) EXPECT_EQ(s, 0.0f);
        EXPECT_EQ(f.engine->drumNoise, 0x9e3779b9u);
    }
}

// A new hit on a ringing tonal drum restarts its phase and level; the old sound must not stop
// in one step. The largest step between samples across the hit stays within what the drum's own
// waveform moves by.
TEST(DrumVoices, AHitOnARingingDrumJoinsTheOldSoundWithoutAStep) {
    struct Case {
        const char* name;
        int drum;
        int32_t percMode;
    };
    const Case cases[] = {{"kick", drumKick, 0}, {"tom", drumPerc, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrumFixture f;
        f.kit.kickClick = 0.0f;  // the click is noise: its own attack, not a step of the old sound
        f.kit.percMode = c.percMode;
        f.engine->drumKit = f.kit;
        triggerDrum(*f.engine, c.drum, f.kit, 1.0f);
        std::vector<float> before = f.render(1024).first;
        float largest = 0.0f;
        for (size_t i = 512; i < before.size(); ++i)
            largest = std::max(largest, std::fabs(before[i] - before[i - 1]));
        // ring on, a chunk at a time, until the old sound is far from zero at a chunk's end
        for (int more = 0; more < 200 && !(std::fabs(before.back()) > 3.0f * largest); ++more) {
            const std::vector<float> next = f.render(chunk).first;
            before.insert(before.end(), next.begin(), next.end());
        }
        ASSERT_GT(std::fabs(before.back()), 3.0f * largest);
        triggerDrum(*f.engine, c.drum, f.kit, 1.0f);
        const std::vector<float> after = f.render(1000).first;
        EXPECT_LE(std::fabs(after[0] - before.back()), 2.0f * largest);
    }
}

TEST(DrumVoices, ARetriggerInTheSameChunkKeepsOnlyTheLaterHit) {
    DrumFixture twice;
    triggerDrum(*twice.engine, drumSnare, twice.kit, 1.0f);
    triggerDrum(*twice.engine, drumSnare, twice.kit, 0.5f);
    DrumFixture once;
    triggerDrum(*once.engine, drumSnare, once.kit, 0.5f);
    const auto a = twice.render(4410);
    const auto b = once.render(4410);
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.second, b.second);
}

// A hit offset frames into a render is the hit at frame 0 moved later by that many frames, silent
// before, with its attack untouched: the same samples, every drum, frames inside the first chunk,
// at its last frame and beyond the render (waiting into the next one).
TEST(DrumVoices, AHitInsideARenderSoundsFromItsFrameAsAtTheStart) {
    for (const DrumCase& c : drumCases) {
        for (int offset : {1, 13, 31, 45}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << offset);
            DrumFixture early;
            triggerDrum(*early.engine, c.drum, early.kit, 0.9f);
            const auto [l0, r0] = early.render(3000);
            DrumFixture late;
            triggerDrum(*late.engine, c.drum, late.kit, 0.9f, offset);
            EXPECT_FALSE(late.engine->drums[c.drum].active) << "nothing sounds before the frame";
            const auto [l, r] = late.render(3000 + offset);
            for (int i = 0; i < offset; ++i) ASSERT_EQ(l[size_t(i)], 0.0f) << i;
            for (size_t i = 0; i < l0.size(); ++i) {
                ASSERT_EQ(l[i + size_t(offset)], l0[i]) << i;
                ASSERT_EQ(r[i + size_t(offset)], r0[i]) << i;
            }
            EXPECT_EQ(late.engine->drums[c.drum].waitingCount, 0);
        }
    }
}

// A hit on a ringing drum inside a chunk: the old sound plays on unchanged up to the hit's frame,
// then joins the new hit without a step.
TEST(DrumVoices, ARingingDrumPlaysOnUntilTheFrameOfAHitInsideTheChunk) {
    struct Case {
        const char* name;
        int drum;
        int32_t percMode;
        int offset;
    };
    const Case cases[] = {{"kick", drumKick, 0, 5}, {"kick", drumKick, 0, 27}, {"tom", drumPerc, 2, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " at " << c.offset);
        DrumFixture hit;
        DrumFixture ringing;  // the same drum, left ringing: what the old sound would give
        for (DrumFixture* f : {&hit, &ringing}) {
            f->kit.kickClick = 0.0f;  // the click is noise: its own attack, not a step of the old sound
            f->kit.percMode = c.percMode;
            f->engine->drumKit = f->kit;
            triggerDrum(*f->engine, c.drum, f->kit, 1.0f);
        }
        std::vector<float> before = hit.render(1024).first;
        ringing.render(1024);
        float largest = 0.0f;
        for (size_t i = 512; i < before.size(); ++i)
            largest = std::max(largest, std::fabs(before[i] - before[i - 1]));
        // ring on a chunk at a time until the old sound is far from zero just before the hit's frame
        bool placed = false;
        for (int more = 0; more < 200 && !placed; ++more) {
            const std::vector<float> old = ringing.render(chunk).first;
            placed = std::fabs(old[size_t(c.offset - 1)]) > 3.0f * largest;
            if (placed) triggerDrum(*hit.engine, c.drum, hit.kit, 1.0f, c.offset);
            const std::vector<float> now = hit.render(chunk).first;
            if (!placed) {
                ASSERT_EQ(now, old);
                continue;
            }
            for (int i = 0; i < c.offset; ++i) ASSERT_EQ(now[size_t(i)], old[size_t(i)]) << i;
            EXPECT_LE(std::fabs(now[size_t(c.offset)] - now[size_t(c.offset - 1)]), 2.0f * largest);
            EXPECT_NEAR(hit.engine->drums[c.drum].time * hit.engine->drumRate, float(chunk - c.offset),
                        1e-3f);
        }
        ASSERT_TRUE(placed);
    }
}

// The closed hat chokes the open hat at its own frame, whichever of the two was played first.
TEST(DrumVoices, AChokeInsideAChunkActsAtTheClosedHatsFrame) {
    struct Case {
        const char* name;
        int openAt;  // -1: no new open hat hit, the ringing one is choked
        int closedAt;
        bool openFirst;  // the open hat's hit played before the closed hat's
        bool choked;     // the open hat ends the chunk choked
    };
    const Case cases[] = {{"ringing, choked at 11", -1, 11, true, true},
                          {"hit at 5, choked at 20", 5, 20, true, true},
                          {"hit at 5, choked at 20, played in reverse", 5, 20, false, true},
                          {"choked at 5, hit at 20", 20, 5, true, false},
                          {"choked at 5, hit at 20, played in reverse", 20, 5, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrumFixture f;
        triggerDrum(*f.engine, drumOpenHat, f.kit, 1.0f);
        f.render(441);
        const DrumVoice& open = f.engine->drums[drumOpenHat];
        const float ringing = open.envLevel;
        auto playOpen = [&] {
            if (c.openAt >= 0) triggerDrum(*f.engine, drumOpenHat, f.kit, 1.0f, c.openAt);
        };
        if (c.openFirst) playOpen();
        triggerDrum(*f.engine, drumClosedHat, f.kit, 1.0f, c.closedAt);
        if (!c.openFirst) playOpen();
        EXPECT_EQ(open.envLevel, ringing) << "nothing changes before the render";
        f.render(chunk);
        // the level the open hat would have without the choke, from its last hit
        const int since = c.openAt >= 0 ? chunk - c.openAt : 441 + chunk;
        const float free = std::pow(open.decayCoef, float(since));
        EXPECT_NEAR(open.envLevel / free, c.choked ? 0.05f : 1.0f, 1e-3f);
        EXPECT_NEAR(open.time * f.engine->drumRate, float(since), 1e-2f);
    }
}

// A drum holds four hits waiting at once; a fifth makes the latest one waiting give way.
TEST(DrumVoices, HitsWaitInFrameOrderAndTheLatestGivesWayWhenFull) {
    DrumFixture f;
    for (int offset : {9, 3, 7, 1, 5}) triggerDrum(*f.engine, drumRim, f.kit, 1.0f, offset);
    const DrumVoice& d = f.engine->drums[drumRim];
    ASSERT_EQ(d.waitingCount, drumHitsWaiting);
    const int expected[drumHitsWaiting] = {1, 3, 5, 7};
    for (int i = 0; i < drumHitsWaiting; ++i) EXPECT_EQ(d.waiting[i].offset, expected[i]) << i;
    f.render(chunk);
    EXPECT_EQ(d.waitingCount, 0);
    EXPECT_NEAR(d.time * f.engine->drumRate, float(chunk - 7), 1e-3f);
}

// A reset silences the drums, hits still waiting for their frame included.
TEST(DrumVoices, AResetDropsTheHitsWaitingForTheirFrame) {
    DrumFixture f;
    triggerDrum(*f.engine, drumSnare, f.kit, 1.0f);
    f.render(100);
    triggerDrum(*f.engine, drumKick, f.kit, 1.0f, 12);
    triggerDrum(*f.engine, drumClosedHat, f.kit, 1.0f, 20);
    reset(*f.engine);
    const auto [l, r] = f.render(chunk * 4);
    for (size_t i = 0; i < l.size(); ++i) ASSERT_TRUE(l[i] == 0.0f && r[i] == 0.0f) << i;
    EXPECT_FALSE(f.anyActive());
}

TEST(DrumVoices, RetriggerRestartsFromFullLevelAndKeepsTheFilterState) {
    DrumFixture f;
    triggerDrum(*f.engine, drumSnare, f.kit, 1.0f);
    f.render(300);
    const SvfState state = f.engine->drums[drumSnare].svf;
    triggerDrum(*f.engine, drumSnare, f.kit, 0.8f);
    const DrumVoice& d = f.engine->drums[drumSnare];
    EXPECT_EQ(d.envLevel, 1.0f);
    EXPECT_EQ(d.time, 0.0f);
    EXPECT_EQ(d.velocity, 0.8f);
    EXPECT_EQ(d.svf.ic1, state.ic1);
    EXPECT_EQ(d.svf.ic2, state.ic2);
}

TEST(DrumVoices, PanAndGainFollowTheDrum) {
    struct Case {
        int drum;
        float pan;
    };
    const Case cases[] = {{drumKick, 0.0f}, {drumClosedHat, 0.25f}, {drumOpenHat, 0.25f}, {drumPerc, -0.3f},
                          {drumRim, 0.2f},  {drumSnare, 0.0f},      {drumClap, 0.0f}};
    for (const Case& c : cases) {
        DrumFixture f;
        triggerDrum(*f.engine, c.drum, f.kit, 0.5f);
        const auto [l, r] = f.render(2000, 0.8f);
        DrumFixture g;
        triggerDrum(*g.engine, c.drum, g.kit, 1.0f);
        const auto [l1, r1] = g.render(2000, 1.0f);
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_NEAR(l[i], 0.4f * l1[i], 1e-5f);  // velocity 0.5 times drum gain 0.8
            ASSERT_NEAR(r[i] * (0.5f - 0.5f * c.pan), l[i] * (0.5f + 0.5f * c.pan), 1e-5f) << c.drum;
        }
    }
}

TEST(DrumVoices, KickStartsFourAndAHalfTimesAboveItsPitchAndFalls) {
    DrumFixture f;
    f.kit.kickPitch = 60.0f;
    f.engine->drumKit = f.kit;
    triggerDrum(*f.engine, drumKick, f.kit, 1.0f);
    const float rate = f.engine->drumRate;
    f.render(1);
    EXPECT_NEAR(f.engine->drums[drumKick].phase[0] * rate / 60.0f, 4.5f, 1e-3f);
    f.render(int(0.3f * rate));
    const float before = f.engine->drums[drumKick].phase[0];
    f.render(chunk);
    const float advanced = wrapPhase(f.engine->drums[drumKick].phase[0] - before);
    EXPECT_NEAR(advanced * rate / chunk / 60.0f, 1.0f, 1e-3f);
}

TEST(DrumVoices, KickClickLastsFourMillisecondsWhateverTheDrive) {
    for (float drive : {0.0f, 1.0f}) {
        SCOPED_TRACE(drive);
        auto kick = [drive](float click) {
            DrumFixture f;
            f.kit.kickDrive = drive;
            f.kit.kickClick = click;
            f.engine->drumKit = f.kit;
            triggerDrum(*f.engine, drumKick, f.kit, 1.0f);
            return f.render(1000).first;
        };
        const std::vector<float> with = kick(1.0f);
        const std::vector<float> without = kick(0.0f);
        const int clickSamples = int(0.004f * 44100.0f);
        double clickEnergy = 0.0;
        for (int i = 0; i < 1000; ++i) {
            const float d = with[size_t(i)] - without[size_t(i)];
            if (i > clickSamples + 1) {
                ASSERT_EQ(d, 0.0f) << i;
            }
            clickEnergy += double(d) * d;
        }
        EXPECT_GT(clickEnergy, 0.1);
    }
    // The click is added after the drive: its size does not depend on it.
    auto clickOnly = [](float drive) {
        DrumFixture on;
        DrumFixture off;
        for (DrumFixture* f : {&on, &off}) {
            f->kit.kickDrive = drive;
            f->kit.kickClick = f == &on ? 1.0f : 0.0f;
            f->engine->drumKit = f->kit;
            triggerDrum(*f->engine, drumKick, f->kit, 1.0f);
        }
        const std::vector<float> a = on.render(200).first;
        const std::vector<float> b = off.render(200).first;
        std::vector<float> d(a.size());
        for (size_t i = 0; i < a.size(); ++i) d[i] = a[i] - b[i];
        return d;
    };
    const std::vector<float> soft = clickOnly(0.0f);
    const std::vector<float> hard = clickOnly(1.0f);
    for (size_t i = 0; i < soft.size(); ++i) EXPECT_NEAR(soft[i], hard[i], 1e-6f) << i;
}

TEST(DrumVoices, CowbellKeepsItsTonesButItsFilterFollowsThePercPitch) {
    auto cowbell = [](float pitch) {
        DrumFixture f;
        f.kit.percMode = 1;
        f.kit.percPitch = pitch;
        f.engine->drumKit = f.kit;
        triggerDrum(*f.engine, drumPerc, f.kit, 1.0f);
        const SvfState filter = f.engine->drums[drumPerc].svf;
        f.render(1000);
        return std::pair<SvfState, DrumVoice>{filter, f.engine->drums[drumPerc]};
    };
    const auto low = cowbell(300.0f);
    const auto high = cowbell(900.0f);
    EXPECT_EQ(low.second.phase[0], high.second.phase[0]);
    EXPECT_EQ(low.second.phase[1], high.second.phase[1]);
    EXPECT_NEAR(low.second.phase[0], std::fmod(1000.0 * 540.0 / 44100.0, 1.0), 1e-3);
    EXPECT_NEAR(low.second.phase[1], std::fmod(1000.0 * 800.0 / 44100.0, 1.0), 1e-3);
    SvfState expectedLow;
    svfCoefficients(expectedLow, 2.2f * 300.0f, 0.25f, 44100.0f);
    EXPECT_EQ(low.first.a1, expectedLow.a1);
    EXPECT_NE(low.first.a1, high.first.a1);
    // The cowbell rings for 0.25 s, the other perc models for 0.09 s.
    EXPECT_FLOAT_EQ(low.second.decayCoef, std::exp(-1.0f / (0.25f * 44100.0f)));
}

TEST(DrumVoices, TomSoundsItsPitchAfterTheDrop) {
    DrumFixture f;
    f.kit.percMode = 2;
    f.kit.percPitch = 200.0f;
    f.engine->drumKit = f.kit;
    triggerDrum(*f.engine, drumPerc, f.kit, 1.0f);
    const std::vector<float> x = f.render(13230).first;
    // Rising zero crossings from 100 ms on, where the drop is below 0.2 %.
    int crossings = 0;
    int first = -1;
    int last = -1;
    for (size_t i = 4410; i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            if (first < 0) first = int(i);
            last = int(i);
            ++crossings;
        }
    }
    ASSERT_GT(crossings, 30);
    const double measured = (crossings - 1) * 44100.0 / (last - first);
    EXPECT_NEAR(measured / 200.0, 1.0, 0.005);
}

TEST(DrumVoices, DrumsDrawNoiseInIndexOrderFromOneSharedState) {
    // Noise draws per sample: kick (after its click) none, snare two, closed hat one, perc none.
    struct Case {
        int drum;
        int drawsPerSample;
    };
    const Case cases[] = {{drumSnare, 2},   {drumClap, 1}, {drumClosedHat, 1},
                          {drumOpenHat, 1}, {drumPerc, 0}, {drumRim, 1}};
    for (const Case& c : cases) {
        DrumFixture f;
        triggerDrum(*f.engine, c.drum, f.kit, 1.0f);
        f.render(chunk);
        uint32_t expected = 0x9e3779b9u;
        for (int i = 0; i < chunk * c.drawsPerSample; ++i) noiseStep(expected);
        EXPECT_EQ(f.engine->drumNoise, expected) << c.drum;
    }
    // Two drums share the stream: the hat's noise continues where the snare's ended, so the
    // hat sounds different from a hat alone.
    DrumFixture both;
    triggerDrum(*both.engine, drumSnare, both.kit, 1.0f);
    triggerDrum(*both.engine, drumClosedHat, both.kit, 1.0f);
    both.render(chunk);
    DrumFixture hatAlone;
    triggerDrum(*hatAlone.engine, drumClosedHat, hatAlone.kit, 1.0f);
    hatAlone.render(chunk);
    EXPECT_NE(both.engine->drums[drumClosedHat].svf.ic1, hatAlone.engine->drums[drumClosedHat].svf.ic1);
    uint32_t expected = 0x9e3779b9u;
    for (int i = 0; i < chunk * 3; ++i) noiseStep(expected);
    EXPECT_EQ(both.engine->drumNoise, expected);
}

// Float ulps between a and b (both positive).
int floatUlps(float a, float b) {
    int32_t x;
    int32_t y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return std::abs(x - y);
}

// The drum clock as the voices run it: t advanced by a float 1 / rate each sample.
std::vector<float> drumClock(float rate, int samples) {
    std::vector<float> t(static_cast<size_t>(samples));
    float now = 0.0f;
    for (float& v : t) {
        v = now;
        now += 1.0f / rate;
    }
    return t;
}

// The kick's and the tom's pitch drop and the snare's tone fall by one multiplication per sample.
// Against e^(-k t) at the exact sample times they stay within an ulp over the hit's life; against
// the same formula on the float drum clock (how these were computed before) they differ only by
// that clock's rounding, which grows with the rate: within 5e-5 of the sweep's start.
TEST(DrumVoices, SweepsFollowTheirExponentialOverAHitsLife) {
    struct Case {
        const char* name;
        float perSecond;
        float seconds;
    };
    const Case cases[] = {
        {"kick pitch drop", 35.0f, 0.6f},  // below 2^-26 / 3.5 after 0.55 s
        {"snare tone", 40.0f, 4.0f},
        {"tom pitch drop", 60.0f, 0.35f},
        {"clap burst", 350.0f, 0.01f},
    };
    for (const Case& c : cases) {
        for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f}) {
            const int samples = int(c.seconds * rate);
            const std::vector<float> clock = drumClock(rate, samples);
            DrumSweep sweep = startSweep(1.0, c.perSecond, rate);
            int worstUlps = 0;
            double worstFromClock = 0.0;
            for (int i = 0; i < samples; ++i) {
                const float v = sweepNext(sweep);
                const double exact = std::exp(-double(c.perSecond) * i / double(rate));
                worstUlps = std::max(worstUlps, floatUlps(v, float(exact)));
                const float onClock = portableExp(-c.perSecond * clock[size_t(i)]);
                worstFromClock = std::max(worstFromClock, std::fabs(double(v) - double(onClock)));
            }
            EXPECT_LE(worstUlps, 1) << c.name << " @ " << rate;
            EXPECT_LT(worstFromClock, 5e-5) << c.name << " @ " << rate << ": " << worstFromClock;
        }
    }
}

// The clap's envelope chunk by chunk, as the voice runs it, against the closed form on the drum
// clock: e^(-0.35 (ms mod 10)) for the first 30 ms, then the level; within 5e-5 (the clock's
// rounding, as for the sweeps). It rises three times: the second and third bursts, and the tail.
TEST(DrumVoices, ClapBurstsRestartEveryTenMillisecondsThenFollowTheLevel) {
    for (float rate : {22050.0f, 44100.0f, 96000.0f}) {
        for (int piece : {32, 7, 1}) {
            DrumFixture f;
            setSampleRate(*f.engine, rate);
            triggerDrum(*f.engine, drumClap, f.kit, 1.0f);
            DrumVoice& d = f.engine->drums[drumClap];
            const int samples = int(0.05f * rate);
            const std::vector<float> clock = drumClock(rate, samples);
            std::vector<float> level(static_cast<size_t>(samples));
            float l = 1.0f;
            for (float& v : level) {
                v = l;
                l *= d.decayCoef;
            }
            std::vector<float> u(static_cast<size_t>(samples));
            for (int at = 0; at < samples; at += piece) {
                const int n = std::min(piece, samples - at);
                clapEnvelope(d, &clock[size_t(at)], &level[size_t(at)], n, rate, &u[size_t(at)]);
            }
            double worst = 0.0;
            int restarts = 0;
            for (int i = 0; i < samples; ++i) {
                const float ms = 1000.0f * clock[size_t(i)];
                const float expected =
                    ms < 30.0f ? portableExp(-0.35f * std::fmod(ms, 10.0f)) : level[size_t(i)];
                worst = std::max(worst, std::fabs(double(u[size_t(i)]) - double(expected)));
                if (i > 0 && u[size_t(i)] > u[size_t(i - 1)] + 0.5f) ++restarts;
            }
            EXPECT_LT(worst, 5e-5) << rate << " Hz in pieces of " << piece << ": " << worst;
            EXPECT_EQ(restarts, 3) << rate << " Hz in pieces of " << piece;  // at 10, 20 and 30 ms
        }
    }
}

}  // namespace
}  // namespace mpc
