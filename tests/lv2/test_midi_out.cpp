// The MIDI the instrument sends while it plays is the MIDI export of the same song and settings:
// the same notes on the same channels with the same velocities, note-ons where the export has
// them and note-offs where it ends them (slides and the notes they tie into included), to within
// the file's resolution. Also the event framing: offs before ons on a frame, every off paired.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/midi_map.h"
#include "engine/note_out.h"
#include "engine/playback.h"
#include "engine/render_taps.h"
#include "engine/song_notes.h"
#include "engine/sound_engine.h"
#include "tests/lv2/midi_compare.h"
#include "tools/veldmoor/midi_file.h"
#include "tools/veldmoor/song_session.h"

namespace mpc {
namespace {

using lv2test::fileNotes;
using lv2test::Note;
using lv2test::Pairing;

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
    bool hostRolls;  // the host plays from frame 0 and reports its position; else the song runs free
};

// clang-format off
const OutCase outCases[] = {
    // what                                seed         genre density swing tempo  rate     block bars host
    {"trap at the export's settings",      0x3C7A91D6u, 6,    0.5f,   0.0f, 120.0, 44100.f, 512,  8, true},
    {"hyperpop, every note, full swing",   0x00C0FFEEu, 1,    1.0f,   1.0f, 97.0,  44100.f, 512,  4, true},
    {"nu disco acid slides, short blocks", 0x00009AABu, 4,    1.0f,   0.0f, 128.0, 48000.f, 64,   4, true},
    {"rnb, dense, odd blocks",             0x00ABCDEFu, 3,    0.8f,   0.5f, 88.0,  22050.f, 100,  4, true},
    {"future rnb, long blocks",            0x0DDBA11u,  11,   0.5f,   0.0f, 75.0,  96000.f, 2048, 4, true},
    {"botanica, swung, slow",              0x51DE5EEDu, 2,    0.7f,   0.6f, 72.0,  44100.f, 333,  4, true},
    {"future bass, fast",                  0x00F00BA5u, 5,    1.0f,   0.2f, 150.0, 48000.f, 128,  4, true},
    {"digicore",                           0x7E57C0DEu, 7,    0.9f,   0.0f, 140.0, 44100.f, 512,  4, true},
    {"synthwave",                          0x00000001u, 8,    1.0f,   0.0f, 110.0, 44100.f, 1000, 4, true},
    {"slushwave, slow and swung",          0xCAFEF00Du, 9,    0.8f,   1.0f, 68.0,  32000.f, 480,  4, true},
    {"nuwave",                             0x13579BDFu, 10,   1.0f,   0.4f, 124.0, 44100.f, 256,  4, true},
    {"synthwave running free",             0x00000008u, 8,    1.0f,   0.0f, 120.0, 48000.f, 256,  4, false},
    {"nu disco running free",              0x00009AABu, 4,    1.0f,   0.0f, 120.0, 48000.f, 1024, 4, false},
};
// clang-format on

struct Want {
    int32_t frame;
    uint8_t status, pitch;
};

// A hand-made run on a grid where every frame is a whole binary fraction of a beat (1024 frames
// a beat), so the export's chunks fall on the output's.
constexpr double handBeat = 1024.0;

// A synth note whose voice starts at `frame` (strum frames after its event) in the chunk holding
// the event, lasting `gate` frames as a new voice (a tie: less the frames into its chunk).
StartedNote handNote(int32_t part, int32_t note, int32_t frame, int32_t gate, bool slide = false,
                     int32_t strum = 0) {
    const int32_t event = frame - strum;
    const int32_t chunk = event / chunkFrames * chunkFrames;
    const int32_t offset = event - chunk;
    StartedNote s;
    s.part = part;
    s.note = note;
    s.velocity = 100;
    s.amplitude = 0.5f;
    s.slot = static_cast<uint64_t>(chunk);
    s.onset = offset + strum;
    s.tick = event * ticksPerBeat / handBeat;
    s.samplesPerBeat = handBeat;
    s.strum = static_cast<float>(strum);
    s.baseGate = gate - 2 * offset - strum;
    s.slide = slide;
    s.oneAtATime = part == leadTrack || part == bassTrack;
    return s;
}

StartedNote handStop(int32_t frame) {
    StartedNote stop;
    stop.part = releasedAllPart;
    stop.slot = static_cast<uint64_t>(frame);
    stop.tick = frame * ticksPerBeat / handBeat;
    stop.samplesPerBeat = handBeat;
    return stop;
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
    sizeRenderTaps(*taps, *engine);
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
        render(*engine, left.data(), right.data(), n, values.data(), c.hostRolls, nullptr, 0, c.tempo,
               c.hostRolls ? transportBeats(at, c.tempo, c.rate) : 0.0);
        noteOutBegin(*out);
        noteOutBlock(*out, taps->notes, taps->noteCount, taps->blockSlot, n, engine->drumKit.percMode);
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
        const double spb = c.rate * 60.0 / c.tempo;
        std::vector<Note> expected = lv2test::exportedNotes(*session, c.tempo, c.rate, c.block, beats);
        const int64_t total = framesBefore(beats, c.tempo, c.rate);
        std::vector<Note> sent = liveNotes(c, song, values, total);
        lv2test::expectSameNotes(sent, expected, spb, static_cast<double>(total));
    }
}

