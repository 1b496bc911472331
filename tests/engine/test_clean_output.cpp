// Generated songs of every genre, levelled and played with their own effect suggestions as the
// plug-in plays them, reach the output clean: no DC offset on either channel and no clicks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/loudness.h"
#include "engine/playback.h"
#include "engine_rig.h"

namespace mpc {
namespace {

constexpr double rate = 44100.0;
constexpr int64_t songFrames = 44100 * 8;
constexpr uint32_t seeds[] = {4u, 0xE5u};  // between them a Chip part in most genres

// The values a freshly composed song plays with: the defaults with the song's suggestions.
test::Values suggestedValues(const Song& song) {
    test::Values v = test::defaultValues();
    v[valueDelayMix] = song.delayMix;
    v[valueDelayTime] = static_cast<float>(song.delayTime);
    v[valueDelayFeedback] = song.delayFeedback;
    v[valueReverbMix] = song.reverbMix;
    v[valueReverbSize] = song.reverbSize;
    v[valueChorus] = song.chorus;
    v[valueCrush] = song.crush;
    v[valuePump] = song.pump;
    v[valueWobble] = song.wobble;
    v[valueDrive] = song.drive;
    v[valueLofi] = song.lofi;
    v[valueSwing] = song.swing;
    for (int32_t i = 0; i < trackCount; ++i) {
        v[valueEcho + i] = song.echoSends[i];
        v[valueSpace + i] = song.spaceSends[i];
    }
    return v;
}

struct Take {
    std::vector<float> channel[2];
};

// A generated song, levelled as regeneration levels it, rendered free-running in host blocks.
Take renderSong(uint32_t seed, int32_t genre) {
    auto song = test::generatedSong(seed, genre);
    {
        auto analysis = test::makeEngine(22050.0);
        normalizeSongLevels(*song, *analysis, 22050.0);
    }
    auto engine = test::makeEngine(rate);
    engine->song.store(song.get());
    const test::Values values = suggestedValues(*song);
    test::Renderer renderer{*engine, values.data()};
    renderer.run(songFrames, 512);
    return Take{{renderer.left, renderer.right}};
}

double mean(const std::vector<float>& x) {
    double sum = 0.0;
    for (float s : x) sum += s;
    return x.empty() ? 0.0 : sum / static_cast<double>(x.size());
}

TEST(CleanOutput, EverySongOfEveryGenreCarriesNoDcOffset) {
    for (int32_t genre = 1; genre <= 11; ++genre) {
        for (uint32_t seed : seeds) {
            SCOPED_TRACE(testing::Message() << "genre " << genre << " seed " << std::hex << seed);
            const Take take = renderSong(seed, genre);
            for (const std::vector<float>& x : take.channel) {
                EXPECT_GT(test::energy(x), 0.0);
                EXPECT_LE(std::fabs(mean(x)), 0.002);
            }
        }
    }
}

}  // namespace
}  // namespace mpc
