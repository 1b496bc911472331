// The MIDI export, read back by a small independent parser: the file's framing, its tempo track,
// one named track per active part, and notes that are exactly the ones the engine plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine_constants.h"
#include "engine/song_notes.h"
#include "tests/tools/cli_rig.h"
#include "tests/tools/engine_playback.h"
#include "tools/veldmoor/midi_file.h"
#include "tools/veldmoor/song_session.h"

namespace mpc {
namespace {

// ---- a small Standard MIDI File reader, written from the file format alone -------------------

struct ParsedNote {
    int64_t on = 0;
    int64_t off = -1;
    int channel = 0;
    int pitch = 0;
    int velocity = 0;
    size_t onIndex = 0;   // position of the note-on among the track's events
    size_t offIndex = 0;  // position of its note-off
};

struct ParsedTrack {
    std::string name;
    std::vector<std::string> texts;
    std::vector<ParsedNote> notes;
    int64_t end = -1;       // tick of the end-of-track event
    int unmatchedOffs = 0;  // note-offs with no sounding note of that pitch
    int64_t tempo = -1;     // microseconds per quarter note
    std::vector<uint8_t> timeSignature;
    std::vector<uint8_t> keySignature;
};

struct ParsedFile {
    bool ok = false;
    int format = -1;
    int division = 0;
    std::vector<ParsedTrack> tracks;
};

struct Reader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool failed = false;
    uint32_t byte() {
        if (at >= bytes.size()) {
            failed = true;
            return 0;
        }
        return bytes[at++];
    }
    uint32_t be(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | byte();
        return v;
    }
    uint64_t varLen() {
        uint64_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint32_t b = byte();
            v = (v << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) return v;
        }
        failed = true;
        return v;
    }
    std::string tag() {
        std::string t;
        for (int i = 0; i < 4; ++i) t.push_back(static_cast<char>(byte()));
        return t;
    }
};

ParsedFile parseMidi(const std::vector<uint8_t>& bytes) {
    ParsedFile file;
    Reader r{bytes};
    if (r.tag() != "MThd" || r.be(4) != 6) return file;
    file.format = static_cast<int>(r.be(2));
    const uint32_t trackCount = r.be(2);
    file.division = static_cast<int>(r.be(2));
    for (uint32_t t = 0; t < trackCount; ++t) {
        if (r.tag() != "MTrk") return file;
        const size_t length = r.be(4);
        const size_t end = r.at + length;
        ParsedTrack track;
        std::map<std::pair<int, int>, std::vector<size_t>> sounding;  // (channel, pitch) -> notes
        int64_t tick = 0;
        uint32_t running = 0;
        size_t index = 0;
        while (r.at < end && !r.failed) {
            tick += static_cast<int64_t>(r.varLen());
            uint32_t status = r.byte();
            if (status < 0x80) {  // running status
                status = running;
                --r.at;
            }
            if (status == 0xFF) {
                const uint32_t type = r.byte();
                const size_t n = r.varLen();
                std::vector<uint8_t> data(
                    bytes.begin() + static_cast<long>(r.at),
                    bytes.begin() + static_cast<long>(std::min(r.at + n, bytes.size())));
                r.at += n;
                if (type == 0x03) track.name.assign(data.begin(), data.end());
                if (type == 0x01) track.texts.emplace_back(data.begin(), data.end());
                if (type == 0x51 && n == 3) track.tempo = (data[0] << 16) | (data[1] << 8) | data[2];
                if (type == 0x58) track.timeSignature = data;
                if (type == 0x59) track.keySignature = data;
                if (type == 0x2F) track.end = tick;
            } else if (status == 0xF0 || status == 0xF7) {
                r.at += r.varLen();
            } else {
                running = status;
                const uint32_t kind = status & 0xF0;
                const int channel = static_cast<int>(status & 0x0F);
                const uint32_t d1 = r.byte();
                const uint32_t d2 = (kind == 0xC0 || kind == 0xD0) ? 0 : r.byte();
                const auto key = std::make_pair(channel, static_cast<int>(d1));
                if (kind == 0x90 && d2 > 0) {
                    ParsedNote note;
                    note.on = tick;
                    note.channel = channel;
                    note.pitch = static_cast<int>(d1);
                    note.velocity = static_cast<int>(d2);
                    note.onIndex = index;
                    sounding[key].push_back(track.notes.size());
                    track.notes.push_back(note);
                } else if (kind == 0x80 || kind == 0x90) {
                    auto& open = sounding[key];
                    if (open.empty()) {
                        ++track.unmatchedOffs;
                    } else {
                        ParsedNote& note = track.notes[open.front()];
                        note.off = tick;
                        note.offIndex = index;
                        open.erase(open.begin());
                    }
                }
            }
            ++index;
        }
        if (r.at != end) return file;
        file.tracks.push_back(track);
    }
    file.ok = !r.failed && r.at == bytes.size();
    return file;
}