// A hand-made run of starts: lengths from gates, cuts by the next note of a one-at-a-time part,
// a slide tying into the sounding note and overlapping it, the same pitch again, stop releasing
// the synths but not the drums.
TEST(MidiOut, LengthsFollowTheVoices) {
    auto out = std::make_unique<NoteOut>();
    StartedNote hit;
    hit.part = drumsTrack;
    hit.note = 36 + 4 * drumPerc;
    hit.drumVoice = drumPerc;
    hit.velocity = 100;
    hit.amplitude = 0.5f;
    hit.slot = 32;
    hit.wait = 18;
    hit.gateFrames = 5000;
    const StartedNote starts[] = {
        handNote(leadTrack, 60, 10, 500),          // cut by the next lead note at 100
        handNote(leadTrack, 62, 100, 50),          // ends with its gate at 150
        handNote(leadTrack, 64, 200, 400),         // slid to 67 at 300
        handNote(leadTrack, 67, 300, 1000, true),  // released by the stop at 900
        handNote(chordsTrack, 48, 0, 2000),        // released by the stop
        handNote(chordsTrack, 48, 400, 100),       // the same pitch again: the first one ends here
        hit,                                       // rings past the stop
        handStop(900),
    };
    noteOutBegin(*out);
    noteOutBlock(*out, starts, static_cast<int32_t>(std::size(starts)), 0, 1024, 1);
    // clang-format off
    const Want want[] = {
        {0, 0x91, 48},   {10, 0x90, 60}, {50, 0x99, 56},  {100, 0x80, 60}, {100, 0x90, 62},
        {150, 0x80, 62}, {200, 0x90, 64}, {300, 0x90, 67}, {300, 0x80, 64}, {400, 0x81, 48},
        {400, 0x91, 48}, {500, 0x81, 48}, {900, 0x80, 67},
    };
    // clang-format on
    ASSERT_EQ(out->eventCount, static_cast<int32_t>(std::size(want)));
    for (int32_t i = 0; i < out->eventCount; ++i) {
        const MidiOutEvent& e = out->events[i];
        EXPECT_EQ(e.frame, want[i].frame) << "event " << i;
        EXPECT_EQ(e.bytes[0], want[i].status) << "event " << i;
        EXPECT_EQ(e.bytes[1], want[i].pitch) << "event " << i;
    }
    // The drum hit is still sounding; all-off ends it.
    noteOutBegin(*out);
    noteOutBlock(*out, nullptr, 0, 1024, 1024, 1);
    EXPECT_EQ(out->eventCount, 0);
    noteOutBegin(*out);
    noteOutAllOff(*out, 7);
    ASSERT_EQ(out->eventCount, 1);
    EXPECT_EQ(out->events[0].frame, 7);
    EXPECT_EQ(out->events[0].bytes[0], 0x89);
    EXPECT_EQ(out->events[0].bytes[1], 56);
}

