// Bounces from a song position are the same samples every time: once everything that sounded
// before has died away, what plays depends only on the song, the settings and the position, not
// on what the engine played earlier or on how long the host stood still. The engine is driven as
// a host drives it in "Transport" mode, with flush-to-zero as the shells set it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/flush_to_zero.h"
#include "engine/playback.h"
#include "engine_rig.h"

namespace mpc {
namespace {

constexpr double rate = 44100.0;
constexpr double samplesPerBeat = rate * 60.0 / 120.0;  // at the bounces' tempo
constexpr int32_t hostBlock = 512;

struct Take {
    std::vector<float> left;
    std::vector<float> right;
    bool operator==(const Take& other) const { return left == other.left && right == other.right; }
};

// One engine behind a host transport.
struct HostDrive {
    std::unique_ptr<SoundEngine> engine = test::makeEngine(rate);
    test::Values values;
    double tempo = 120.0;

    explicit HostDrive(const test::Values& settings) : values(settings) {
        values[paramRun] = 1.0f;  // "Transport"
    }

    void load(const Song& song) { engine->song.store(&song); }

    // frames of host blocks, playing from `fromBeats` or standing at it.
    Take blocks(double fromBeats, int64_t frames, bool playing) {
        Take take;
        take.left.assign(static_cast<size_t>(frames), 0.0f);
        take.right.assign(static_cast<size_t>(frames), 0.0f);
        for (int64_t done = 0; done < frames;) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(hostBlock, frames - done));
            const double beats =
                playing ? fromBeats + static_cast<double>(done) * tempo / 60.0 / rate : fromBeats;
            FlushToZeroScope flushToZero;
            render(*engine, take.left.data() + done, take.right.data() + done, n, values.data(), playing,
                   nullptr, 0, tempo, beats);
            done += n;
        }
        return take;
    }

    Take play(double fromBeats, int64_t frames) { return blocks(fromBeats, frames, true); }
    void standStill(double atBeats, int64_t frames) { blocks(atBeats, frames, false); }

    // Whether everything that sounded has died away: no voice plays and the echo and the reverb
    // have no tail left (a crushed output can be silent well before that).
    bool tailsGone() const {
        for (const SynthVoice& voice : engine->voices) {
            if (voice.active) return false;
        }
        for (const DrumVoice& drum : engine->drums) {
            if (drum.active || drum.waitingCount > 0) return false;
        }
        return engine->echoQuiet && engine->reverbQuiet;
    }

    // The host stands at atBeats until a whole second comes out as exact silence with every tail
    // gone (at most maxSeconds); false if that never happens.
    bool waitForSilence(double atBeats, int32_t maxSeconds = 180) {
        for (int32_t second = 0; second < maxSeconds; ++second) {
            const Take take = blocks(atBeats, static_cast<int64_t>(rate), false);
            if (test::energy(take.left) == 0.0 && test::energy(take.right) == 0.0 && tailsGone()) return true;
        }
        return false;
    }
};

// What a piece of the song's output lacks against a reference: the first frame that differs, or
// -1 when the two are the same samples.
int64_t firstDifference(const Take& a, const Take& b) {
    const size_t n = std::min(a.left.size(), b.left.size());
    for (size_t i = 0; i < n; ++i) {
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i]) return static_cast<int64_t>(i);
    }
    return a.left.size() == b.left.size() ? -1 : static_cast<int64_t>(n);
}

struct BounceCase {
    const char* name;
    uint32_t seed;
    int32_t genre;
    bool everyEffect;  // chorus, wobble, crush, lofi, pump, drive, echo and reverb all half on
};

const BounceCase bounceCases[] = {
    {"suggested effects", 0x5EED0000u + 977u * 3u, 3, false},
    {"every effect half on", 0x5EED0000u + 977u * 8u, 8, true},
    {"suggested effects, other song", 0x00C0FFEEu, 10, false},
};