// ---- fixtures ---------------------------------------------------------------------------------

struct ExportCase {
    const char* what;
    uint32_t seed;
    int32_t genre;
    const char* density;  // nullptr: the default
    const char* swing;    // nullptr: the song's own
    const char* tempo;
    int32_t bars;
};

const ExportCase exportCases[] = {
    {"trap with 808 slides", 0x3C7A91D6u, 6, nullptr, nullptr, "120", 4},
    {"nu disco acid legato", 0x00009AABu, 4, "1", nullptr, "128", 4},
    {"hyperpop, sparse, swung", 0x00C0FFEEu, 1, "0.2", "0.8", "97", 4},
    {"synthwave, dense, slow", 0x13572468u, 8, "0.9", "0.3", "70", 3},
};

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// The note as the file must hold it: on tick, channel, pitch, velocity.
using NoteKey = std::tuple<int64_t, int, int, int>;

NoteKey expectedKey(const SongNote& n, const Song& song) {
    const int pitch = n.drumVoice >= 0 ? midiDrumNote(n.drumVoice, song.kit.percMode) : n.note;
    return {std::llround(n.beat * midiTicksPerBeat), midiChannel(n.part), pitch, midiVelocity(n)};
}

TEST(MidiFile, ExportedNotesAreTheNotesTheEnginePlays) {
    clitest::ScratchFolder folder;
    for (const ExportCase& c : exportCases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {
            "midi",  "--seed", hex(c.seed),           "--genre", std::to_string(c.genre), "--tempo",
            c.tempo, "--bars", std::to_string(c.bars)};
        if (c.density != nullptr) args.insert(args.end(), {"--density", c.density});
        if (c.swing != nullptr) args.insert(args.end(), {"--swing", c.swing});
        const std::string path = folder.file("song.mid");
        args.push_back(path);
        const clitest::CliResult result = clitest::runInProcess(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const ParsedFile file = parseMidi(clitest::readFile(path));
        ASSERT_TRUE(file.ok);

        // The same song and settings in-process.
        SongSelection selection;
        selection.request = plainRequest(c.seed, c.genre);
        SessionSettings settings;
        settings.haveDensity = c.density != nullptr;
        settings.density = c.density != nullptr ? std::stof(c.density) : 0.5f;
        settings.haveSwing = c.swing != nullptr;
        settings.swing = c.swing != nullptr ? std::stof(c.swing) : 0.0f;
        const auto session = openSession(selection, settings);
        const Song& song = session->song;
        const std::vector<float> values = enginePlainValues(*session);
        const double tempo = std::stod(c.tempo);

        // Framing and the tempo track.
        EXPECT_EQ(file.format, 1);
        EXPECT_EQ(file.division, midiTicksPerBeat);
        ASSERT_GE(file.tracks.size(), 2u);
        const ParsedTrack& meta = file.tracks[0];
        EXPECT_EQ(meta.name, song.name);
        EXPECT_EQ(meta.tempo, std::llround(60000000.0 / tempo));
        EXPECT_EQ(meta.timeSignature, (std::vector<uint8_t>{4, 2, 24, 8}));
        EXPECT_EQ(meta.keySignature.size(), 2u);
        EXPECT_TRUE(meta.notes.empty());
        const int64_t endTick = int64_t{4} * c.bars * midiTicksPerBeat;

        // One track per active part, in part order, named after it.
        std::vector<std::string> names;
        for (int32_t u = 0; u < trackCount; ++u) {
            bool active = song.tracks[u].active && values[static_cast<size_t>(paramMute + u)] < 0.5f;
            if (u == drumsTrack) active = active && values[paramDrumsOn] >= 0.5f;
            if (active) names.push_back(midiPartNames[u]);
        }
        std::vector<std::string> fileNames;
        std::vector<NoteKey> fileNotes;
        for (size_t t = 1; t < file.tracks.size(); ++t) {
            const ParsedTrack& track = file.tracks[t];
            fileNames.push_back(track.name);
            EXPECT_EQ(track.end, endTick) << track.name;
            EXPECT_EQ(track.unmatchedOffs, 0) << track.name;
            for (const ParsedNote& n : track.notes) {
                EXPECT_GE(n.off, n.on) << track.name << " note at " << n.on << " never ends";
                EXPECT_LE(n.off, endTick);
                fileNotes.emplace_back(n.on, n.channel, n.pitch, n.velocity);
            }
        }
        EXPECT_EQ(fileNames, names);

        // The file's notes are the enumerated notes...
        NoteSchedule schedule;
        schedule.values = values.data();
        schedule.tempo = tempo;
        schedule.sampleRate = 44100.0f;
        schedule.blockFrames = 512;
        schedule.hostPlaying = true;
        schedule.frames = framesBefore(4.0 * c.bars, tempo, 44100.0f);
        const std::vector<SongNote> notes = songNotes(song, schedule);
        std::vector<NoteKey> expected;
        for (const SongNote& n : notes) expected.push_back(expectedKey(n, song));
        std::sort(expected.begin(), expected.end());
        std::sort(fileNotes.begin(), fileNotes.end());
        EXPECT_EQ(fileNotes, expected);
        EXPECT_NE(result.out.find(std::to_string(notes.size()) + " notes"), std::string::npos);

        // ...and the enumerated notes are the ones the engine starts, call by call: the first
        // ones of those it starts, as it mixes a little ahead of the last frame.
        const std::vector<clitest::PlayedNote> played = clitest::playSong(song, schedule);
        ASSERT_GE(played.size(), notes.size());
        NoteSchedule mixedSchedule = schedule;
        mixedSchedule.frames = played.empty() ? 0 : played.back().endChunk * chunkFrames;
        EXPECT_EQ(songNotes(song, mixedSchedule).size(), played.size());
        for (size_t i = 0; i < notes.size(); ++i) {
            ASSERT_GE(notes[i].chunk, played[i].firstChunk) << "note " << i;
            ASSERT_LT(notes[i].chunk, played[i].endChunk) << "note " << i;
            ASSERT_EQ(played[i].part, notes[i].part) << "note " << i;
            ASSERT_EQ(played[i].note, notes[i].note) << "note " << i;
            ASSERT_EQ(played[i].velocity, notes[i].velocity) << "note " << i;
        }
    }
}

TEST(MidiFile, SlidesOverlapTheirPredecessorAsLegato) {
    clitest::ScratchFolder folder;
    const std::string path = folder.file("acid.mid");
    const clitest::CliResult result = clitest::runInProcess(
        {"midi", "--seed", "9AAB", "--genre", "Nu Disco", "--density", "1", "--bars", "4", path});
    ASSERT_EQ(result.status, 0) << result.err;
    const ParsedFile file = parseMidi(clitest::readFile(path));
    ASSERT_TRUE(file.ok);
    const ParsedTrack* bass = nullptr;
    for (const ParsedTrack& t : file.tracks) {
        if (t.name == "Bass") bass = &t;
    }
    ASSERT_NE(bass, nullptr);
    // A note that ends on the tick where another starts, on another pitch: in a legato pair the
    // new note's on comes first. Find at least one such pair, and no gap inside it.
    int legato = 0;
    for (const ParsedNote& a : bass->notes) {
        for (const ParsedNote& b : bass->notes) {
            if (&a != &b && a.off == b.on && a.pitch != b.pitch && a.offIndex > b.onIndex) ++legato;
        }
    }
    EXPECT_GT(legato, 0);
    // The bass plays one note at a time: no two of its notes overlap by a tick or more.
    std::vector<ParsedNote> sorted = bass->notes;
    std::sort(sorted.begin(), sorted.end(),
              [](const ParsedNote& x, const ParsedNote& y) { return x.on < y.on; });
    for (size_t i = 1; i < sorted.size(); ++i) EXPECT_LE(sorted[i - 1].off, sorted[i].on) << sorted[i].on;
}

// Hand-made notes for the writer's pairing of equal pitches.
SongNote handNote(int32_t pitch, double beat, double length) {
    SongNote n;
    n.part = leadTrack;
    n.note = pitch;
    n.velocity = 100;
    n.amplitude = 100 / 127.0f;
    n.beat = beat;
    n.lengthBeats = length;
    return n;
}

TEST(MidiFile, OverlappingEqualPitchesStayPaired) {
    Song song;
    MidiSongInfo info;
    info.name = "PAIRS";
    info.tempo = 120.0;
    info.lengthBeats = 8.0;
    info.partActive[leadTrack] = true;
    const std::vector<SongNote> notes = {
        handNote(60, 0.0, 2.0), handNote(60, 1.0, 2.0),  // the second starts while the first sounds
        handNote(64, 3.0, 4.0), handNote(64, 4.0, 1.0),  // a short one inside a long one
        handNote(67, 7.5, 3.0),                          // runs past the end
    };
    const ParsedFile file = parseMidi(buildMidiFile(song, notes, info));
    ASSERT_TRUE(file.ok);
    ASSERT_EQ(file.tracks.size(), 2u);
    const ParsedTrack& lead = file.tracks[1];
    EXPECT_EQ(lead.unmatchedOffs, 0);
    std::vector<std::tuple<int, int64_t, int64_t>> got;
    for (const ParsedNote& n : lead.notes) got.emplace_back(n.pitch, n.on, n.off);
    const int64_t q = midiTicksPerBeat;
    const std::vector<std::tuple<int, int64_t, int64_t>> want = {
        {60, 0, q}, {60, q, 3 * q}, {64, 3 * q, 4 * q}, {64, 4 * q, 5 * q}, {67, 7 * q + q / 2, 8 * q}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(lead.end, 8 * q);
}

TEST(MidiFile, KeySignatureFollowsKeyAndMode) {
    struct Row {
        int32_t key, mode, sharps, minor;
    };
    const Row rows[] = {
        {0, 0, 0, 0},    // C Major
        {9, 1, 0, 1},    // A Minor
        {2, 2, 0, 1},    // D Dorian
        {7, 3, 0, 0},    // G Mixolydian
        {5, 4, 0, 0},    // F Lydian
        {4, 5, 0, 1},    // E Phrygian
        {9, 6, 0, 1},    // A Harmonic Minor: the signature of A minor
        {4, 0, 4, 0},    // E Major
        {10, 0, -2, 0},  // Bb Major
        {6, 1, 3, 1},    // F# Minor
        {5, 1, -4, 1},   // F Minor
    };
    for (const Row& row : rows) {
        int32_t sharps = 99, minor = 99;
        midiKeySignature(row.key, row.mode, sharps, minor);
        EXPECT_EQ(sharps, row.sharps) << row.key << " " << row.mode;
        EXPECT_EQ(minor, row.minor) << row.key << " " << row.mode;
    }
}

TEST(MidiFile, DrumVoicesUseGeneralMidiNotes) {
    // kick, snare, clap, closed hat, open hat, perc, rim
    const int32_t expected[drumVoiceCount] = {36, 38, 39, 42, 46, 76, 37};
    for (int32_t v = 0; v < drumVoiceCount; ++v) EXPECT_EQ(midiDrumNote(v, 0), expected[v]) << v;
    EXPECT_EQ(midiDrumNote(drumPerc, 1), 56);  // cowbell
    EXPECT_EQ(midiDrumNote(drumPerc, 2), 45);  // tom
    EXPECT_EQ(midiDrumNote(7, 0), -1);
    EXPECT_EQ(midiChannel(drumsTrack), 9);
}

}  // namespace
}  // namespace mpc
