// The note plan: which parts play, which events start in a chunk, on which voice slot of its
// part each note goes and with what gate. One rule over three kinds of slots: the real voices
// (engine/playback.cpp), the voice model of the exports (engine/song_notes.cpp) and the MIDI out
// (engine/note_out.cpp), so the three cannot disagree about what plays. Templates in a header:
// the audio thread runs them inline, with no call through a pointer and no allocation.
#pragma once

#include <cstdint>

#include "engine/conversions.h"
#include "engine/engine_constants.h"
#include "engine/schedule_rules.h"
#include "generator/pitches.h"
#include "generator/song.h"

namespace mpc {

// Whether part u plays: a melodic part when the song has it and it is not muted, the drums when
// the song has them (active 1), they are not muted and Drums On is on.
inline bool partPlays(const Song* song, const float* values, int32_t u) {
    if (song == nullptr) return false;
    const bool unmuted = values[paramMute + u] < 0.5f;
    if (u < melodicTrackCount) return unmuted && song->tracks[u].active;
    return song->tracks[u].active == 1 && unmuted && on(values[paramDrumsOn]);
}

// How a chunk is driven: run mode, the host's transport, "play", the held keys, the tempo.
struct ChunkDrive {
    int32_t runMode = 0;
    bool hostPlaying = false;
    bool play = false;
    int32_t heldCount = 0;
    double samplesPerBeat = 22050.0;
};

// What a run of chunks carries from one chunk to the next.
struct ChunkClock {
    double& positionBeats;  // the free-running song position at the next chunk
    double& windowEndTick;
    bool& windowValid;
    bool& wasActive;
};

// The chunk step: one chunk of n frames at the host's song position chunkBeats. Decides whether
// it plays and its tick window, then hands every event of the parts that play occurring in it to
// player.play(part, event, t, offset, onset) in part and list order (t the occurrence tick,
// offset the frame the voice starts on, onset the frames from the chunk's first frame to t, less
// than 0 for a note already due). The player also answers
//   stopped(beat)      the first chunk that does not play after one that did
//   gated(active)      every chunk, whether it plays
//   catchUp()          the tick a window that does not join the last reaches back to, or null
//   opened(window, b)  a playing chunk's window, before its events (b its song position)
//   plays(part)        whether the part plays
// A chunk in two spans (the host's loop wrapping inside it) is two steps: `first` frames into the
// chunk for the second, with endBeats, when given, the song position at the span's end in place of
// the one its frames reach.
template <typename Player>
void planChunk(Player& player, const Song* song, int32_t n, double chunkBeats, const float* values,
               const ChunkDrive& drive, ChunkClock clock, int32_t first = 0,
               const double* endBeats = nullptr) {
    const ChunkGate gate = chunkGate(drive.runMode, drive.hostPlaying, drive.play, drive.heldCount,
                                     chunkBeats, clock.positionBeats);
    clock.positionBeats = endBeats != nullptr ? *endBeats : gate.start + n / drive.samplesPerBeat;
    if (!gate.active && clock.wasActive) player.stopped(gate.start);
    clock.wasActive = gate.active;
    player.gated(gate.active);
    const double* catchUp = player.catchUp();
    if (!gate.active || song == nullptr) {
        clock.windowValid = false;
        return;
    }
    const TickWindow window =
        nextWindow(gate.start, clock.positionBeats, clock.windowEndTick, clock.windowValid, catchUp);
    player.opened(window, gate.start);
    const double spb = drive.samplesPerBeat;
    for (int32_t u = 0; u < trackCount; ++u) {
        if (!player.plays(u)) continue;
        forEachOccurrence(song->tracks[u], window.from, window.to, values[paramDensity], values[paramSwing],
                          [&](const NoteEvent& event, double t) {
                              player.play(u, event, t, first + frameOffset(t, window.offsetFrom, spb, n),
                                          first + (t - window.offsetFrom) / ticksPerBeat * spb);
                          });
    }
}

// One note of a melodic event as the plan starts it.
struct PlannedNote {
    const NoteEvent* event = nullptr;
    int32_t part = 0;
    int32_t index = 0;      // among the event's notes (the strum order)
    int32_t count = 1;      // notes of the event
    int32_t pitch = 0;      // MIDI note as played
    double tick = 0.0;      // occurrence tick of the event, swing included
    float strum = 0.0f;     // frames the strum puts this note after the event
    double onset = 0.0;     // frames from the chunk's first frame to the note's musical start
    int32_t offset = 0;     // frames from the chunk's first frame to the event's voice start
    int32_t wait = 0;       // frames from the chunk's first frame to a new voice's start
    float delay = 0.0f;     // the same, unrounded
    int32_t gate = 0;       // a tie's gate, from the chunk's first frame
    int32_t startGate = 0;  // a new voice's gate, from its start
};

// The part's settings an event's notes take.
struct PartPlan {
    int32_t transpose = 0;
    int32_t octave = 0;
    float lengthFactor = 1.0f;
    double samplesPerBeat = 22050.0;
    float sampleRate = 44100.0f;
};

// Whether a part plays one note at a time: the bass always, the others with a one-voice patch.
inline bool playsOneAtATime(const Song& song, int32_t part) {
    return part == bassTrack || song.tracks[part].patch.polyphony < 2;
}

// The slot of one note. A one-at-a-time part plays on slot 0: a slide while its note still
// sounds ties into it (the voice takes the new pitch and gate), any other note ends the sounding
// one and starts anew. A polyphonic part takes the first idle slot of its voices, else the one
// whose note started first. The slots answer and act:
//   sounding(i), idle(i), older(a, b)   slot i's note is gated; slot i is free; a before b
//   retake(note)                        one at a time: slot 0's sounding note ends for note
//   steal(i, note)                      polyphonic, none idle: slot i's note ends for note
//   tie(note)                           slot 0 slides to the note
//   start(i, note)                      slot i starts the note
template <typename Slots>
void placeNote(Slots& slots, const PlannedNote& note, bool oneAtATime, bool slide) {
    if (oneAtATime) {
        if (slots.sounding(0)) {
            if (slide) {
                slots.tie(note);
                return;
            }
            slots.retake(note);
        }
        slots.start(0, note);
        return;
    }
    const int32_t count = partVoiceCount[note.part];
    for (int32_t i = 0; i < count; ++i) {
        if (slots.idle(i)) {
            slots.start(i, note);
            return;
        }
    }
    int32_t oldest = 0;
    for (int32_t i = 1; i < count; ++i) {
        if (slots.older(i, oldest)) oldest = i;
    }
    slots.steal(oldest, note);
    slots.start(oldest, note);
}

// The notes of a melodic event occurring at tick t, offset frames into its chunk (onset frames
// after the chunk's first frame to t): pitches against the sounding chord, the strum, gates from
// the event's length and the part's length factor, each note placed on its slot.
template <typename Slots>
void planEvent(Slots& slots, const Song& song, int32_t part, const NoteEvent& event, double t, int32_t offset,
               double onset, const PartPlan& plan) {
    int pitches[maxEventPitches];
    const int count =
        resolvePitches(song, part, event, truncTo<int32_t>(t), plan.transpose, plan.octave, pitches);
    const Track& track = song.tracks[part];
    const int32_t gate = noteGate(plan.samplesPerBeat, event.length, plan.lengthFactor, offset);
    const bool oneAtATime = playsOneAtATime(song, part);
    const bool slide = (event.flags & flagSlide) != 0;
    for (int i = 0; i < count; ++i) {
        PlannedNote note;
        note.event = &event;
        note.part = part;
        note.index = i;
        note.count = count;
        note.pitch = pitches[i];
        note.tick = t;
        note.strum = static_cast<float>(i) * track.strumMs * 0.001f * plan.sampleRate;
        note.onset = onset + static_cast<double>(note.strum);
        note.offset = offset;
        note.delay = static_cast<float>(offset) + note.strum;
        note.wait = truncTo<int32_t>(note.delay);
        note.gate = gate;
        note.startGate = gate + note.wait;
        placeNote(slots, note, oneAtATime, slide);
    }
}

// A voice slot as the exports see it, for note lengths: the note it holds, from which frame its
// gate counts and for how long, whether it was released, and its start order.
struct LengthSlot {
    int64_t note = -1;  // the book's note, -1 none
    uint64_t start = 0;
    int64_t gate = 0;
    bool released = true;
    uint64_t age = 0;
};

inline bool gatedAt(const LengthSlot& slot, uint64_t frame) {
    return slot.note >= 0 && !slot.released &&
           static_cast<int64_t>(slot.start + static_cast<uint64_t>(slot.gate) - frame) > 0;
}

// The slots of one part in a chunk starting at frame `chunk`, over a book of notes that answers
//   add(note, tie, tiedFrom)   records a note (a tie: re-pitching tiedFrom), returns its id or -1
//   cut(id, note)              ends note id at note's start when it would sound longer
// A note is gated from its voice's start for its gate; a note that ends another leaves the
// other's slot released.
template <typename Book>
struct LengthSlots {
    Book& book;
    LengthSlot* slots;
    uint64_t chunk;
    uint64_t& counter;  // start order, shared by the parts

    bool sounding(int32_t i) const { return gatedAt(slots[i], chunk); }
    bool idle(int32_t i) const { return !gatedAt(slots[i], chunk); }
    bool older(int32_t a, int32_t b) const { return slots[a].age < slots[b].age; }
    void retake(const PlannedNote& note) { end(slots[0], note); }
    void steal(int32_t i, const PlannedNote& note) { end(slots[i], note); }
    void tie(const PlannedNote& note) {
        LengthSlot& slot = slots[0];
        end(slot, note);
        slot.note = book.add(note, true, slot.note);
        slot.start = chunk;
        slot.gate = note.gate;
        slot.released = slot.note < 0;
    }
    void start(int32_t i, const PlannedNote& note) {
        LengthSlot& slot = slots[i];
        slot.note = book.add(note, false, -1);
        slot.start = chunk + static_cast<uint64_t>(note.wait);
        slot.gate = note.startGate;
        slot.released = slot.note < 0;
        slot.age = ++counter;
    }
    void end(LengthSlot& slot, const PlannedNote& by) {
        if (slot.note >= 0) book.cut(slot.note, by);
        slot.released = true;
    }
};

}  // namespace mpc
