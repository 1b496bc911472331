// Loudness levelling: measurement length, the gain rule with its clamps and peak ceiling, solo
// measurements, which tracks are touched, and that a levelled song measures at its target.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/loudness.h"
#include "generator/song_generator.h"

namespace mpc {
namespace {

// A song with one audible note per beat on the lead and the bass and a kick on every beat.
Song fixtureSong() {
    Song song;
    for (int t = 0; t < trackCount; ++t) song.tracks[t].loopTicks = song.progressionTicks;
    song.tracks[bassTrack].baseOctave = 3;
    for (int beat = 0; beat < 16; ++beat) {
        NoteEvent note;
        note.start = beat * 24;
        note.length = 12;
        note.kind = eventChordTone;
        note.velocity = 100;
        song.tracks[leadTrack].events.push_back(note);
        note.kind = eventBassAnchor;
        song.tracks[bassTrack].events.push_back(note);
        NoteEvent kick;
        kick.start = beat * 24;
        kick.length = 6;
        kick.kind = eventDrumHit;
        kick.value = drumKick;
        kick.velocity = 110;
        song.tracks[drumsTrack].events.push_back(kick);
    }
    song.tracks[chordsTrack].active = false;  // no events, and inactive
    return song;
}

struct AnalysisEngine {
    SoundEngine engine;
    AnalysisEngine() { setSampleRate(engine, analysisRate); }
};

double measuredDb(const PartLoudness& m) { return 10.0 * std::log10(m.meanSquare); }

TEST(Loudness, MeasuresAtMostEightBeatsAt120Bpm) {
    struct Case {
        int32_t progressionTicks;
        double rate;
        int64_t frames;
    };
    // clang-format off
    const Case cases[] = {
        {384, 22050.0, 88200},  // capped at eight beats
        {192, 22050.0, 88200},
        {96, 22050.0, 44100},   // a shorter progression is measured over its own length
        {48, 22050.0, 22050},
        {1, 22050.0, 459},      // 1/24 beat: trunc(459.375)
        {0, 22050.0, 0},
        {-96, 22050.0, -44100}, // nothing is rendered for a non-positive length
        {384, 44100.0, 176400},
    };
    // clang-format on
    for (const Case& c : cases) {
        Song song;
        song.progressionTicks = c.progressionTicks;
        EXPECT_EQ(measureFrames(song, c.rate), c.frames) << c.progressionTicks << " @ " << c.rate;
    }
}

TEST(Loudness, GainFollowsTargetPeakCeilingAndClamps) {
    struct Case {
        const char* what;
        int32_t part;
        double db;  // measured mean square, dB
        float peak;
        double gain;
    };
    const Case cases[] = {
        {"silence keeps its level", 0, -120.0, 0.0f, 1.0},
        {"just below -90 dB is silence", 2, -90.5, 0.001f, 1.0},
        {"quiet but audible rises at most sixfold", 0, -80.0, 0.0001f, 6.0},
        {"loud is lowered at most to 0.2", 0, 0.0, 0.5f, 0.2},
        {"peak 1.4 at target is held to 0.7", 0, -18.0, 1.4f, 0.5},
        {"at target with a low peak stays", 3, -21.0, 0.1f, 1.0},
        {"6 dB under the drums target", 4, -21.5, 0.05f, std::pow(10.0, 6.0 / 20.0)},
        {"3 dB over the bass target", 2, -14.5, 0.2f, std::pow(10.0, -3.0 / 20.0)},
    };
    for (const Case& c : cases) {
        PartLoudness m;
        m.meanSquare = std::pow(10.0, c.db / 10.0);
        m.peak = c.peak;
        EXPECT_NEAR(levelGain(m, c.part), c.gain, 1e-7) << c.what;
    }
}

TEST(Loudness, SoloValuesMuteEveryOtherPartAndKeepEffectsSilent) {
    float values[engineValueCount];
    soloValues(bassTrack, values);
    for (int i = 0; i < trackCount; ++i) {
        EXPECT_EQ(values[valueMute + i], i == bassTrack ? 0.0f : 1.0f);
        EXPECT_EQ(values[valueLevel + i], 0.75f);
        EXPECT_EQ(values[valueEcho + i], 0.0f);
        EXPECT_EQ(values[valueSpace + i], 0.0f);
    }
    EXPECT_EQ(values[valueVolume], 0.5f);
    EXPECT_EQ(values[valueRun], 0.0f);  // "Always"
    for (int i = valueDelayMix; i <= valueLofi; ++i) EXPECT_EQ(values[i], 0.0f) << i;
}

TEST(Loudness, SoloMeasurementHearsOnlyItsOwnPart) {
    // Each on a fresh engine: voice phases carry over from one measurement to the next.
    AnalysisEngine a;
    AnalysisEngine b;
    const Song full = fixtureSong();
    Song leadOnly = fixtureSong();
    leadOnly.tracks[bassTrack].events.clear();
    leadOnly.tracks[drumsTrack].events.clear();

    const PartLoudness withOthers = measurePart(full, leadTrack, a.engine, analysisRate);
    const PartLoudness alone = measurePart(leadOnly, leadTrack, b.engine, analysisRate);
    EXPECT_GT(measuredDb(withOthers), -60.0);
    EXPECT_EQ(withOthers.frames, 88200);
    EXPECT_EQ(measuredDb(withOthers), measuredDb(alone));
    EXPECT_EQ(withOthers.peak, alone.peak);
    EXPECT_EQ(a.engine.song.load(), nullptr);

    Song shortSong = fixtureSong();
    shortSong.progressionTicks = 96;
    EXPECT_EQ(measurePart(shortSong, leadTrack, a.engine, analysisRate).frames, 44100);
}

TEST(Loudness, SilentInactiveAndEmptyTracksKeepTheirLevels) {
    AnalysisEngine a;
    Song song = fixtureSong();
    for (NoteEvent& e : song.tracks[bassTrack].events) e.threshold = 0.9f;  // above density 0.5: silent
    song.tracks[textureTrack].active = true;                                // active but no events
    song.tracks[chordsTrack].events = song.tracks[leadTrack].events;        // events but inactive
    const float before[4] = {song.tracks[0].patch.level, song.tracks[1].patch.level,
                             song.tracks[2].patch.level, song.tracks[3].patch.level};

    normalizeSongLevels(song, a.engine, analysisRate);
    EXPECT_NE(song.tracks[leadTrack].patch.level, before[leadTrack]);
    EXPECT_EQ(song.tracks[chordsTrack].patch.level, before[chordsTrack]);
    EXPECT_EQ(song.tracks[bassTrack].patch.level, before[bassTrack]);
    EXPECT_EQ(song.tracks[textureTrack].patch.level, before[textureTrack]);
    EXPECT_NE(song.drumGain, 1.0f);  // the drums scale drumGain
    EXPECT_EQ(a.engine.song.load(), nullptr);
}

TEST(Loudness, LevelledPartsMeasureAtTheirTargetOrPeakCeiling) {
    // Every measurement on a fresh engine, as each part's voices are when the levelling meets them.
    Song song = fixtureSong();
    double firstGain[trackCount] = {};
    for (int part : {leadTrack, bassTrack, drumsTrack}) {
        AnalysisEngine a;
        firstGain[part] = levelGain(measurePart(song, part, a.engine, analysisRate), part);
    }
    {
        AnalysisEngine a;
        normalizeSongLevels(song, a.engine, analysisRate);
    }
    int checked = 0;
    for (int part : {leadTrack, bassTrack, drumsTrack}) {
        if (firstGain[part] <= 0.2 || firstGain[part] >= 6.0) continue;  // clamped: no promise
        AnalysisEngine a;
        const PartLoudness again = measurePart(song, part, a.engine, analysisRate);
        const bool atTarget = std::fabs(measuredDb(again) - loudnessTargetDb[part]) < 0.1;
        const bool atCeiling = std::fabs(again.peak - 0.7f) < 0.01f;
        EXPECT_TRUE(atTarget || atCeiling)
            << "part " << part << ": " << measuredDb(again) << " dB, peak " << again.peak;
        EXPECT_NEAR(levelGain(again, part), 1.0, 0.012) << "part " << part;
        ++checked;
    }
    EXPECT_GE(checked, 1);  // the fixture must leave at least one part unclamped
}

TEST(Loudness, GeneratedSongsGetFiniteBoundedReproducibleLevels) {
    for (uint32_t seed : {0x12345678u, 0x0u, 0xCAFEF00Du, 0xFFFFFFFFu}) {
        for (int32_t genre : {1, 6, 11}) {
            const SongRequest request = deriveRequest(seed, genre, nullptr, false, SongRequest{});
            Song levelled;
            generateSong(request, levelled, false, 0, 0);
            Song original;
            generateSong(request, original, false, 0, 0);
            AnalysisEngine first;
            normalizeSongLevels(levelled, first.engine, analysisRate);

            AnalysisEngine fresh;
            Song again;
            generateSong(request, again, false, 0, 0);
            normalizeSongLevels(again, fresh.engine, analysisRate);
            for (int t = 0; t < melodicTrackCount; ++t) {
                const float ratio = levelled.tracks[t].patch.level / original.tracks[t].patch.level;
                EXPECT_TRUE(std::isfinite(ratio));
                EXPECT_GE(ratio, 0.2f * 0.9999f);
                EXPECT_LE(ratio, 6.0f * 1.0001f);
                EXPECT_EQ(levelled.tracks[t].patch.level, again.tracks[t].patch.level)
                    << std::hex << seed << " genre " << genre << " track " << t;
            }
            EXPECT_EQ(levelled.drumGain, again.drumGain) << std::hex << seed << " genre " << genre;
        }
    }
}

TEST(Loudness, LevelsDoNotDependOnWhatWasLevelledBefore) {
    const SongRequest request = deriveRequest(0x12345678u, 1, nullptr, false, SongRequest{});
    Song onFresh;
    generateSong(request, onFresh, false, 0, 0);
    AnalysisEngine fresh;
    normalizeSongLevels(onFresh, fresh.engine, analysisRate);

    // The same analysis engine after other songs (other kinds, noise, plucks) have been measured.
    AnalysisEngine used;
    for (uint32_t seed : {0xCAFEF00Du, 0x0BADBEEFu, 0x5EEDF00Du}) {
        Song other;
        generateSong(deriveRequest(seed, 0, nullptr, false, SongRequest{}), other, false, 0, 0);
        normalizeSongLevels(other, used.engine, analysisRate);
    }
    Song onUsed;
    generateSong(request, onUsed, false, 0, 0);
    normalizeSongLevels(onUsed, used.engine, analysisRate);

    for (int t = 0; t < melodicTrackCount; ++t) {
        EXPECT_EQ(onFresh.tracks[t].patch.level, onUsed.tracks[t].patch.level) << "track " << t;
    }
    EXPECT_EQ(onFresh.drumGain, onUsed.drumGain);
}

}  // namespace
}  // namespace mpc
