// Per-part outputs: each part's bus after its level, tone and mute, before the pump, sends,
// master effects, volume and limiter, handed out frame for frame with the mix (which the engine
// mixes ahead of its output); taking them leaves the mix unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/playback.h"
#include "engine/render_taps.h"
#include "engine_rig.h"

namespace mpc {
namespace {

constexpr int32_t kFrames = 44100;

struct TapRun {
    std::vector<float> left, right;
    std::vector<float> parts[trackCount][2];
};

// Renders kFrames of the song in blocks; with taps on, every part buffer is connected except
// the left one of skipPart.
TapRun run(const Song& song, const test::Values& values, bool taps, int32_t block, int32_t skipPart = -1) {
    auto engine = test::makeEngine(44100.0);
    engine->song.store(&song);
    auto tapRecord = std::make_unique<RenderTaps>();
    if (taps) {
        sizeRenderTaps(*tapRecord, *engine);
        engine->taps = tapRecord.get();
    }
    TapRun out;
    out.left.assign(kFrames, 0.0f);
    out.right.assign(kFrames, 0.0f);
    for (auto& part : out.parts) {
        for (auto& side : part) side.assign(kFrames, -7.0f);  // anything not written stays -7
    }
    for (int32_t at = 0; at < kFrames; at += block) {
        const int32_t n = std::min(block, kFrames - at);
        if (taps) {
            for (int32_t j = 0; j < trackCount; ++j) {
                for (int32_t c = 0; c < 2; ++c) {
                    tapRecord->partOut[j][c] =
                        j == skipPart && c == 0 ? nullptr : out.parts[j][c].data() + at;
                }
            }
            tapRecord->noteCount = 0;
        }
        render(*engine, out.left.data() + at, out.right.data() + at, n, values.data(), false, nullptr, 0,
               120.0, 0.0);
    }
    return out;
}

TEST(PartTaps, TakingThePartsLeavesTheMixBitForBit) {
    const auto song = test::generatedSong(0x3C7A91D6u, 6);
    for (int32_t block : {32, 100, 512}) {
        const TapRun plain = run(*song, test::defaultValues(), false, block);
        const TapRun tapped = run(*song, test::defaultValues(), true, block);
        EXPECT_EQ(0, std::memcmp(plain.left.data(), tapped.left.data(), kFrames * sizeof(float))) << block;
        EXPECT_EQ(0, std::memcmp(plain.right.data(), tapped.right.data(), kFrames * sizeof(float))) << block;
    }
}

// With no sends, no pump and no master effects the mix is the sum of the parts through the
// mix's 5 Hz DC blocker, times twice the volume (low enough that the limiter keeps gain 1), so
// the parts are exactly what the mix is made of.
TEST(PartTaps, DryPartsSumToTheMix) {
    const auto song = test::generatedSong(0x00C0FFEEu, 1);
    test::Values values = test::dryValues();
    values[paramVolume] = 0.1f;
    const TapRun r = run(*song, values, true, 128);
    const float pole = 1.0f - 2.0f * 3.14159265f * 5.0f / 44100.0f;
    float in[2] = {};
    float blocked[2] = {};
    double energyOf[trackCount] = {};
    float loudest = 0.0f;
    for (int32_t i = 0; i < kFrames; ++i) {
        float want[2];
        for (int32_t c = 0; c < 2; ++c) {
            float sum = 0.0f;
            for (int32_t j = 0; j < trackCount; ++j) sum += r.parts[j][c][i];
            blocked[c] = sum - in[c] + pole * blocked[c];
            in[c] = sum;
            want[c] = 0.2f * blocked[c];
        }
        for (int32_t j = 0; j < trackCount; ++j) energyOf[j] += double(r.parts[j][0][i]) * r.parts[j][0][i];
        loudest = std::max({loudest, std::fabs(want[0]), std::fabs(want[1])});
        ASSERT_NEAR(r.left[i], want[0], 1e-5f) << i;
        ASSERT_NEAR(r.right[i], want[1], 1e-5f) << i;
    }
    EXPECT_LT(loudest, 0.75f);  // no true peak near the ceiling
    EXPECT_GT(loudest, 0.1f);
    for (int32_t j = 0; j < trackCount; ++j) {
        if (song->tracks[j].active) {
            EXPECT_GT(energyOf[j], 0.0) << "part " << j;
        }
    }
}

struct LevelCase {
    const char* what;
    int32_t part;
    int32_t index;  // value changed
    float value;
    float expectedRatio;  // tap of the part against the default run; 0: silent
};

TEST(PartTaps, LevelAndMuteShapeOnlyTheirPart) {
    const auto song = test::generatedSong(0x00ABCDEFu, 3);
    const test::Values base = test::defaultValues();
    const TapRun reference = run(*song, base, true, 256);
    const LevelCase cases[] = {
        {"bass level halved", bassTrack, paramLevel + bassTrack, 0.375f, 0.5f},
        {"lead muted", leadTrack, paramMute + leadTrack, 1.0f, 0.0f},
        {"drums off", drumsTrack, paramDrumsOn, 0.0f, 0.0f},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::Values v = base;
        v[c.index] = c.value;
        const TapRun changed = run(*song, v, true, 256);
        for (int32_t j = 0; j < trackCount; ++j) {
            for (int32_t side = 0; side < 2; ++side) {
                for (int32_t i = 0; i < kFrames; ++i) {
                    const float want = j == c.part ? reference.parts[j][side][i] * c.expectedRatio
                                                   : reference.parts[j][side][i];
                    ASSERT_NEAR(changed.parts[j][side][i], want, 1e-6f) << "part " << j << " frame " << i;
                }
            }
        }
    }
}

TEST(PartTaps, AnUnconnectedBufferIsLeftAlone) {
    const auto song = test::generatedSong(0x3C7A91D6u, 6);
    const TapRun all = run(*song, test::defaultValues(), true, 64);
    const TapRun some = run(*song, test::defaultValues(), true, 64, chordsTrack);
    for (int32_t i = 0; i < kFrames; ++i) {
        ASSERT_EQ(some.parts[chordsTrack][0][i], -7.0f) << i;
        ASSERT_EQ(some.parts[chordsTrack][1][i], all.parts[chordsTrack][1][i]) << i;
    }
}

}  // namespace
}  // namespace mpc
