// MIDI events of the notes a render call starts: the export's voice model for note lengths,
// then one time-ordered pass that pairs every note-off with its own note-on.
#include "lv2/note_out.h"

#include <algorithm>

#include "engine/midi_map.h"

namespace mpc {

namespace {

// Order of events on one frame, as in the MIDI export.
constexpr int32_t orderOff = 0;
constexpr int32_t orderOn = 1;
constexpr int32_t orderLegatoOff = 2;

SoundingNote* findNote(NoteOut& out, uint64_t id) {
    for (int32_t i = 0; i < out.soundingCount; ++i) {
        if (out.sounding[i].id == id) return &out.sounding[i];
    }
    return nullptr;
}

bool gated(const NoteSlot& slot, int64_t frame) {
    return slot.id != 0 && !slot.released && slot.start + slot.gate > frame;
}

// Ends the slot's note at frame when it would sound longer.
void cut(NoteOut& out, NoteSlot& slot, int64_t frame) {
    if (slot.id != 0) {
        if (SoundingNote* note = findNote(out, slot.id); note != nullptr && note->offFrame > frame) {
            note->offFrame = frame;
        }
    }
    slot.released = true;
}

void push(NoteOut& out, const NoteOutRaw& event) {
    if (out.rawCount < maxOutEvents) {
        out.raw[out.rawCount] = event;
        out.raw[out.rawCount].seq = out.rawCount;
        ++out.rawCount;
    } else {
        out.eventsLost += 1;
    }
}

void emit(NoteOut& out, int32_t frame, uint8_t status, uint8_t pitch, uint8_t velocity) {
    if (out.eventCount >= maxOutEvents) {
        out.eventsLost += 1;
        return;
    }
    MidiOutEvent& e = out.events[out.eventCount++];
    e.frame = frame;
    e.bytes[0] = status;
    e.bytes[1] = pitch;
    e.bytes[2] = velocity;
}

// Starts a note: it sounds until offFrame unless cut. Returns its id, 0 when nothing is free.
uint64_t startNote(NoteOut& out, int32_t part, int32_t pitch, int32_t velocity,
                   int64_t frame, int64_t offFrame) {
    if (pitch < 0 || pitch >= midiKeyCount || out.soundingCount >= maxPendingOffs) {
        out.eventsLost += 1;
        return 0;
    }
    const uint64_t id = out.nextId++;
    SoundingNote& note = out.sounding[out.soundingCount++];
    note.offFrame = std::max(offFrame, frame);
    note.part = part;
    note.channel = static_cast<uint8_t>(midiChannel(part));
    note.pitch = static_cast<uint8_t>(pitch);
    note.id = id;
    push(out, {static_cast<int32_t>(frame - out.blockStart), orderOn, 0, id, true, note.channel,
                      note.pitch, static_cast<uint8_t>(velocity)});
    return id;
}

// A polyphonic part's slot for a new note: one without a gated note, else the oldest, whose note
// ends there.
NoteSlot& pickSlot(NoteOut& out, int32_t part, int64_t frame) {
    NoteSlot* slots = out.slots[part];
    const int32_t count = partVoiceCount[part];
    for (int32_t i = 0; i < count; ++i) {
        if (!gated(slots[i], frame)) return slots[i];
    }
    NoteSlot* oldest = &slots[0];
    for (int32_t i = 1; i < count; ++i) {
        if (slots[i].age < oldest->age) oldest = &slots[i];
    }
    cut(out, *oldest, frame);
    return *oldest;
}

void synthStart(NoteOut& out, const StartedNote& start) {
    const int32_t part = start.part;
    const int64_t frame = out.blockStart + start.frame;
    NoteSlot* slot = nullptr;
    bool legatoOff = false;
    uint64_t replaced = 0;
    if (start.oneAtATime) {
        slot = &out.slots[part][0];
        if (gated(*slot, frame)) {
            replaced = slot->id;
            legatoOff = start.legato;
            cut(out, *slot, frame);
        }
    } else {
        slot = &pickSlot(out, part, frame);
    }
    const uint64_t id = startNote(out, part, start.note, midiVelocityOf(start.amplitude), frame,
                                  frame + start.gateFrames);
    // A slide to another pitch: the replaced note ends after the new one starts, so they overlap.
    if (legatoOff && replaced != 0) {
        if (SoundingNote* old = findNote(out, replaced);
            old != nullptr && old->offFrame == frame && old->pitch != start.note) {
            push(out, {start.frame, orderLegatoOff, 0, old->id, false, old->channel, old->pitch, 0});
            *old = out.sounding[--out.soundingCount];
        }
    }
    slot->id = id;
    slot->start = frame;
    slot->gate = start.gateFrames;
    slot->released = id == 0;
    slot->age = out.nextId;  // grows with every note
}

}  // namespace

void noteOutBegin(NoteOut& out) { out.eventCount = 0; }

void noteOutAllOff(NoteOut& out, int32_t frame) {
    for (int32_t i = 0; i < out.soundingCount; ++i) {
        const SoundingNote& note = out.sounding[i];
        if (out.owner[note.channel][note.pitch] == note.id) {
            emit(out, frame, static_cast<uint8_t>(0x80 | note.channel), note.pitch, 0);
            out.owner[note.channel][note.pitch] = 0;
        }
    }
    out.soundingCount = 0;
    for (auto& part : out.slots) {
        for (NoteSlot& slot : part) slot = NoteSlot{};
    }
}

void noteOutBlock(NoteOut& out, const StartedNote* notes, int32_t noteCount, int32_t frames,
                  int32_t percMode) {
    out.rawCount = 0;
    for (int32_t k = 0; notes != nullptr && k < noteCount; ++k) {
        const StartedNote& start = notes[k];
        const int64_t frame = out.blockStart + start.frame;
        if (start.part == releasedAllPart) {
            for (auto& part : out.slots) {
                for (NoteSlot& slot : part) {
                    if (gated(slot, frame)) cut(out, slot, frame);
                    slot.released = true;
                }
            }
        } else if (start.part == drumsTrack) {
            startNote(out, drumsTrack, midiDrumNote(start.drumVoice, percMode),
                      midiVelocityOf(start.amplitude), frame, frame + start.gateFrames);
        } else if (start.part >= 0 && start.part < melodicTrackCount) {
            synthStart(out, start);
        }
    }
    // Every note whose off falls in the block.
    const int64_t end = out.blockStart + std::max(frames, 0);
    for (int32_t i = 0; i < out.soundingCount;) {
        const SoundingNote& note = out.sounding[i];
        if (note.offFrame < end) {
            push(out, {static_cast<int32_t>(note.offFrame - out.blockStart), orderOff, 0, note.id,
                              false, note.channel, note.pitch, 0});
            out.sounding[i] = out.sounding[--out.soundingCount];
        } else {
            ++i;
        }
    }
    std::sort(out.raw, out.raw + out.rawCount, [](const NoteOutRaw& a, const NoteOutRaw& b) {
        if (a.frame != b.frame) return a.frame < b.frame;
        if (a.order != b.order) return a.order < b.order;
        return a.seq < b.seq;
    });
    for (int32_t i = 0; i < out.rawCount; ++i) {
        const NoteOutRaw& e = out.raw[i];
        uint64_t& owner = out.owner[e.channel][e.pitch];
        if (e.on) {
            // the same pitch again while it sounds: end the earlier note first
            if (owner != 0) emit(out, e.frame, static_cast<uint8_t>(0x80 | e.channel), e.pitch, 0);
            emit(out, e.frame, static_cast<uint8_t>(0x90 | e.channel), e.pitch, e.velocity);
            owner = e.id;
        } else if (owner == e.id) {
            emit(out, e.frame, static_cast<uint8_t>(0x80 | e.channel), e.pitch, 0);
            owner = 0;
        }
    }
    out.blockStart = end;
}

}  // namespace mpc
