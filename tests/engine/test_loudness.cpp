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

// BS.1770 loudness of a measurement, LUFS.
double measuredLufs(const PartLoudness& m) { return -0.691 + 10.0 * std::log10(m.power); }

TEST(Loudness, MeasuresTheProgressionUpToThirtyTwoBeatsAt120Bpm) {
    struct Case {
        int32_t progressionTicks;
        double rate;
        int64_t frames;
    };
    // clang-format off
    const Case cases[] = {
        {1536, 22050.0, 352800}, // capped at 32 beats
        {768, 22050.0, 352800},
        {384, 22050.0, 176400},
        {192, 22050.0, 88200},
        {96, 22050.0, 44100},   // a shorter progression is measured over its own length
        {48, 22050.0, 22050},
        {1, 22050.0, 459},      // 1/24 beat: trunc(459.375)
        {0, 22050.0, 0},
        {-96, 22050.0, -44100}, // nothing is rendered for a non-positive length
        {384, 44100.0, 352800},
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
        double lufs;  // measured loudness
        float peak;
        double gain;
    };
    const Case cases[] = {
        {"silence keeps its level", 0, -200.0, 0.0f, 1.0},
        {"just below the -70 LUFS gate is silence", 2, -70.5, 0.001f, 1.0},
        {"quiet but audible rises at most sixfold", 0, -60.0, 0.0001f, 6.0},
        {"loud is lowered at most to 0.2", 0, 0.0, 0.5f, 0.2},
        {"peak 1.4 at target is held to the ceiling", 0, -21.0, 1.4f, 0.5 / 1.4},
        {"at target with a low peak stays", 3, -24.5, 0.1f, 1.0},
        {"6 dB under the drums target", 4, -26.5, 0.05f, std::pow(10.0, 6.0 / 20.0)},
        {"3 dB over the bass target", 2, -19.0, 0.2f, std::pow(10.0, -3.0 / 20.0)},
    };
    for (const Case& c : cases) {
        PartLoudness m;
        m.power = std::pow(10.0, (c.lufs + 0.691) / 10.0);
        m.peak = c.peak;
        EXPECT_NEAR(levelGain(m, c.part), c.gain, 1e-7) << c.what;
    }
}

TEST(Loudness, SoloValuesMuteEveryOtherPartAndKeepEffectsSilent) {
    float values[engineValueCount];
    soloValues(bassTrack, values);
    for (int i = 0; i < trackCount; ++i) {
        EXPECT_EQ(values[paramMute + i], i == bassTrack ? 0.0f : 1.0f);
        EXPECT_EQ(values[paramLevel + i], 0.75f);
        EXPECT_EQ(values[paramEcho + i], 0.0f);
        EXPECT_EQ(values[paramSpace + i], 0.0f);
    }
    EXPECT_EQ(values[paramVolume], 0.5f / 64.0f);  // far below the output stage's threshold
    EXPECT_EQ(values[paramRun], 0.0f);             // "Always"
    for (int i = paramDelayMix; i <= paramLofi; ++i) EXPECT_EQ(values[i], 0.0f) << i;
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
    EXPECT_GT(measuredLufs(withOthers), -60.0);
    EXPECT_EQ(withOthers.frames, 176400);
    EXPECT_EQ(withOthers.power, alone.power);
    EXPECT_EQ(withOthers.peak, alone.peak);
    EXPECT_EQ(a.engine.song.load(), nullptr);

    Song shortSong = fixtureSong();
    shortSong.progressionTicks = 96;
    EXPECT_EQ(measurePart(shortSong, leadTrack, a.engine, analysisRate).frames, 44100);
}

TEST(Loudness, MeasurementFollowsThePartLinearlyPastTheOutputStage) {
    // Loud drums: the measurement must see their level, not what the output stage makes of it.
    Song song = fixtureSong();
    for (NoteEvent& e : song.tracks[drumsTrack].events) e.velocity = 127;
    AnalysisEngine a;
    PartLoudness measured[3];
    const float gains[3] = {8.0f, 4.0f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        song.drumGain = gains[i];
        measured[i] = measurePart(song, drumsTrack, a.engine, analysisRate);
    }
    ASSERT_GT(measured[0].peak, 1.0f);  // louder than full scale
    EXPECT_NEAR(measured[0].peak / measured[2].peak, 8.0, 1e-4);
    EXPECT_NEAR(measured[1].peak / measured[2].peak, 4.0, 1e-4);
    EXPECT_NEAR(measuredLufs(measured[0]) - measuredLufs(measured[2]), 20.0 * std::log10(8.0), 0.01);
}

TEST(Loudness, MeasuresPartsThatOnlyPlayLateInTheProgression) {
    // A texture that plays only in the last eight beats of a 16-beat progression is heard, and
    // measured by its own notes: as loud as the same notes played all through.
    Song song = fixtureSong();
    song.tracks[textureTrack].active = true;
    song.tracks[textureTrack].baseOctave = 5;
    for (int beat = 8; beat < 16; ++beat) {
        NoteEvent note;
        note.start = beat * 24;
        note.length = 12;
        note.kind = eventChordTone;
        note.velocity = 100;
        song.tracks[textureTrack].events.push_back(note);
    }
    AnalysisEngine a;
    const PartLoudness late = measurePart(song, textureTrack, a.engine, analysisRate);
    EXPECT_GT(measuredLufs(late), -50.0);
    // Gated: the silent first half does not pull the part's loudness down by 3 dB.
    Song whole = song;
    whole.tracks[textureTrack].events.clear();
    for (int beat = 0; beat < 16; ++beat) {
        NoteEvent note = song.tracks[textureTrack].events.front();
        note.start = beat * 24;
        whole.tracks[textureTrack].events.push_back(note);
    }
    const PartLoudness all = measurePart(whole, textureTrack, a.engine, analysisRate);
    EXPECT_NEAR(measuredLufs(late), measuredLufs(all), 0.5);
}

TEST(Loudness, HighPartsWeighMoreThanLowOnesAsTheEarHearsThem) {
    // The same notes three octaves apart, at the same plain level: K-weighting hears the high one
    // louder (its shelf lifts what lies above about 2 kHz) and the very low one softer.
    auto loudnessAt = [](int8_t octave) {
        Song song = fixtureSong();
        song.tracks[leadTrack].baseOctave = octave;
        song.tracks[leadTrack].patch.kind = kindAdditive;
        AnalysisEngine a;
        return measurePart(song, leadTrack, a.engine, analysisRate);
    };
    const PartLoudness low = loudnessAt(2);
    const PartLoudness high = loudnessAt(8);
    ASSERT_GT(low.power, 0.0);
    ASSERT_GT(high.power, 0.0);
    // At equal peaks the high part measures several LU above the low one.
    const double peakDb = 20.0 * std::log10(static_cast<double>(high.peak) / low.peak);
    EXPECT_GT(measuredLufs(high) - measuredLufs(low) - peakDb, 3.0);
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
        const bool atTarget = std::fabs(measuredLufs(again) - loudnessTargetLufs[part]) < 0.1;
        const bool atCeiling = std::fabs(again.peak - partPeakCeiling) < 0.01;
        EXPECT_TRUE(atTarget || atCeiling)
            << "part " << part << ": " << measuredLufs(again) << " LUFS, peak " << again.peak;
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
