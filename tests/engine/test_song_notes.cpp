// The note enumeration behind the MIDI export equals what the sound engine plays: rendering the
// same song with a SoundEngine, every render call starts exactly the enumerated notes, in the
// engine's order, and each synth voice gets the enumerated gate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/playback.h"
#include "engine/song_notes.h"
#include "engine/sound_engine.h"
#include "generator/song_code.h"
#include "generator/song_generator.h"
#include "tests/engine/engine_rig.h"

namespace mpc {
namespace {

struct PlaybackCase {
    const char* what;
    uint32_t seed;
    int32_t genre;
    bool haveDensity;
    float density;
    bool haveSwing;
    float swing;
    double tempo;
    float rate;
    int32_t block;
    bool hostPlaying;
    int32_t bars;
};

// clang-format off
const PlaybackCase playbackCases[] = {
    // what                                 seed         genre dens?  dens  swing? swing tempo  rate     block host   bars
    {"trap, 32-frame calls, free running", 0x3C7A91D6u, 6,    false, 0.5f, false, 0.0f, 120.0, 44100.f, 32,   false, 4},
    {"hyperpop, every note, full swing",   0x00C0FFEEu, 1,    true,  1.0f, true,  1.0f, 97.0,  44100.f, 512,  true,  4},
    {"botanica, sparse, odd blocks",       0x5EED0001u, 2,    true,  0.0f, false, 0.0f, 140.0, 48000.f, 100,  false, 4},
    {"rnb, dense, half swing, host",       0x00ABCDEFu, 3,    true,  0.8f, true,  0.5f, 88.0,  22050.f, 64,   true,  4},
    {"synthwave, 32-frame calls",          0x13572468u, 8,    true,  0.6f, true,  0.25f, 110.0, 44100.f, 32,  false, 4},
    {"future rnb, long blocks",            0x0DDBA11u,  11,   false, 0.5f, false, 0.0f, 75.0,  44100.f, 1024, true,  4},
    {"nu disco acid slides, 32-frame calls", 0x00009AABu, 4,  true,  1.0f, false, 0.0f, 128.0, 44100.f, 32,   false, 4},
    {"nuwave, host blocks",                0xFACADE01u, 10,   true,  0.9f, false, 0.0f, 128.0, 44100.f, 256,  true,  4},
};
// clang-format on

struct Coverage {
    int legato = 0;
    int strummed = 0;
    int swung = 0;
    int cut = 0;
    int drums = 0;
};

// The case's song, composed from its seed and genre as `veldmoor` selects one, and the values it
// plays with: its suggested effects, and the case's density and swing where it sets them.
struct CaseSong {
    std::unique_ptr<Song> song = std::make_unique<Song>();
    std::vector<float> values;
};

CaseSong songFor(const PlaybackCase& c) {
    CaseSong s;
    generateSong(plainRequest(c.seed, c.genre), *s.song, false, 0, 0);
    const test::Values v = test::songValues(*s.song);
    s.values.assign(v.begin(), v.end());
    s.values[paramGenre] = static_cast<float>(c.genre);
    if (c.haveDensity) s.values[paramDensity] = c.density;
    if (c.haveSwing) s.values[paramSwing] = c.swing;
    return s;
}

// The case's calls over its bars, with the song's parameter values.
NoteSchedule scheduleFor(const PlaybackCase& c, const std::vector<float>& values) {
    NoteSchedule schedule;
    schedule.values = values.data();
    schedule.tempo = c.tempo;
    schedule.sampleRate = c.rate;
    schedule.blockFrames = c.block;
    schedule.hostPlaying = c.hostPlaying;
    schedule.frames = framesBefore(4.0 * c.bars, c.tempo, c.rate);
    return schedule;
}

// Renders the case with a SoundEngine and compares every call's played-notes ring entries and
// the synth voices' gates with the enumeration.
void checkPlayback(const PlaybackCase& c, Coverage& coverage) {
    SCOPED_TRACE(c.what);
    const CaseSong chosen = songFor(c);
    const Song& song = *chosen.song;
    const std::vector<float>& values = chosen.values;

    const NoteSchedule schedule = scheduleFor(c, values);

    auto engine = std::make_unique<SoundEngine>();
    setSampleRate(*engine, c.rate);
    engine->song.store(&song);
    const double spb = c.rate * 60.0 / c.tempo;
    std::vector<float> left(static_cast<size_t>(c.block)), right(static_cast<size_t>(c.block));

    // The engine mixes ahead of the output: enumerate the chunks it mixes beyond the last frame.
    NoteSchedule ahead = schedule;
    ahead.frames += 2 * engine->outputLead + 2 * chunkFrames;
    const std::vector<SongNote> notes = songNotes(song, ahead);
    ASSERT_FALSE(notes.empty());
    const uint64_t firstSlot = engine->outputRead;  // a run from silent lines mixes from there

    size_t next = 0;  // first enumerated note not yet matched
    uint32_t ringRead = 0;
    int64_t call = 0;
    int64_t mixed = 0;  // chunks mixed before this call
    for (int64_t at = 0; at < schedule.frames; at += c.block, ++call) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(c.block, schedule.frames - at));
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        render(*engine, left.data(), right.data(), n, values.data(), c.hostPlaying, nullptr, 0, c.tempo,
               transportBeats(at, c.tempo, c.rate));
        const uint32_t written = engine->noteRingWrite.load();
        ASSERT_LE(written - ringRead, static_cast<uint32_t>(noteRingSize));
        const auto mixedNow = static_cast<int64_t>((engine->wobbleWrite - firstSlot) / chunkFrames);

