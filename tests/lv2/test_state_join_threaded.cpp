// A state restored in the middle of a song, as a host loads a preset or a session while the
// transport runs: the song in play joins the restored one the way a roll at the same frame does,
// the voices sounding ring on and the output neither falls silent nor steps beyond what the
// music itself has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/parameters.h"
#include "tests/lv2/lv2_host.h"

namespace mpc::lv2test {
namespace {

constexpr double rate = 44100.0;
constexpr uint32_t block = 512;
// 2.18 s in at 120 BPM, between sixteenths (5512.5 frames apart), where no note starts.
constexpr int changeBlock = 188;
constexpr int changeFrame = changeBlock * static_cast<int>(block);
constexpr int windowFrames = 220;            // 5 ms
constexpr int watchFrames = 44100 * 3 / 10;  // the 300 ms after the change
constexpr float rmsFloor = 1e-3f;            // a cut leaves +0; the songs never fall near it

struct Stereo {
    std::vector<float> left, right;
};

// Runs `blocks` blocks on a playing timeline from beat 0, calling `change` before block `at`
// (and `after` before the block that follows it).
template <typename Change, typename After>
Stereo renderTimeline(Lv2Host& host, int blocks, int at, Change change, After after) {
    Stereo out;
    Position p;
    for (int b = 0; b < blocks; ++b) {
        if (b == at) change();
        if (b == at + 1) after();
        host.addPosition(0, p);
        p.beats += block * p.bpm / (60.0 * rate);
        host.run(block);
        out.left.insert(out.left.end(), host.audio[0].begin(), host.audio[0].begin() + block);
        out.right.insert(out.right.end(), host.audio[1].begin(), host.audio[1].begin() + block);
    }
    return out;
}

float largestStep(const Stereo& s, int from, int to) {
    float worst = 0.0f;
    for (int i = std::max(from, 1); i < to; ++i) {
        const auto k = static_cast<size_t>(i);
        worst =
            std::max({worst, std::fabs(s.left[k] - s.left[k - 1]), std::fabs(s.right[k] - s.right[k - 1])});
    }
    return worst;
}

float quietestWindow(const Stereo& s, int from, int to, int* at) {
    float quietest = INFINITY;
    for (int w = from; w + windowFrames <= to; w += windowFrames) {
        double sum = 0.0;
        for (int i = w; i < w + windowFrames; ++i) {
            const auto k = static_cast<size_t>(i);
            sum += static_cast<double>(s.left[k]) * s.left[k] + static_cast<double>(s.right[k]) * s.right[k];
        }
        const auto rms = static_cast<float>(std::sqrt(sum / (2.0 * windowFrames)));
        if (rms < quietest) {
            quietest = rms;
            *at = w;
        }
    }
    return quietest;
}

TEST(LV2StateJoin, ARestoreMidSongJoinsAsARollDoes) {
    // The state of another song, saved by an instance that rolled once.
    Lv2Host source(rate, block);
    ASSERT_TRUE(source.open());
    source.activate();
    ASSERT_TRUE(waitForSong(source, ""));
    const std::string startup = songCode(source);
    source.controls[paramRoll] = 1.0f;
    source.run(16);
    source.controls[paramRoll] = 0.0f;
    ASSERT_TRUE(waitForSong(source, startup));
    LilvState* state = source.save();
    ASSERT_NE(state, nullptr);

    const int blocks = changeBlock + 44100 * 3 / 2 / static_cast<int>(block);
    Stereo rendered[2];
    for (int restore = 0; restore < 2; ++restore) {
        Lv2Host host(rate, block);
        ASSERT_TRUE(host.open());
        host.activate();
        ASSERT_TRUE(waitForSong(host, ""));
        if (restore == 1) {
            rendered[1] = renderTimeline(
                host, blocks, changeBlock, [&] { host.restore(state); }, [] {});
        } else {
            rendered[0] = renderTimeline(
                host, blocks, changeBlock, [&] { host.controls[paramRoll] = 1.0f; },
                [&] { host.controls[paramRoll] = 0.0f; });
        }
    }
    lilv_state_free(state);

    const Stereo& rolled = rendered[0];
    const Stereo& restored = rendered[1];
    ASSERT_EQ(std::memcmp(rolled.left.data(), restored.left.data(), changeFrame * sizeof(float)), 0);
    int at = 0;
    ASSERT_GT(quietestWindow(rolled, changeFrame, changeFrame + watchFrames, &at), rmsFloor)
        << "the roll sets the floor";
    // The steps the music itself has: the first song's, the rolled one's across its join and the
    // restored one's once it plays on its own (a roll draws a new song every run, so the restored
    // song's own steps belong to the measure too).
    const float musicStep =
        std::max({largestStep(rolled, 44100 / 2, changeFrame),
                  largestStep(rolled, changeFrame - 64, changeFrame + watchFrames),
                  largestStep(restored, changeFrame + watchFrames, static_cast<int>(restored.left.size()))});
    EXPECT_LE(largestStep(restored, changeFrame - 64, changeFrame + watchFrames), musicStep)
        << "the restored song's own steps reach "
        << largestStep(restored, changeFrame + watchFrames, static_cast<int>(restored.left.size()));
    const float quietest = quietestWindow(restored, changeFrame, changeFrame + watchFrames, &at);
    EXPECT_GT(quietest, rmsFloor) << "5 ms from " << (at - changeFrame) * 1000.0 / rate
                                  << " ms after the restore";
}

}  // namespace
}  // namespace mpc::lv2test
