// Reading MIDI back into notes and comparing the instrument's with the export's.
#include "tests/lv2/midi_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/engine_constants.h"
#include "engine/midi_map.h"
#include "engine/song_notes.h"
#include "tools/veldmoor/midi_file.h"
#include "tools/veldmoor/song_session.h"

namespace mpc::lv2test {

namespace {

// Seven bits a byte, the highest first, with the top bit set on each byte but the last: 0x81 0x48
// gives 1 * 128 + 72 = 200. p is left just after the last byte read, where the caller goes on.
uint32_t readVarLen(const std::vector<uint8_t>& f, size_t& p) {
    uint32_t v = 0;
    while (p < f.size()) {
        const uint8_t b = f[p++];
        v = (v << 7) | (b & 0x7Fu);
        if ((b & 0x80u) == 0) break;
    }
    return v;
}

}  // namespace

void Pairing::event(double at, uint8_t status, uint8_t pitch, uint8_t velocity) {
    // A pitch is below 128, so no two channels share a key: channel 9 pitch 36 is 9 * 128 + 36 =
    // 1188.
    const int32_t key = (status & 0x0F) * 128 + pitch;
    // A note-on with velocity 0 is a note-off in MIDI and falls to the second branch. Other kinds
    // of message match neither branch and leave no trace.
    if ((status & 0xF0) == 0x90 && velocity > 0) {
        // An index, not a pointer: notes grows while others are open, and growing can move its
        // elements.
        open[key].push_back(notes.size());
        notes.push_back({status & 0x0F, pitch, velocity, at, -1.0});
    } else if ((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90) {
        auto& list = open[key];
        if (list.empty()) {
            ++unpaired;
            return;
        }
        // The oldest open note of the key ends first. Ons at 0 and 10 with offs at 20 and 30 give
        // the notes 0 to 20 and 10 to 30.
        notes[list.front()].off = at;
        list.erase(list.begin());
    }
}

std::vector<Note> fileNotes(const std::vector<uint8_t>& f, double spb) {
    Pairing pairing;
    // The header chunk of a Standard MIDI File takes 14 bytes: 4 of type, 4 of length and 6 of
    // data. The tracks follow.
    size_t p = 14;
    while (p + 8 <= f.size()) {
        const size_t length =
            (size_t{f[p + 4]} << 24) | (size_t{f[p + 5]} << 16) | (size_t{f[p + 6]} << 8) | f[p + 7];
        size_t q = p + 8;
        const size_t end = q + length;
        // Time restarts with each track chunk, while the pairing runs on through all of them.
        int64_t tick = 0;
        while (q < end) {
            tick += readVarLen(f, q);
            const uint8_t status = f[q++];
            // A meta event is a type byte, a length and that many data bytes. Its delta time is
            // already in tick, so skipping it moves no later note.
            if (status == 0xFF) {
                q += 1;
                const uint32_t n = readVarLen(f, q);
                q += n;
            } else {
                pairing.event(static_cast<double>(tick) / midiTicksPerBeat * spb, status, f[q], f[q + 1]);
                q += 2;
            }
        }
        p = end;
    }
    EXPECT_EQ(pairing.unpaired, 0);
    return pairing.notes;
}

std::vector<Note> exportedNotes(const SongSession& session, double tempo, float rate, int32_t blockFrames,
                                double beats) {
    const Song& song = session.song;
    // The schedule keeps only a pointer into this vector, which therefore has to live until
    // songNotes has run.
    const std::vector<float> values = enginePlainValues(session);
    NoteSchedule schedule;
    schedule.values = values.data();
    schedule.tempo = tempo;
    schedule.sampleRate = rate;
    schedule.blockFrames = blockFrames;
    schedule.hostPlaying = true;
    schedule.frames = framesBefore(beats, tempo, rate);
    MidiSongInfo info;
    info.tempo = tempo;
    info.lengthBeats = beats;
    for (int32_t u = 0; u < trackCount; ++u) {
        info.partActive[u] = song.tracks[u].active && values[paramMute + u] < 0.5f &&
                             (u != drumsTrack || values[paramDrumsOn] >= 0.5f);
    }
    // Frames per beat: 44100 Hz at tempo 120 gives 22050.
    return fileNotes(buildMidiFile(song, songNotes(song, schedule), info), rate * 60.0 / tempo);
}

void expectSameNotes(std::vector<Note> sent, std::vector<Note> expected, double spb, double endFrame) {
    ASSERT_FALSE(expected.empty());
    // Notes are matched by their place after sorting, so the order in which simultaneous events
    // were sent does not matter.
    const auto order = [](const Note& a, const Note& b) {
        if (a.channel != b.channel) return a.channel < b.channel;
        if (a.pitch != b.pitch) return a.pitch < b.pitch;
        return a.on < b.on || (a.on == b.on && a.off < b.off);
    };
    std::sort(expected.begin(), expected.end(), order);
    std::sort(sent.begin(), sent.end(), order);
    // The file holds whole ticks, rounded; the instrument sends whole frames.
    const double slack = spb / midiTicksPerBeat / 2 + 2.0;
    // Fatal, because the loop indexes sent by the size of expected.
    ASSERT_EQ(sent.size(), expected.size());
    int32_t drums = 0;
    int32_t onsAway = 0;
    int32_t offsAway = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const Note& e = expected[i];
        const Note& s = sent[i];
        drums += e.channel == midiChannel(drumsTrack) ? 1 : 0;
        // Fatal too: once channel or pitch differ, the two lists are out of step and the later
        // pairs mean nothing.
        ASSERT_EQ(s.channel, e.channel) << "note " << i;
        ASSERT_EQ(s.pitch, e.pitch) << "note " << i;
        EXPECT_EQ(s.velocity, e.velocity) << "note " << i;
        const double off = s.off < 0.0 ? endFrame : s.off;
        onsAway += std::fabs(s.on - e.on) > slack ? 1 : 0;
        offsAway += std::fabs(off - e.off) > slack ? 1 : 0;
        EXPECT_LE(std::fabs(s.on - e.on), slack)
            << "note " << i << " channel " << e.channel << " pitch " << e.pitch << ": on at " << s.on
            << ", the export at " << e.on;
        EXPECT_LE(std::fabs(off - e.off), slack)
            << "note " << i << " channel " << e.channel << " pitch " << e.pitch << ": off at " << off
            << ", the export at " << e.off;
    }
    EXPECT_EQ(onsAway, 0) << "of " << expected.size() << " notes";
    EXPECT_EQ(offsAway, 0) << "of " << expected.size() << " notes";
    EXPECT_GT(drums, 0);
}

}  // namespace mpc::lv2test