        const size_t first = next;
        for (; ringRead != written; ++ringRead) {
            const NoteRingEntry& e = engine->noteRing[ringRead % noteRingSize];
            ASSERT_LT(next, notes.size()) << "the engine started more notes than enumerated";
            const SongNote& expected = notes[next];
            ASSERT_TRUE(expected.chunk >= mixed && expected.chunk < mixedNow)
                << "note " << next << " enumerated for chunk " << expected.chunk << ", call " << call
                << " mixed chunks " << mixed << ".." << mixedNow;
            ASSERT_EQ(e.part, expected.part) << "note " << next;
            ASSERT_EQ(e.note, expected.note) << "note " << next;
            ASSERT_EQ(e.velocity, expected.velocity) << "note " << next;
            ++next;
        }
        ASSERT_TRUE(next == notes.size() || notes[next].chunk >= mixedNow)
            << "note " << next << " was enumerated for call " << call << " but not played";
        mixed = mixedNow;

        // Gates: with one chunk per call every note started in it can be found in its voice.
        if (c.block != chunkFrames) continue;
        const int64_t end = mixedNow * chunkFrames;
        for (size_t i = first; i < next; ++i) {
            const SongNote& note = notes[i];
            if (note.drumVoice >= 0) continue;
            const bool wasCut = note.lengthBeats < note.gateFrames / spb;
            if (wasCut) continue;
            const int64_t counted = std::max<int64_t>(0, end - note.startFrame);
            const int64_t remaining = note.gateFrames - counted;
            if (remaining <= 0) continue;
            bool found = false;
            for (int32_t s = 0; s < voicesPerPart; ++s) {
                const SynthVoice& v = engine->voices[note.part * voicesPerPart + s];
                found = found || (v.active && v.note == note.note && v.gateSamples == remaining &&
                                  v.stage != stageRelease);
            }
            EXPECT_TRUE(found) << "note " << i << " (part " << note.part << ", pitch " << note.note
                               << ") should hold " << remaining << " gate samples";
        }
    }
    size_t mixedNotes = 0;
    while (mixedNotes < notes.size() && notes[mixedNotes].chunk < mixed) ++mixedNotes;
    EXPECT_EQ(next, mixedNotes) << "enumerated notes the engine never started";

    for (const SongNote& note : notes) {
        coverage.legato += note.legato ? 1 : 0;
        coverage.drums += note.drumVoice >= 0 ? 1 : 0;
        coverage.cut += note.drumVoice < 0 && note.lengthBeats < note.gateFrames / spb ? 1 : 0;
        coverage.strummed += std::fabs(note.beat - note.tick / 24.0) > 1e-9 ? 1 : 0;
        coverage.swung += std::fabs(note.tick - std::round(note.tick)) > 1e-9 ? 1 : 0;
    }
}

TEST(SongNotes, EnumeratedNotesAreTheNotesTheEngineStarts) {
    Coverage coverage;
    for (const PlaybackCase& c : playbackCases) checkPlayback(c, coverage);
    // The fixtures reach every rule the enumeration mirrors.
    EXPECT_GT(coverage.legato, 0) << "no slide among the fixtures";
    EXPECT_GT(coverage.strummed, 0) << "no strum among the fixtures";
    EXPECT_GT(coverage.swung, 0) << "no swung note among the fixtures";
    EXPECT_GT(coverage.cut, 0) << "no note cut by the next one among the fixtures";
    EXPECT_GT(coverage.drums, 0);
}

TEST(SongNotes, DensityAndSwingShapeTheNotes) {
    PlaybackCase sparse = playbackCases[1];
    sparse.density = 0.0f;
    sparse.swing = 0.0f;
    PlaybackCase dense = playbackCases[1];
    dense.density = 1.0f;
    dense.swing = 0.5f;
    const auto notesOf = [](const PlaybackCase& c) {
        const CaseSong chosen = songFor(c);
        const std::vector<float>& values = chosen.values;
        return songNotes(*chosen.song, scheduleFor(c, values));
    };
    const std::vector<SongNote> few = notesOf(sparse);
    const std::vector<SongNote> many = notesOf(dense);
    EXPECT_LT(few.size(), many.size());
    // Swing 0.5 delays the second sixteenth of every eighth by 1.5 ticks; nothing else moves.
    for (const SongNote& n : few) EXPECT_DOUBLE_EQ(n.tick, std::round(n.tick));
    int swung = 0;
    for (const SongNote& n : many) {
        const double fraction = n.tick - std::floor(n.tick);
        EXPECT_TRUE(fraction == 0.0 || fraction == 0.5) << n.tick;
        swung += fraction == 0.5 ? 1 : 0;
    }
    EXPECT_GT(swung, 0);
}

TEST(SongNotes, NothingPlaysWithoutValuesOrWithPlayOff) {
    const CaseSong chosen = songFor(playbackCases[0]);
    NoteSchedule schedule;
    schedule.frames = 44100;
    EXPECT_TRUE(songNotes(*chosen.song, schedule).empty());
    std::vector<float> values = chosen.values;
    values[paramPlay] = 0.0f;
    schedule.values = values.data();
    EXPECT_TRUE(songNotes(*chosen.song, schedule).empty());
    values[paramPlay] = 1.0f;
    values[paramRun] = 1.0f;  // "Transport" with a stopped host
    schedule.hostPlaying = false;
    EXPECT_TRUE(songNotes(*chosen.song, schedule).empty());
}

}  // namespace
}  // namespace mpc