test::Values settingsFor(const BounceCase& c, const Song& song) {
    test::Values v = test::songValues(song);
    if (c.everyEffect) {
        for (int32_t i = paramDelayMix; i <= paramLofi; ++i) v[i] = 0.5f;
        for (int32_t part = 0; part < trackCount; ++part) v[paramEcho + part] = v[paramSpace + part] = 0.5f;
    }
    return v;
}

constexpr int64_t bounceFrames = static_cast<int64_t>(rate * 4.0);  // two bars

// (a) an engine that stood still for a while bounces the song from bar 1; (b) the same engine
// plays another song, stops, waits for silence and bounces from bar 1 again; (c) a fresh engine
// bounces from bar 1 at once. All three are the same samples.
TEST(RepeatableBounces, BarOneBouncesAreTheSameWhateverPlayedBefore) {
    for (const BounceCase& c : bounceCases) {
        SCOPED_TRACE(c.name);
        const auto song = test::generatedSong(c.seed, c.genre);
        const auto other = test::generatedSong(c.seed ^ 0x13579BDFu, c.genre % 11 + 1);
        const test::Values settings = settingsFor(c, *song);

        HostDrive fresh(settings);
        fresh.load(*song);
        const Take reference = fresh.play(0.0, bounceFrames);
        ASSERT_GT(test::energy(reference.left), 0.0);

        HostDrive drive(settings);
        drive.load(*song);
        drive.standStill(0.0, static_cast<int64_t>(rate * 1.7));
        const Take first = drive.play(0.0, bounceFrames);
        EXPECT_EQ(firstDifference(first, reference), -1) << "after standing still";

        drive.load(*other);
        drive.play(0.0, static_cast<int64_t>(rate * 3.1));
        ASSERT_TRUE(drive.waitForSilence(6.2));
        drive.load(*song);
        const Take again = drive.play(0.0, bounceFrames);
        EXPECT_EQ(firstDifference(again, reference), -1) << "after another song";
    }
}

// (d) A bounce from a later position, the host stopped in between until silence, and once more:
// the same samples each time, and the same as a fresh engine's bounce from there.
TEST(RepeatableBounces, BouncesFromALaterPositionAreTheSameAfterAStop) {
    for (const BounceCase& c : bounceCases) {
        SCOPED_TRACE(c.name);
        const auto song = test::generatedSong(c.seed, c.genre);
        const test::Values settings = settingsFor(c, *song);
        constexpr double from = 8.0 + 0.37;  // bar 3, between beats

        HostDrive fresh(settings);
        fresh.load(*song);
        const Take reference = fresh.play(from, bounceFrames);
        ASSERT_GT(test::energy(reference.left), 0.0);

        HostDrive drive(settings);
        drive.load(*song);
        drive.play(0.0, static_cast<int64_t>(rate * 2.5));
        ASSERT_TRUE(drive.waitForSilence(5.0));
        const Take first = drive.play(from, bounceFrames);
        EXPECT_EQ(firstDifference(first, reference), -1) << "after playing from bar 1";
        ASSERT_TRUE(drive.waitForSilence(from + bounceFrames / samplesPerBeat));
        const Take second = drive.play(from, bounceFrames);
        EXPECT_EQ(firstDifference(second, reference), -1) << "after a stop";
    }
}

