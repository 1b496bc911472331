// The notes the engine starts, as the MIDI events a shell sends on: note-ons at the frame the
// voice sounds in the output, note-offs where its gate ends or a later note of the part takes
// its voice, each melodic part on its own channel and the drums on channel 10 with the General
// MIDI drum map. The lengths follow the rules of the MIDI export (engine/song_notes.h). The
// engine mixes ahead of its output, so a note may be known a block before it is sent. Fixed
// sizes, no allocation: it runs on the audio thread.
#pragma once

#include <cstdint>

#include "engine/engine_constants.h"
#include "engine/render_taps.h"

namespace mpc {

constexpr int32_t maxOutEvents = 1024;    // MIDI events produced by one block at most
constexpr int32_t maxPendingNotes = 256;  // notes started and not yet ended

struct MidiOutEvent {
    int32_t frame = 0;  // in the block
    uint8_t bytes[3] = {};
};

// A note started and not yet ended.
struct SoundingNote {
    uint64_t onSlot = 0;   // output slot of its note-on
    uint64_t offSlot = 0;  // output slot of its note-off
    bool onSent = false;
    bool legatoOff = false;  // ended by a slide to another pitch: the off follows the new on
    int32_t part = 0;
    uint8_t channel = 0;
    uint8_t pitch = 0;
    uint8_t velocity = 0;
    uint64_t id = 0;  // start order; the latest note-on of a pitch owns its note-off
};

// What a part's voice slot holds, as far as note lengths care (the export's voice model).
struct NoteSlot {
    uint64_t id = 0;     // the note it plays, 0 none
    uint64_t start = 0;  // slot the gate counts from
    int64_t gate = 0;
    bool released = true;
    uint64_t age = 0;
};

// An event of the block before ordering (note_out.cpp).
struct NoteOutRaw {
    int32_t frame;
    int32_t order;
    int32_t seq;  // insertion order, keeps equal frames and orders stable
    uint64_t id;
    bool on;
    uint8_t channel;
    uint8_t pitch;
    uint8_t velocity;
};

struct NoteOut {
    uint64_t blockSlot = 0;  // output slot of the current block's first frame
    uint64_t nextId = 1;
    SoundingNote sounding[maxPendingNotes];
    int32_t soundingCount = 0;
    NoteSlot slots[melodicTrackCount][voicesPerPart];
    uint64_t owner[16][midiKeyCount] = {};  // id of the note that owns each channel's pitch, 0 none
    NoteOutRaw raw[maxOutEvents];           // scratch of one block
    int32_t rawCount = 0;
    MidiOutEvent events[maxOutEvents];
    int32_t eventCount = 0;
    int32_t eventsLost = 0;
};

// Starts a block: the event list is emptied.
void noteOutBegin(NoteOut& out);

// Takes the starts the engine made (in the order it made them), then sends what falls in the
// block of `frames` frames whose first frame is output slot blockSlot: in frame order, offs
// before ons on a frame, a slide's replaced note off after the new on. percMode is the drum
// kit's perc model (the General MIDI note of the perc voice).
void noteOutBlock(NoteOut& out, const StartedNote* notes, int32_t noteCount, uint64_t blockSlot,
                  int32_t frames, int32_t percMode);

// Note-offs at frame of the block for every note sent and not ended, drums included (song
// change, reset); notes not yet sent are dropped and the slots forget their notes. Call between
// noteOutBegin and noteOutBlock.
void noteOutAllOff(NoteOut& out, int32_t frame);

}  // namespace mpc
