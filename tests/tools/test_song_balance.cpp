// Balance and headroom of composed songs as a producer hears them: levelled as a roll levels
// them and played with their own effects (and with the master effects off), measured with the
// tool's BS.1770 meter. No melodic part stands far above every other, a genre's songs are about
// equally loud, and the mix reaches the output stage with headroom, so the stage only catches peaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/loudness.h"
#include "engine/playback.h"
#include "engine/sound_engine.h"
#include "generator/genre_profiles.h"
#include "generator/request.h"
#include "generator/song_generator.h"
#include "tests/engine/engine_rig.h"
#include "tools/veldmoor/genre_tempos.h"
#include "tools/veldmoor/render_audio.h"

namespace mpc {
namespace {

constexpr double rate = 22050.0;
// The output stage passes everything far below its threshold unchanged: at 1/64 of the usual
// volume (a power of two), 64 times the output is the mix as it reaches the output stage.
constexpr float quietVolume = 0.5f / 64.0f;
constexpr float quietScale = 64.0f;

// Songs that once stood out: Botanica 5FAF438E clipped (a rim shot far above full scale on the
// drum bus), and in the other three the texture stood 7-8 LU above every other part.
constexpr std::pair<int32_t, uint32_t> knownSongs[] = {
    {2, 0x5FAF438Eu}, {9, 0xB9CF1690u}, {10, 0x5EE50A15u}, {11, 0x884D7632u}};

// Under emulation (the ARM targets, about thirty times slower) only the known songs: the levels
// are the same bits on every target (the levelled songs' digest checks that), so the native run
// of every genre speaks for all three.
bool emulated() { return std::string(VELDMOOR_TARGET_NAME) != "x86_64"; }

// Three seeds per genre, the known song first where the genre has one.
std::vector<uint32_t> seedsOf(int32_t genre) {
    std::vector<uint32_t> seeds;
    for (const auto& [known, seed] : knownSongs) {
        if (known == genre) seeds.push_back(seed);
    }
    if (emulated()) return seeds;
    for (uint32_t k = 1; seeds.size() < 3; ++k)
        seeds.push_back(0x9E3779B9u * k + 0x1234567u * static_cast<uint32_t>(genre));
    return seeds;
}

// The values a freshly composed song plays with, as the engine tests play it.
std::vector<float> songValues(const Song& song) {
    const test::Values v = test::songValues(song);
    return std::vector<float>(v.begin(), v.end());
}

// The master effects off, as a producer sets them to use their own: no echo or reverb return,
// chorus, crush, pump, wobble, drive or lofi.
std::vector<float> effectsOff(std::vector<float> v) {
    for (int32_t i : {paramDelayMix, paramReverbMix, paramChorus, paramCrush, paramPump, paramWobble,
                      paramDrive, paramLofi})
        v[static_cast<size_t>(i)] = 0.0f;
    return v;
}

struct Reading {
    double lufs = 0.0;
    double peakDb = 0.0;  // sample peak of the mix before the output stage, dBFS
};

// One cycle of the song's progression at its genre's tempo, `solo` alone (-1: every part).
Reading play(const Song& song, std::vector<float> values, double tempo, int32_t solo) {
    auto engine = std::make_unique<SoundEngine>();
    setSampleRate(*engine, rate);
    engine->song.store(&song);
    values[paramVolume] = quietVolume;
    if (solo >= 0) {
        for (int32_t i = 0; i < trackCount; ++i) values[paramMute + i] = i == solo ? 0.0f : 1.0f;
    }
    const auto frames = static_cast<int64_t>(song.progressionTicks / 24.0 * 60.0 / tempo * rate);
    LoudnessMeter meter(static_cast<int32_t>(rate));
    float left[512];
    float right[512];
    float interleaved[1024];
    float peak = 0.0f;
    for (int64_t at = 0; at < frames; at += 512) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(512, frames - at));
        render(*engine, left, right, n, values.data(), false, nullptr, 0, tempo, 0.0);
        for (int32_t i = 0; i < n; ++i) {
            interleaved[2 * i] = quietScale * left[i];
            interleaved[2 * i + 1] = quietScale * right[i];
            peak = std::max({peak, std::fabs(interleaved[2 * i]), std::fabs(interleaved[2 * i + 1])});
        }
        meter.add(interleaved, n);
    }
    LoudnessReading reading;
    EXPECT_TRUE(meter.read(reading));
    return {reading.integrated, 20.0 * std::log10(std::max(static_cast<double>(peak), 1e-9))};
}

