// The MIDI the instrument sends while it plays is the MIDI export of the same song and settings:
// the same notes on the same channels with the same velocities, note-ons where the export has
// them and note-offs where it ends them, to within the file's resolution (and the chunk a drum
// hit starts in). Also the event framing: offs before ons on a frame, every off paired.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/midi_map.h"
#include "engine/playback.h"
#include "engine/render_taps.h"
#include "engine/song_notes.h"
#include "engine/sound_engine.h"
#include "lv2/note_out.h"
#include "tools/veldmoor/midi_file.h"
#include "tools/veldmoor/song_session.h"

namespace mpc {
namespace {

struct OutCase {
    const char* what;
    uint32_t seed;
    int32_t genre;
    float density;
    float swing;
    double tempo;
    float rate;
    int32_t block;
    int32_t bars;
};

const OutCase outCases[] = {
    // what                                seed         genre density swing tempo  rate     block bars
    {"trap at the export's settings",      0x3C7A91D6u, 6,    0.5f,   0.0f, 120.0, 44100.f, 512,  8},
    {"hyperpop, every note, full swing",   0x00C0FFEEu, 1,    1.0f,   1.0f, 97.0,  44100.f, 512,  4},
    {"nu disco acid slides, short blocks", 0x00009AABu, 4,    1.0f,   0.0f, 128.0, 48000.f, 64,   4},
    {"rnb, dense, odd blocks",             0x00ABCDEFu, 3,    0.8f,   0.5f, 88.0,  22050.f, 100,  4},
    {"future rnb, long blocks",            0x0DDBA11u,  11,   0.5f,   0.0f, 75.0,  96000.f, 2048, 4},
};

// One note as read back: channel, pitch, velocity and its on and off in frames.
struct Note {
    int32_t channel;
    int32_t pitch;
    int32_t velocity;
    double on;
    double off;
};

// Pairs note-ons and note-offs per channel and pitch, in time order.
struct Pairing {
    std::map<int32_t, std::vector<size_t>> open;  // channel * 128 + pitch -> notes sounding
    std::vector<Note> notes;
    int32_t unpaired = 0;
    void event(double at, uint8_t status, uint8_t pitch, uint8_t velocity) {
        const int32_t key = (status & 0x0F) * 128 + pitch;
        if ((status & 0xF0) == 0x90 && velocity > 0) {
            open[key].push_back(notes.size());
            notes.push_back({status & 0x0F, pitch, velocity, at, -1.0});
        } else if ((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90) {
            auto& list = open[key];
            if (list.empty()) {
                ++unpaired;
                return;
            }
            notes[list.front()].off = at;
            list.erase(list.begin());
        }
    }
};

uint32_t readVarLen(const std::vector<uint8_t>& f, size_t& p) {
    uint32_t v = 0;
    while (p < f.size()) {
        const uint8_t b = f[p++];
        v = (v << 7) | (b & 0x7Fu);
        if ((b & 0x80u) == 0) break;
    }
    return v;
}

// The notes of a Standard MIDI File written by buildMidiFile, times in frames at spb.
std::vector<Note> fileNotes(const std::vector<uint8_t>& f, double spb) {
    Pairing pairing;
    size_t p = 14;
    while (p + 8 <= f.size()) {
        const size_t length = (size_t{f[p + 4]} << 24) | (size_t{f[p + 5]} << 16) |
                              (size_t{f[p + 6]} << 8) | f[p + 7];
        size_t q = p + 8;
        const size_t end = q + length;
        int64_t tick = 0;
        while (q < end) {
            tick += readVarLen(f, q);
            const uint8_t status = f[q++];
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

// What the shell sends over the case's run, frames from the start; notes still sounding at the
// end are ended there, as the export cuts them.
std::vector<Note> liveNotes(const OutCase& c, const Song& song, const std::vector<float>& values,
                            int64_t total) {
    auto engine = std::make_unique<SoundEngine>();
    setSampleRate(*engine, c.rate);
    engine->song.store(&song);
    auto taps = std::make_unique<RenderTaps>();
    auto out = std::make_unique<NoteOut>();
    engine->taps = taps.get();
    std::vector<float> left(static_cast<size_t>(c.block)), right(static_cast<size_t>(c.block));
    Pairing pairing;
    const auto take = [&](int64_t at) {
        int32_t last = 0;
        for (int32_t i = 0; i < out->eventCount; ++i) {
            const MidiOutEvent& e = out->events[i];
            EXPECT_GE(e.frame, last) << "events out of frame order";
            last = e.frame;
            pairing.event(static_cast<double>(at + e.frame), e.bytes[0], e.bytes[1], e.bytes[2]);
        }
    };
    for (int64_t at = 0; at < total; at += c.block) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(c.block, total - at));
        taps->noteCount = 0;
        render(*engine, left.data(), right.data(), n, values.data(), true, nullptr, 0, c.tempo,
               transportBeats(at, c.tempo, c.rate));
        noteOutBegin(*out);
        noteOutBlock(*out, &song, taps->notes, taps->noteCount, n);
        EXPECT_EQ(out->eventsLost, 0);
        take(at);
    }
    noteOutBegin(*out);
    noteOutAllOff(*out, 0);
    take(total);
    EXPECT_EQ(taps->notesLost, 0);
    EXPECT_EQ(pairing.unpaired, 0);
    return pairing.notes;
}

TEST(MidiOut, TheNotesSentAreTheNotesOfTheExport) {
    for (const OutCase& c : outCases) {
        SCOPED_TRACE(c.what);
        SongSelection selection;
        selection.request = plainRequest(c.seed, c.genre);
        SessionSettings settings;
        settings.haveDensity = true;
        settings.density = c.density;
        settings.haveSwing = true;
        settings.swing = c.swing;
        const auto session = openSession(selection, settings);
        const Song& song = session->song;
        const std::vector<float> values = enginePlainValues(*session);

        const double beats = 4.0 * c.bars;
        NoteSchedule schedule;
        schedule.values = values.data();
        schedule.tempo = c.tempo;
        schedule.sampleRate = c.rate;
        schedule.blockFrames = c.block;
        schedule.hostPlaying = true;
        schedule.frames = framesBefore(beats, c.tempo, c.rate);
        MidiSongInfo info;
        info.tempo = c.tempo;
        info.lengthBeats = beats;
        for (int32_t u = 0; u < trackCount; ++u) {
            info.partActive[u] = song.tracks[u].active && values[valueMute + u] < 0.5f &&
                                 (u != drumsTrack || values[valueDrumsOn] >= 0.5f);
        }
        const double spb = c.rate * 60.0 / c.tempo;
        std::vector<Note> expected = fileNotes(buildMidiFile(song, songNotes(song, schedule), info), spb);
        std::vector<Note> sent = liveNotes(c, song, values, schedule.frames);
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(sent.size(), expected.size());

        const auto order = [](const Note& a, const Note& b) {
            if (a.channel != b.channel) return a.channel < b.channel;
            if (a.pitch != b.pitch) return a.pitch < b.pitch;
            return a.on < b.on;
        };
        std::sort(expected.begin(), expected.end(), order);
        std::sort(sent.begin(), sent.end(), order);
        // The file rounds to 1/960 of a beat; a sent note sits on the voice's first frame, which
        // for a drum hit and a slide is the first frame of its 32-frame chunk (never later than
        // the musical position).
        const double tick = spb / midiTicksPerBeat;
        int32_t drums = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            const Note& e = expected[i];
            const Note& s = sent[i];
            const bool drum = e.channel == midiChannel(drumsTrack);
            drums += drum ? 1 : 0;
            const double slack = tick / 2 + 2.0;
            const bool chunkStart = static_cast<int64_t>(s.on) % c.block % chunkFrames == 0;
            const double early = slack + (chunkStart ? chunkFrames : 0);
            ASSERT_EQ(s.channel, e.channel) << "note " << i;
            ASSERT_EQ(s.pitch, e.pitch) << "note " << i;
            EXPECT_EQ(s.velocity, e.velocity) << "note " << i;
            EXPECT_TRUE(s.on >= e.on - early && s.on <= e.on + slack)
                << "note " << i << " channel " << e.channel << " pitch " << e.pitch << ": on at "
                << s.on << ", the export at " << e.on;
            EXPECT_TRUE(s.off >= e.off - early - tick && s.off <= e.off + slack + tick)
                << "note " << i << " channel " << e.channel << " pitch " << e.pitch << ": off at "
                << s.off << ", the export at " << e.off;
        }
        EXPECT_GT(drums, 0);
    }
}

// A hand-made run of starts: lengths from gates, cuts by the next note of a one-at-a-time part,
// slides overlapping, the same pitch again, stop releasing the synths but not the drums.
TEST(MidiOut, LengthsFollowTheVoices) {
    Song song;
    song.tracks[leadTrack].patch.polyphony = 1;  // one at a time
    song.tracks[chordsTrack].patch.polyphony = 6;
    song.kit.percMode = 1;
    auto out = std::make_unique<NoteOut>();
    const auto start = [](int32_t part, int32_t note, int32_t frame, int32_t gate, bool legato = false) {
        StartedNote s;
        s.part = part;
        s.note = note;
        s.drumVoice = part == drumsTrack ? note : -1;
        s.velocity = 100;
        s.amplitude = 0.5f;
        s.frame = frame;
        s.gateFrames = gate;
        s.legato = legato;
        return s;
    };
    StartedNote stop;
    stop.part = releasedAllPart;
    stop.frame = 900;
    const StartedNote starts[] = {
        start(leadTrack, 60, 10, 500),          // cut by the next lead note at 100
        start(leadTrack, 62, 100, 50),          // ends with its gate at 150
        start(leadTrack, 64, 200, 400),         // slid to 67 at 300
        start(leadTrack, 67, 300, 1000, true),  // released by the stop at 900
        start(chordsTrack, 48, 0, 2000),        // released by the stop
        start(chordsTrack, 48, 400, 100),       // the same pitch again: the first one ends here
        start(drumsTrack, drumPerc, 50, 5000),  // rings past the stop
        stop,
    };
    noteOutBegin(*out);
    noteOutBlock(*out, &song, starts, static_cast<int32_t>(std::size(starts)), 1024);
    struct Want {
        int32_t frame;
        uint8_t status, pitch;
    };
    const Want want[] = {
        {0, 0x91, 48},   {10, 0x90, 60}, {50, 0x99, 56},  {100, 0x80, 60}, {100, 0x90, 62},
        {150, 0x80, 62}, {200, 0x90, 64}, {300, 0x90, 67}, {300, 0x80, 64}, {400, 0x81, 48},
        {400, 0x91, 48}, {500, 0x81, 48}, {900, 0x80, 67},
    };
    ASSERT_EQ(out->eventCount, static_cast<int32_t>(std::size(want)));
    for (int32_t i = 0; i < out->eventCount; ++i) {
        const MidiOutEvent& e = out->events[i];
        EXPECT_EQ(e.frame, want[i].frame) << "event " << i;
        EXPECT_EQ(e.bytes[0], want[i].status) << "event " << i;
        EXPECT_EQ(e.bytes[1], want[i].pitch) << "event " << i;
    }
    // The drum hit is still sounding; all-off ends it.
    noteOutBegin(*out);
    noteOutBlock(*out, &song, nullptr, 0, 1024);
    EXPECT_EQ(out->eventCount, 0);
    noteOutBegin(*out);
    noteOutAllOff(*out, 7);
    ASSERT_EQ(out->eventCount, 1);
    EXPECT_EQ(out->events[0].frame, 7);
    EXPECT_EQ(out->events[0].bytes[0], 0x89);
    EXPECT_EQ(out->events[0].bytes[1], 56);
}

}  // namespace
}  // namespace mpc
