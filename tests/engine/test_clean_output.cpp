// Generated songs of every genre, levelled and played with their own effect suggestions as the
// plug-in plays them, reach the output clean: no DC offset on either channel and no clicks
// (a voice taken over, a retrigger, a pump step), apart from the drums' own sharp attacks.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/loudness.h"
#include "engine/playback.h"
#include "engine_rig.h"

namespace mpc {
namespace {

constexpr double rate = 44100.0;
constexpr int64_t songFrames = 44100 * 6;
constexpr uint32_t seeds[] = {1u, 4u, 0xE5u};  // among them a Chip part in most genres, Pluck bass, pump

struct Take {
    std::vector<float> channel[2];
    std::vector<int64_t> drumHits;  // first frame of every chunk in which a drum was hit
};

// A generated song, levelled as regeneration levels it, rendered free-running chunk by chunk.
Take renderSong(uint32_t seed, int32_t genre) {
    auto song = test::generatedSong(seed, genre);
    {
        auto analysis = test::makeEngine(22050.0);
        normalizeSongLevels(*song, *analysis, 22050.0);
    }
    auto engine = test::makeEngine(rate);
    engine->song.store(song.get());
    const test::Values values = test::songValues(*song);
    test::Renderer renderer{*engine, values.data()};
    Take take;
    for (int64_t at = 0; at < songFrames; at += chunkFrames) {
        renderer.block(chunkFrames);
        for (const DrumVoice& drum : engine->drums) {
            if (drum.active && drum.time * rate < chunkFrames + 0.5) {  // hit in this chunk
                take.drumHits.push_back(at);
                break;
            }
        }
    }
    take.channel[0] = renderer.left;
    take.channel[1] = renderer.right;
    return take;
}

// Each song once, for every check.
const Take& songTake(uint32_t seed, int32_t genre) {
    static std::map<std::pair<uint32_t, int32_t>, Take> takes;
    auto found = takes.find({seed, genre});
    if (found == takes.end()) found = takes.emplace(std::make_pair(seed, genre), renderSong(seed, genre)).first;
    return found->second;
}

// Clicks: frames where the second difference of the output stands far above its local level, the
// largest second difference within 5 ms around (the frames next to it left out: a step shows as
// two neighbouring spikes). A waveform's own corners recur within that time; a jump does not.
std::vector<int64_t> clicks(const std::vector<float>& x) {
    constexpr double floor = 0.03;  // smaller jumps are inaudible under music
    constexpr double above = 3.0;
    const int64_t around = static_cast<int64_t>(0.005 * rate);
    const int64_t n = static_cast<int64_t>(x.size());
    std::vector<double> d(x.size(), 0.0);
    for (int64_t i = 2; i < n; ++i) d[i] = std::fabs(double(x[i]) - 2.0 * x[i - 1] + x[i - 2]);
    std::vector<int64_t> found;
    for (int64_t i = around; i + around < n; ++i) {
        if (d[i] < floor) continue;
        double local = 0.0;
        for (int64_t k = i - around; k <= i + around; ++k) {
            if (k < i - 2 || k > i + 2) local = std::max(local, d[k]);
        }
        if (d[i] > above * local && (found.empty() || i - found.back() > 44)) found.push_back(i);
    }
    return found;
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
            const Take& take = songTake(seed, genre);
            for (const std::vector<float>& x : take.channel) {
                EXPECT_GT(test::energy(x), 0.0);
                EXPECT_LE(std::fabs(mean(x)), 0.002);
            }
        }
    }
}

// Drum hits start at full level on purpose (the kick's beater, a rim, a clap with its three
// bursts over 30 ms): a click within a hit's attack is the attack, wherever the wobble's delay
// (up to 12 ms) puts it.
TEST(CleanOutput, EverySongOfEveryGenrePlaysWithoutClicks) {
    const int64_t attack = static_cast<int64_t>(0.045 * rate);
    for (int32_t genre = 1; genre <= 11; ++genre) {
        for (uint32_t seed : seeds) {
            SCOPED_TRACE(testing::Message() << "genre " << genre << " seed " << std::hex << seed);
            const Take& take = songTake(seed, genre);
            for (const std::vector<float>& x : take.channel) {
                for (int64_t at : clicks(x)) {
                    const auto hit = std::upper_bound(take.drumHits.begin(), take.drumHits.end(), at);
                    const bool drumAttack = hit != take.drumHits.begin() && at - *(hit - 1) < attack;
                    EXPECT_TRUE(drumAttack) << "click at " << static_cast<double>(at) / rate << " s";
                }
            }
        }
    }
}

}  // namespace
}  // namespace mpc
