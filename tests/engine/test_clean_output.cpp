// Generated songs of every genre, levelled and played with their own effect suggestions as the
// plug-in plays them, reach the output clean: no DC offset on either channel and no clicks
// (a voice taken over, a retrigger, a choke, a pump step), apart from the drums' own sharp attacks
// at the instants they are made: a hit's first frame and the clap's later bursts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/effects.h"
#include "engine/loudness.h"
#include "engine/playback.h"
#include "engine/song_notes.h"
#include "engine_rig.h"
#include "true_peak_meter.h"

namespace mpc {
namespace {

constexpr double rate = 44100.0;
constexpr int64_t songFrames = 44100 * 6;
constexpr uint32_t seeds[] = {1u, 4u, 0xE5u};  // among them a Chip part in most genres, Pluck bass, pump

struct Take {
    std::vector<float> channel[2];
    std::vector<double> attacks;  // output frames at which a drum attacks on purpose, in order
    double reach = 0.0;           // frames by which the wobble moves the output either way
};

// The frames at which the drums attack sharply by design: every hit's first frame, and for a clap
// the restarts of its second and third 10 ms bursts.
std::vector<double> drumAttacks(const Song& song, const test::Values& values) {
    NoteSchedule schedule;
    schedule.values = values.data();
    schedule.sampleRate = static_cast<float>(rate);
    schedule.blockFrames = chunkFrames;
    schedule.hostPlaying = false;
    schedule.frames = songFrames;
    std::vector<double> attacks;
    for (const SongNote& note : songNotes(song, schedule)) {
        if (note.part != drumsTrack) continue;
        const auto start = static_cast<double>(note.startFrame);
        attacks.push_back(start);
        if (note.drumVoice == drumClap) {
            attacks.push_back(start + 0.010 * rate);
            attacks.push_back(start + 0.020 * rate);
        }
    }
    std::sort(attacks.begin(), attacks.end());
    return attacks;
}

// A generated song, levelled as regeneration levels it, rendered free-running chunk by chunk;
// with drumsAlone the other parts are muted, so nothing covers a step of the drums; with
// effectsOff every master effect and return is off (as a producer using their own has them).
Take renderSong(uint32_t seed, int32_t genre, bool drumsAlone, bool effectsOff) {
    auto song = test::generatedSong(seed, genre);
    {
        auto analysis = test::makeEngine(22050.0);
        normalizeSongLevels(*song, *analysis, 22050.0);
    }
    auto engine = test::makeEngine(rate);
    engine->song.store(song.get());
    test::Values values = test::songValues(*song);
    if (drumsAlone) {
        for (int32_t u = 0; u < melodicTrackCount; ++u) values[paramMute + u] = 1.0f;
    }
    if (effectsOff) {
        for (int32_t i = paramDelayMix; i <= paramLofi; ++i) values[i] = 0.0f;
    }
    test::Renderer renderer{*engine, values.data()};
    for (int64_t at = 0; at < songFrames; at += chunkFrames) renderer.block(chunkFrames);
    Take take;
    take.channel[0] = renderer.left;
    take.channel[1] = renderer.right;
    take.attacks = drumAttacks(*song, values);
    take.reach = rate * values[paramWobble] * (wobbleSlowSeconds + wobbleFastSeconds);
    return take;
}

// Each song once, for every check.
const Take& songTake(uint32_t seed, int32_t genre, bool drumsAlone = false, bool effectsOff = false) {
    static std::map<std::tuple<uint32_t, int32_t, bool, bool>, Take> takes;
    const auto key = std::make_tuple(seed, genre, drumsAlone, effectsOff);
    auto found = takes.find(key);
    if (found == takes.end())
        found = takes.emplace(key, renderSong(seed, genre, drumsAlone, effectsOff)).first;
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

// The output stage keeps every song's true peak (4x oversampled) at or below -1 dBTP and every
// frame off full scale, with the songs' own effects and with every master effect off.
// Under emulation (the ARM targets, some thirty times slower) one song per genre: the songs and
// their samples are the same on every target (the digests check that), so the native run meters
// them all.
TEST(CleanOutput, EverySongOfEveryGenreStaysWithinTheTruePeakCeiling) {
    const bool emulated = std::string(VELDMOOR_TARGET_NAME) != "x86_64";
    for (bool effectsOff : {false, true}) {
        for (int32_t genre = 1; genre <= 11; ++genre) {
            for (uint32_t seed : seeds) {
                if (emulated && seed != seeds[0]) continue;
                SCOPED_TRACE(testing::Message() << "genre " << genre << " seed " << std::hex << seed
                                                << (effectsOff ? ", master effects off" : ""));
                const Take& take = songTake(seed, genre, false, effectsOff);
                for (const std::vector<float>& x : take.channel) {
                    EXPECT_LE(test::truePeakDb(x), -1.0);
                    float largest = 0.0f;
                    for (float v : x) largest = std::max(largest, std::fabs(v));
                    EXPECT_LT(largest, 1.0f);
                }
            }
        }
    }
}

// True when frame `at` is a drum's designed attack: within the wobble's reach of one, and the two
// frames in which the detector shows a step.
bool drumAttack(const Take& take, int64_t at) {
    const double from = static_cast<double>(at) - 2.0 - take.reach;
    const auto next = std::lower_bound(take.attacks.begin(), take.attacks.end(), from);
    return next != take.attacks.end() && *next <= static_cast<double>(at) + take.reach;
}

// Drum hits start at full level on purpose (a perc's tone at full level from its first sample, a
// rim, the clap's bursts): a click is allowed only where a drum attacks. Each song plays in full
// and with its drums alone, where no other part covers a step of theirs (a choke, a cut, a
// retrigger).
TEST(CleanOutput, EverySongOfEveryGenrePlaysWithoutClicks) {
    for (int32_t genre = 1; genre <= 11; ++genre) {
        for (uint32_t seed : seeds) {
            for (bool drumsAlone : {false, true}) {
                SCOPED_TRACE(testing::Message() << "genre " << genre << " seed " << std::hex << seed
                                                << (drumsAlone ? ", drums alone" : ""));
                const Take& take = songTake(seed, genre, drumsAlone);
                for (const std::vector<float>& x : take.channel) {
                    for (int64_t at : clicks(x)) {
                        EXPECT_TRUE(drumAttack(take, at))
                            << "click at " << static_cast<double>(at) / rate << " s";
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace mpc
