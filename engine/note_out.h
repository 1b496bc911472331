// The notes the engine plays, as the MIDI events a shell sends on: the notes of the MIDI export
// (engine/song_notes.h) on the output grid. The note plan's starts (engine/note_plan.h) are
// placed on the export's voice slots: note-ons at each note's musical start (a drum hit's at its
// frame), note-offs where its gate ends or a later note of the part takes its slot, each melodic
// part on its own channel and the drums on channel 10 with the General MIDI drum map. The engine
// mixes ahead of its output, so a note may be known a block before it is sent. Fixed sizes, no
// allocation: it runs on the audio thread.
#pragma once

#include <cstdint>

#include "engine/engine_constants.h"
#include "engine/note_plan.h"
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
    uint64_t onSlot = 0;       // output slot of its note-on
    uint64_t offSlot = 0;      // output slot of its note-off
    double beat = 0.0;         // its musical start in the export, beats
    double lengthBeats = 0.0;  // its length in the export
    bool onSent = false;
    bool legatoOff = false;  // ended by a slide to another pitch: the off follows the new on
    int32_t part = 0;
    uint8_t channel = 0;
    uint8_t pitch = 0;
    uint8_t velocity = 0;
    int64_t id = 0;  // start order; the latest note-on of a pitch owns its note-off
};

// An event of the block before ordering (note_out.cpp).
struct NoteOutRaw {
    int32_t frame;
    int32_t order;
    int32_t seq;  // insertion order, keeps equal frames and orders stable
    int64_t id;
    bool on;
    uint8_t channel;
    uint8_t pitch;
    uint8_t velocity;
};

struct NoteOut {
    uint64_t blockSlot = 0;  // output slot of the current block's first frame
    int64_t nextId = 1;
    SoundingNote sounding[maxPendingNotes];
    int32_t soundingCount = 0;
    LengthSlot slots[melodicTrackCount][voicesPerPart];  // the export's voice slots, on its frames
    uint64_t slotCounter = 0;                            // start order on the slots
    int64_t owner[16][midiKeyCount] = {};  // id of the note that owns each channel's pitch, 0 none
    NoteOutRaw raw[maxOutEvents];          // scratch of one block
    int32_t rawCount = 0;
    MidiOutEvent events[maxOutEvents];
    int32_t eventCount = 0;
    int32_t eventsLost = 0;
};

// Starts a block: the event list is emptied.
void noteOutBegin(NoteOut& out);

// Takes the notes the engine's plan started (in the order it started them), then sends what
// falls in the block of `frames` frames whose first frame is output slot blockSlot: in frame
// order, offs before ons on a frame, a slide's replaced note off after the new on. percMode is the drum
// kit's perc model (the General MIDI note of the perc voice).
void noteOutBlock(NoteOut& out, const StartedNote* notes, int32_t noteCount, uint64_t blockSlot,
                  int32_t frames, int32_t percMode);

// Note-offs at frame of the block for every note sent and not ended, drums included (song
// change, reset); notes not yet sent are dropped and the slots forget their notes. Call between
// noteOutBegin and noteOutBlock.
void noteOutAllOff(NoteOut& out, int32_t frame);

}  // namespace mpc