// (e) A jump while the transport plays through a stretch where nothing sounds (every part muted,
// the tails long gone): from the jump on, the samples of a fresh engine that starts there.
TEST(RepeatableBounces, AJumpWhileNothingSoundsPlaysAsAFreshStartThere) {
    for (const BounceCase& c : bounceCases) {
        SCOPED_TRACE(c.name);
        const auto song = test::generatedSong(c.seed, c.genre);
        const test::Values settings = settingsFor(c, *song);
        constexpr double to = 16.0;  // bar 5, where the parts play

        HostDrive fresh(settings);
        fresh.load(*song);
        const Take reference = fresh.play(to, bounceFrames);

        HostDrive drive(settings);
        drive.load(*song);
        drive.play(0.0, static_cast<int64_t>(rate * 2.0));
        for (int32_t part = 0; part < trackCount; ++part) drive.values[paramMute + part] = 1.0f;
        const double muted = 4.0;
        // a block that ends inside a chunk, and within the pump's duck of a beat
        drive.play(muted, static_cast<int64_t>(rate * 30.1));
        ASSERT_TRUE(drive.tailsGone());
        drive.values = settings;
        drive.values[paramRun] = 1.0f;
        EXPECT_EQ(firstDifference(drive.play(to, bounceFrames), reference), -1);
    }
}

// Effects that come on in the middle of a bounce start from nothing, whatever they held when
// they went off during an earlier song at another tempo: a bounce that turns the chorus, crush,
// lofi and wobble on after a second, and changes the echo time, against a fresh engine's.
TEST(RepeatableBounces, EffectsThatComeOnMidwayCarryNothingFromAnEarlierSong) {
    const auto song = test::generatedSong(0x5EED0000u + 977u * 6u, 6);
    const auto other = test::generatedSong(0x7E57AB1Eu, 2);
    test::Values plain = test::songValues(*song);
    for (int32_t i : {paramChorus, paramCrush, paramLofi, paramWobble}) plain[i] = 0.0f;
    test::Values lively = plain;
    for (int32_t i : {paramChorus, paramCrush, paramLofi, paramWobble}) lively[i] = 0.6f;
    lively[paramDelayTime] = 3.0f;
    const int64_t second = static_cast<int64_t>(rate);
    auto bounce = [&](HostDrive& drive) {
        drive.values = plain;
        drive.values[paramRun] = 1.0f;
        Take take = drive.play(0.0, second);
        drive.values = lively;
        drive.values[paramRun] = 1.0f;
        const Take rest = drive.play(2.0, 2 * second);
        take.left.insert(take.left.end(), rest.left.begin(), rest.left.end());
        take.right.insert(take.right.end(), rest.right.begin(), rest.right.end());
        return take;
    };
    HostDrive fresh(plain);
    fresh.load(*song);
    const Take reference = bounce(fresh);
    ASSERT_GT(test::energy(reference.left), 0.0);

    HostDrive drive(lively);
    drive.load(*other);
    drive.tempo = 97.0;
    drive.play(0.0, 2 * second);
    drive.values = plain;  // everything goes off while the song still sounds
    drive.values[paramRun] = 1.0f;
    drive.play(2.0 * 97.0 / 60.0, second / 2);
    ASSERT_TRUE(drive.waitForSilence(4.0));
    drive.tempo = 120.0;
    drive.load(*song);
    EXPECT_EQ(firstDifference(bounce(drive), reference), -1);
}

// The tails of the echo and the reverb come to exact silence once they have died away, so an
// engine comes to rest after any song, even with long repeats and a large room.
TEST(RepeatableBounces, EchoAndReverbTailsComeToExactSilence) {
    const auto song = test::generatedSong(0x5EED0000u + 977u * 5u, 5);
    test::Values settings = test::songValues(*song);
    for (int32_t part = 0; part < trackCount; ++part)
        settings[paramEcho + part] = settings[paramSpace + part] = 1.0f;
    settings[paramDelayMix] = settings[paramReverbMix] = settings[paramReverbSize] = 1.0f;
    settings[paramDelayFeedback] = 0.8f;
    HostDrive drive(settings);
    drive.load(*song);
    drive.play(0.0, static_cast<int64_t>(rate * 3.0));
    EXPECT_TRUE(drive.waitForSilence(6.0, 400));
    EXPECT_TRUE(drive.engine->echoQuiet);
    EXPECT_TRUE(drive.engine->reverbQuiet);
}

}  // namespace
}  // namespace mpc