// A slide planned 12.5 frames into its chunk ties into the sounding note where the export has it:
// its on at its musical start, not at the chunk's first frame, the replaced note's off just
// after it, and its own gate counted from there. A slide after the note has ended is a note of
// its own, started on its voice's frame.
TEST(MidiOut, ASlideSoundsAtItsMusicalStart) {
    struct Case {
        const char* what;
        int32_t firstGate;
        Want want[4];
        int32_t slideOn;        // the slide's on among the events
        uint8_t slideVelocity;  // a tie's is the event's level, a new note's the softened one
    };
    // clang-format off
    const Case cases[] = {
        {"tied", 1000, {{0, 0x92, 40}, {332, 0x92, 43}, {332, 0x82, 40}, {532, 0x82, 43}}, 1, 127},
        {"ended before the slide", 100, {{0, 0x92, 40}, {100, 0x82, 40}, {332, 0x92, 43}, {544, 0x82, 43}}, 2, 117},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = std::make_unique<NoteOut>();
        StartedNote slide = handNote(bassTrack, 43, 332, 200, true);
        slide.velocity = 127;
        slide.amplitude = 0.92f;
        slide.onset = 12.5;  // the event lies half a frame after the voice's frame
        slide.tick = 332.5 * ticksPerBeat / handBeat;
        slide.baseGate = 188;
        StartedNote first = handNote(bassTrack, 40, 0, c.firstGate);
        first.velocity = 127;
        first.amplitude = 0.92f;
        const StartedNote starts[] = {first, slide};
        noteOutBegin(*out);
        noteOutBlock(*out, starts, 2, 0, 1024, 1);
        ASSERT_EQ(out->eventCount, 4);
        for (int32_t i = 0; i < 4; ++i) {
            const MidiOutEvent& e = out->events[i];
            EXPECT_EQ(e.frame, c.want[i].frame) << "event " << i;
            EXPECT_EQ(e.bytes[0], c.want[i].status) << "event " << i;
            EXPECT_EQ(e.bytes[1], c.want[i].pitch) << "event " << i;
        }
        EXPECT_EQ(out->events[c.slideOn].bytes[2], c.slideVelocity);
    }
}

// A stop that releases a chord while its strum has not reached its later notes: each of those
// still gets its off after its on, in the same block or the next.
TEST(MidiOut, ANoteReleasedBeforeItStartsStillEnds) {
    for (const int32_t block : {1024, 250}) {
        SCOPED_TRACE(block);
        auto out = std::make_unique<NoteOut>();
        std::vector<StartedNote> starts;
        for (const auto& [note, strum] : {std::pair{48, 0}, {52, 140}, {55, 280}})
            starts.push_back(handNote(chordsTrack, note, 96 + strum, 2000, false, strum));
        starts.push_back(handStop(200));
        Pairing pairing;
        for (int32_t at = 0; at < 1024; at += block) {
            noteOutBegin(*out);
            noteOutBlock(*out, at == 0 ? starts.data() : nullptr,
                         at == 0 ? static_cast<int32_t>(starts.size()) : 0, static_cast<uint64_t>(at), block,
                         1);
            for (int32_t i = 0; i < out->eventCount; ++i) {
                const MidiOutEvent& e = out->events[i];
                pairing.event(at + e.frame, e.bytes[0], e.bytes[1], e.bytes[2]);
            }
        }
        EXPECT_EQ(pairing.unpaired, 0);
        ASSERT_EQ(pairing.notes.size(), 3u);
        const double offs[] = {200, 237, 377};
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(pairing.notes[i].off, offs[i]) << "note " << i;
    }
}

}  // namespace
}  // namespace mpc