struct SongReading {
    uint32_t seed = 0;
    Reading withEffects;
    Reading effectsOff;
    double part[melodicTrackCount] = {};  // LUFS with the song's effects; -inf when silent
    bool sounds[melodicTrackCount] = {};
};

// Every song of every genre once, levelled as a roll levels it.
const std::map<int32_t, std::vector<SongReading>>& readings() {
    static const std::map<int32_t, std::vector<SongReading>> all = [] {
        std::map<int32_t, std::vector<SongReading>> out;
        auto analysis = std::make_unique<SoundEngine>();
        setSampleRate(*analysis, analysisRate);
        for (int32_t genre = 1; genre < genreNameCount; ++genre) {
            const double tempo = genreTempo(genre).typical;
            for (uint32_t seed : seedsOf(genre)) {
                auto song = std::make_unique<Song>();
                generateSong(deriveRequest(seed, genre, nullptr, false, initialRequest()), *song, false, 0,
                             0);
                normalizeSongLevels(*song, *analysis, analysisRate);
                const std::vector<float> values = songValues(*song);
                SongReading r;
                r.seed = seed;
                r.withEffects = play(*song, values, tempo, -1);
                r.effectsOff = play(*song, effectsOff(values), tempo, -1);
                for (int32_t part = 0; part < melodicTrackCount; ++part) {
                    const Track& track = song->tracks[part];
                    if (!track.active || track.events.empty()) continue;
                    r.part[part] = play(*song, values, tempo, part).lufs;
                    r.sounds[part] = r.part[part] > -70.0;
                }
                out[genre].push_back(r);
            }
        }
        return out;
    }();
    return all;
}

TEST(SongBalance, NoMelodicPartStandsMoreThanSixLuAboveEveryOther) {
    for (const auto& [genre, songs] : readings()) {
        for (const SongReading& r : songs) {
            for (int32_t part = 0; part < melodicTrackCount; ++part) {
                if (!r.sounds[part]) continue;
                double loudestOther = -200.0;
                for (int32_t other = 0; other < melodicTrackCount; ++other) {
                    if (other != part && r.sounds[other])
                        loudestOther = std::max(loudestOther, r.part[other]);
                }
                if (loudestOther <= -200.0) continue;  // the only melodic part
                EXPECT_LE(r.part[part] - loudestOther, 6.0)
                    << genreName(genre) << " " << std::hex << r.seed << std::dec << " part " << part << " at "
                    << r.part[part] << " LUFS, the loudest other at " << loudestOther;
            }
        }
    }
}

TEST(SongBalance, AGenresSongsStayWithinFourLuOfEachOther) {
    if (emulated()) GTEST_SKIP() << "one song per genre under emulation; the native run compares them";
    for (const auto& [genre, songs] : readings()) {
        double lowest = 0.0;
        double highest = -200.0;
        for (const SongReading& r : songs) {
            lowest = std::min(lowest, r.withEffects.lufs);
            highest = std::max(highest, r.withEffects.lufs);
        }
        EXPECT_LE(highest - lowest, 4.0)
            << genreName(genre) << ": " << lowest << " .. " << highest << " LUFS";
    }
}

TEST(SongBalance, TheMixReachesTheOutputStageWithHeadroom) {
    // With the songs' effects every mix stays below -1 dBFS before the output stage; with the
    // master effects off (no drive to round the peaks) most stay below -1 dBFS and none passes
    // +2 dBFS, so the output stage catches peaks of a few dB at most.
    std::vector<double> off;
    for (const auto& [genre, songs] : readings()) {
        for (const SongReading& r : songs) {
            EXPECT_LE(r.withEffects.peakDb, -1.0) << genreName(genre) << " " << std::hex << r.seed;
            EXPECT_LE(r.effectsOff.peakDb, 2.0)
                << genreName(genre) << " " << std::hex << r.seed << " effects off";
            off.push_back(r.effectsOff.peakDb);
        }
    }
    ASSERT_FALSE(off.empty());
    std::sort(off.begin(), off.end());
    EXPECT_LE(off[off.size() / 2], -1.0) << "median peak with the master effects off";
}

}  // namespace
}  // namespace mpc
