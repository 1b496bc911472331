// Control glides: a step of the volume, a part level or an effect amount on an exposed pad makes
// no click, block-wise automation makes no zipper, the samples stay the same whatever the host's
// block sizes, and each glide lands on its new value exactly after its stated time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/control_glide.h"
#include "engine/playback.h"
#include "engine/render_taps.h"
#include "engine_rig.h"

namespace mpc {
namespace {

// A value set by the host from the call that starts at `frame` on.
struct Change {
    int64_t frame;
    int32_t index;
    float value;
};

struct Take {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float> chordsTap;  // the chords part's left output
};

// One long chord of the chords part alone (an analog pad: quick attack, full sustain), nothing else.
std::unique_ptr<Song> padSong() {
    auto song = test::emptySong();
    for (Track& track : song->tracks) track.active = false;
    Track& chords = song->tracks[chordsTrack];
    chords.active = true;
    chords.loopTicks = 96 * 64;
    chords.patch.attack = 0.01f;
    chords.patch.sustain = 1.0f;
    chords.patch.filterEnvAmount = 0.0f;
    chords.patch.cutoff = 0.25f;  // dark: its own bends are small beside a step
    chords.patch.resonance = 0.0f;
    chords.events = {test::noteEvent(eventWholeChord, 0, 96 * 60, 0, 100)};
    return song;
}

// Renders `frames` from a fresh engine in calls of `block` frames, a call also ending where a
// change is due (the host sets a value between two calls).
Take renderChanges(const Song& song, test::Values values, double rate, int64_t frames, int32_t block,
                   const std::vector<Change>& changes) {
    auto engine = test::makeEngine(rate);
    engine->song.store(&song);
    auto taps = std::make_unique<RenderTaps>();
    sizeRenderTaps(*taps, *engine);
    engine->taps = taps.get();
    Take take;
    take.left.assign(static_cast<size_t>(frames), 0.0f);
    take.right.assign(static_cast<size_t>(frames), 0.0f);
    take.chordsTap.assign(static_cast<size_t>(frames), 0.0f);
    std::vector<float> spare(static_cast<size_t>(frames), 0.0f);
    for (int64_t at = 0; at < frames;) {
        int64_t end = std::min<int64_t>(at + block, frames);
        for (const Change& c : changes) {
            if (c.frame == at) values[c.index] = c.value;
            if (c.frame > at && c.frame < end) end = c.frame;
        }
        const auto n = static_cast<int32_t>(end - at);
        for (int32_t j = 0; j < trackCount; ++j) {
            taps->partOut[j][0] = j == chordsTrack ? take.chordsTap.data() + at : nullptr;
            taps->partOut[j][1] = nullptr;
        }
        taps->noteCount = 0;
        render(*engine, take.left.data() + at, take.right.data() + at, n, values.data(), false, nullptr, 0,
               120.0, 0.0);
        at = end;
    }
    return take;
}

// The largest second difference of x over [from, to), and the largest magnitude.
double largestBend(const std::vector<float>& x, int64_t from, int64_t to) {
    double bend = 0.0;
    for (int64_t i = std::max<int64_t>(from, 2); i < to; ++i) {
        bend = std::max(bend, std::fabs(double(x[i]) - 2.0 * x[i - 1] + x[i - 2]));
    }
    return bend;
}

constexpr double rate = 44100.0;
constexpr int64_t changeFrame = 4096 * 8;  // 0.74 s: the pad sustains
constexpr int64_t window = 4096 * 3;       // beyond the echo's first repeat (3/16 s)

struct StepCase {
    const char* what;
    std::vector<Change> changes;  // the last one is the step measured
    bool dry;                     // from the dry values (no sends or effects) instead of the defaults
};

// The steps of the issue and the switches of each effect, each on the exposed pad: within the
// window after the step the output bends no more than the pad does steadily before it and with
// the new value held from the start (a step bends by the jump itself, far above either).
TEST(ControlGlide, AStepOfAControlOnASustainedPadMakesNoClick) {
    const auto song = padSong();
    const StepCase cases[] = {
        {"volume 0.5 to 0.1", {{changeFrame, paramVolume, 0.1f}}, false},
        {"volume 0.1 to 0.6", {{0, paramVolume, 0.1f}, {changeFrame, paramVolume, 0.6f}}, false},
        {"chords level 0.75 to 0.1", {{changeFrame, paramLevel + chordsTrack, 0.1f}}, false},
        {"chords level dry 0.75 to 0.1", {{changeFrame, paramLevel + chordsTrack, 0.1f}}, true},
        {"chords space send 1 to 0",
         {{0, paramReverbMix, 1.0f},
          {0, paramSpace + chordsTrack, 1.0f},
          {changeFrame, paramSpace + chordsTrack, 0.0f}},
         false},
        {"drive 0.15 to 1", {{changeFrame, paramDrive, 1.0f}}, false},
        {"drive 0.15 to off", {{changeFrame, paramDrive, 0.0f}}, false},
        {"drive off to 0.6", {{0, paramDrive, 0.0f}, {changeFrame, paramDrive, 0.6f}}, false},
        {"chorus 0.2 to 1", {{changeFrame, paramChorus, 1.0f}}, false},
        {"chorus off and on again", {{4096, paramChorus, 0.0f}, {changeFrame, paramChorus, 1.0f}}, false},
        {"wobble 0.3 to 1", {{0, paramWobble, 0.3f}, {changeFrame, paramWobble, 1.0f}}, false},
        {"wobble 1 to off", {{0, paramWobble, 1.0f}, {changeFrame, paramWobble, 0.0f}}, false},
        {"reverb mix 1 to 0", {{0, paramReverbMix, 1.0f}, {changeFrame, paramReverbMix, 0.0f}}, false},
        {"delay mix 1 to 0", {{0, paramDelayMix, 1.0f}, {changeFrame, paramDelayMix, 0.0f}}, false},
        {"lofi off and on again",
         {{0, paramLofi, 1.0f}, {4096, paramLofi, 0.0f}, {changeFrame, paramLofi, 1.0f}},
         true},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.what);
        const test::Values values = c.dry ? test::dryValues() : test::defaultValues();
        const int64_t frames = changeFrame + window;
        const Take stepped = renderChanges(*song, values, rate, frames, 512, c.changes);
        // the reference holds the new value from the start (and the other changes as they are)
        const Change step = c.changes.back();
        std::vector<Change> held = {{0, step.index, step.value}};
        for (const Change& other : c.changes) {
            if (other.index != step.index) held.push_back(other);
        }
        const Take reference = renderChanges(*song, values, rate, frames, 512, held);
        for (const std::vector<float>* x : {&stepped.left, &stepped.right}) {
            const double before = largestBend(*x, changeFrame - window, changeFrame);
            const double after =
                largestBend(x == &stepped.left ? reference.left : reference.right, changeFrame, frames);
            const double during = largestBend(*x, changeFrame, frames);
            ASSERT_GT(before, 0.0);
            EXPECT_LE(during, 1.25 * std::max(before, after))
                << "before " << before << ", new value " << after;
        }
    }
}

// Automation at one value per 512-frame block: the volume falls from 0.5 to 0.1 over a second
// in 86 steps (and a part level, dry, the same). Both act as a plain gain on a signal that does
// not depend on them (below the limiter's knee), so the output over the render at a held value
// is the gain of each frame: it moves by a small fraction of a step from one frame to the next,
// where a gain that stepped with each block would jump by the whole step.
TEST(ControlGlide, AutomationAtOneValuePerBlockMakesNoZipper) {
    const auto song = padSong();
    struct Case {
        const char* what;
        int32_t index;
        float from;
        float to;
        bool dry;
    };
    const Case cases[] = {
        {"volume", paramVolume, 0.5f, 0.1f, false},
        {"chords level", paramLevel + chordsTrack, 0.75f, 0.15f, true},
    };
    constexpr int64_t start = 4096 * 4;
    constexpr int32_t steps = 86;
    constexpr int64_t frames = start + 512 * (steps + 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Values values = c.dry ? test::dryValues() : test::defaultValues();
        values[c.index] = c.from;
        values[paramLevel + chordsTrack] *= 0.5f;  // below the limiter's knee throughout
        if (c.index != paramLevel + chordsTrack) values[c.index] = c.from;
        std::vector<Change> automation;
        for (int32_t k = 1; k <= steps; ++k) {
            const float value = c.from + (c.to - c.from) * static_cast<float>(k) / steps;
            automation.push_back(
                {start + 512 * k, c.index, c.index == paramLevel + chordsTrack ? 0.5f * value : value});
        }
        const Take held = renderChanges(*song, values, rate, frames, 512, {});
        const Take automated = renderChanges(*song, values, rate, frames, 512, automation);
        const std::vector<float>& plain = c.dry ? held.chordsTap : held.left;
        const std::vector<float>& moved = c.dry ? automated.chordsTap : automated.left;
        float peak = 0.0f;
        for (float x : held.left) peak = std::max(peak, std::fabs(x));
        ASSERT_LT(peak, 0.75f);
        double largestJump = 0.0;
        double previous = -1.0;
        int64_t measured = 0;
        for (int64_t i = start; i < frames; ++i) {
            if (std::fabs(plain[i]) < 0.02f) {
                previous = -1.0;
                continue;
            }
            const double gain = double(moved[i]) / plain[i];
            if (previous >= 0.0) largestJump = std::max(largestJump, std::fabs(gain - previous));
            previous = gain;
            ++measured;
        }
        ASSERT_GT(measured, (frames - start) / 4);
        const double step = std::fabs(c.to - c.from) / c.from / steps;  // the gain's change per block
        EXPECT_LT(largestJump, 0.05 * step) << "step " << step;
    }
}

// The host changes values between calls, at frames that are call boundaries for every split
// (and the renders below also end a call there): the glides run on the engine's own chunks, so
// every split gives the same samples.
TEST(ControlGlide, ChangesAtTheSameFramesGiveTheSameSamplesAtEveryBlockSize) {
    const auto song = test::generatedSong(0x6A1DE5u, 5);
    test::Values values = test::songValues(*song);
    values[paramPump] = 0.4f;
    const std::vector<Change> changes = {
        {4096, paramVolume, 0.2f},
        {4096, paramLevel + bassTrack, 0.3f},
        {4096, paramDrive, 0.9f},
        {4096, paramWobble, 0.5f},
        {8192, paramChorus, 0.9f},
        {8192, paramReverbMix, 0.9f},
        {8192, paramEcho + leadTrack, 0.8f},
        {8192, paramSpace + drumsTrack, 0.9f},
        {12288, paramDelayMix, 0.0f},
        {12288, paramCrush, 0.4f},
        {12288, paramLofi, 0.5f},
        {12288, paramPump, 0.0f},
        {16384, paramVolume, 0.6f},
        {16384, paramDrive, 0.0f},
        {16384, paramWobble, 0.0f},
        {16384, paramLevel + drumsTrack, 0.2f},
    };
    constexpr int64_t frames = 4096 * 6;
    const Take reference = renderChanges(*song, values, rate, frames, 512, changes);
    const Take unchanged = renderChanges(*song, values, rate, frames, 512, {});
    ASSERT_GT(test::energy(reference.left), 0.0);
    ASSERT_FALSE(reference.left == unchanged.left);
    for (int32_t block : {1, 7, 32, 100, 4096}) {
        SCOPED_TRACE(block);
        const Take take = renderChanges(*song, values, rate, frames, block, changes);
        EXPECT_TRUE(take.left == reference.left && take.right == reference.right);
        EXPECT_TRUE(take.chordsTap == reference.chordsTap);
    }
}

// After a change the output (or the part's own output) is that of the new value held from the
// start, bit for bit, from the frame at which the glide lands on it: the glide's stated time,
// whole chunks after the chunk that takes the change (the mix's chunks are mixed the output lead
// ahead of the output; the wobble's are the output's).
TEST(ControlGlide, EachGlideLandsOnItsValueAfterItsStatedTime) {
    const auto song = padSong();
    struct Case {
        const char* what;
        int32_t index;
        float from;
        float to;
        bool tap;       // compare the chords part's output instead of the mix
        bool mixSide;   // the glide runs on the mix's chunks (otherwise on the output's)
        float seconds;  // the stated glide time
    };
    const Case cases[] = {
        {"volume down", paramVolume, 0.5f, 0.1f, false, true, glideSeconds},
        {"volume up", paramVolume, 0.2f, 0.7f, false, true, glideSeconds},
        {"chords level", paramLevel + chordsTrack, 0.75f, 0.1f, true, true, glideSeconds},
        {"wobble off", paramWobble, 0.6f, 0.0f, false, false, wobbleGlideSeconds},
    };
    for (double at : {8000.0, 44100.0, 96000.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << at);
            const int32_t chunks = glideChunks(static_cast<float>(at), chunkFrames, c.seconds);
            EXPECT_NEAR(chunks * chunkFrames / at, c.seconds, 0.5 * chunkFrames / at);
            const int64_t change = 4096 * 4;
            const int64_t frames = change + 4096 + chunks * chunkFrames;
            test::Values values = test::dryValues();
            values[c.index] = c.from;
            const Take stepped = renderChanges(*song, values, at, frames, 512, {{change, c.index, c.to}});
            const Take held = renderChanges(*song, values, at, frames, 512, {{0, c.index, c.to}});
            const std::vector<float>& x = c.tap ? stepped.chordsTap : stepped.left;
            const std::vector<float>& y = c.tap ? held.chordsTap : held.left;
            int64_t lastDiffering = -1;
            for (int64_t i = 0; i < frames; ++i) {
                if (x[i] != y[i]) lastDiffering = i;
            }
            const int64_t lead = c.mixSide ? test::makeEngine(at)->outputLead : 0;
            const int64_t lands = change + lead + chunks * chunkFrames - 1;  // the glide's last frame
            EXPECT_LT(lastDiffering, lands);
            EXPECT_GE(lastDiffering, lands - chunkFrames) << "the glide took its whole time";
        }
    }
}

}  // namespace
}  // namespace mpc
