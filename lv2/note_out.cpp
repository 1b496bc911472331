// MIDI events of the notes the engine starts: the export's voice model for note lengths, the
// notes held until their slots come out, then one time-ordered pass per block that pairs every
// note-off with its own note-on.
#include "lv2/note_out.h"

#include <algorithm>

#include "engine/midi_map.h"

namespace mpc {

namespace {

// Order of events on one frame, as in the MIDI export.
constexpr int32_t orderOff = 0;
constexpr int32_t orderOn = 1;
constexpr int32_t orderLegatoOff = 2;

// Signed distance from a to b in slots.
int64_t after(uint64_t a, uint64_t b) { return static_cast<int64_t>(b - a); }

SoundingNote* findNote(NoteOut& out, uint64_t id) {
    for (int32_t i = 0; i < out.soundingCount; ++i) {
        if (out.sounding[i].id == id) return &out.sounding[i];
    }
    return nullptr;
}

bool gated(const NoteSlot& slot, uint64_t at) {
    return slot.id != 0 && !slot.released && after(at, slot.start + static_cast<uint64_t>(slot.gate)) > 0;
}

// Ends the slot's note at `at` when it would sound longer; a note cut before it starts (a strum's
// later note when playback stops) still lasts a frame, so its off follows its on.
void cut(NoteOut& out, NoteSlot& slot, uint64_t at) {
    if (slot.id != 0) {
        if (SoundingNote* note = findNote(out, slot.id); note != nullptr && after(at, note->offSlot) > 0) {
            note->offSlot = after(note->onSlot, at) > 0 ? at : note->onSlot + 1;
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

// Starts a note sounding from `on` until `off` unless cut. Returns its id, 0 when nothing is free.
uint64_t startNote(NoteOut& out, int32_t part, int32_t pitch, int32_t velocity, uint64_t on, uint64_t off) {
    if (pitch < 0 || pitch >= midiKeyCount || out.soundingCount >= maxPendingNotes) {
        out.eventsLost += 1;
        return 0;
    }
    SoundingNote& note = out.sounding[out.soundingCount++];
    note = SoundingNote{};
    note.onSlot = on;
    note.offSlot = after(on, off) > 0 ? off : on + 1;  // every note lasts a frame at least
    note.part = part;
    note.channel = static_cast<uint8_t>(midiChannel(part));
    note.pitch = static_cast<uint8_t>(pitch);
    note.velocity = static_cast<uint8_t>(velocity);
    note.id = out.nextId++;
    return note.id;
}

// A polyphonic part's slot for a new note: one without a gated note, else the oldest, whose note
// ends there.
NoteSlot& pickSlot(NoteOut& out, int32_t part, uint64_t at) {
    NoteSlot* slots = out.slots[part];
    const int32_t count = partVoiceCount[part];
    for (int32_t i = 0; i < count; ++i) {
        if (!gated(slots[i], at)) return slots[i];
    }
    NoteSlot* oldest = &slots[0];
    for (int32_t i = 1; i < count; ++i) {
        if (slots[i].age < oldest->age) oldest = &slots[i];
    }
    cut(out, *oldest, at);
    return *oldest;
}

void synthStart(NoteOut& out, const StartedNote& start) {
    const int32_t part = start.part;
    const uint64_t at = start.slot;
    NoteSlot* slot = nullptr;
    uint64_t replaced = 0;
    if (start.oneAtATime) {
        slot = &out.slots[part][0];
        if (gated(*slot, at)) {
            if (start.legato) replaced = slot->id;
            cut(out, *slot, at);
        }
    } else {
        slot = &pickSlot(out, part, at);
    }
    const uint64_t id = startNote(out, part, start.note, midiVelocityOf(start.amplitude), at,
                                  at + static_cast<uint64_t>(std::max(start.gateFrames, 0)));
    // A slide to another pitch: the replaced note ends after the new one starts, so they overlap.
    if (replaced != 0) {
        if (SoundingNote* old = findNote(out, replaced);
            old != nullptr && old->offSlot == at && old->pitch != start.note) {
            old->legatoOff = true;
        }
    }
    slot->id = id;
    slot->start = at;
    slot->gate = start.gateFrames;
    slot->released = id == 0;
    slot->age = out.nextId;  // grows with every note
}

}  // namespace

void noteOutBegin(NoteOut& out) { out.eventCount = 0; }

void noteOutAllOff(NoteOut& out, int32_t frame) {
    for (int32_t i = 0; i < out.soundingCount; ++i) {
        const SoundingNote& note = out.sounding[i];
        if (note.onSent && out.owner[note.channel][note.pitch] == note.id) {
            emit(out, frame, static_cast<uint8_t>(0x80 | note.channel), note.pitch, 0);
            out.owner[note.channel][note.pitch] = 0;
        }
    }
    out.soundingCount = 0;
    for (auto& part : out.slots) {
        for (NoteSlot& slot : part) slot = NoteSlot{};
    }
}

void noteOutBlock(NoteOut& out, const StartedNote* notes, int32_t noteCount, uint64_t blockSlot,
                  int32_t frames, int32_t percMode) {
    out.blockSlot = blockSlot;
    out.rawCount = 0;
    for (int32_t k = 0; notes != nullptr && k < noteCount; ++k) {
        const StartedNote& start = notes[k];
        if (start.part == releasedAllPart) {
            for (auto& part : out.slots) {
                for (NoteSlot& slot : part) {
                    if (gated(slot, start.slot)) cut(out, slot, start.slot);
                    slot.released = true;
                }
            }
        } else if (start.part == drumsTrack) {
            startNote(out, drumsTrack, midiDrumNote(start.drumVoice, percMode),
                      midiVelocityOf(start.amplitude), start.slot,
                      start.slot + static_cast<uint64_t>(std::max(start.gateFrames, 0)));
        } else if (start.part >= 0 && start.part < melodicTrackCount) {
            synthStart(out, start);
        }
    }
    // What comes out in this block: ons whose slot has come, offs of notes whose on is out.
    const int64_t length = std::max(frames, 0);
    const auto frameOf = [&out](uint64_t slot) {
        return static_cast<int32_t>(std::max<int64_t>(after(out.blockSlot, slot), 0));
    };
    for (int32_t i = 0; i < out.soundingCount;) {
        SoundingNote& note = out.sounding[i];
        if (!note.onSent && after(out.blockSlot, note.onSlot) < length) {
            push(out,
                 {frameOf(note.onSlot), orderOn, 0, note.id, true, note.channel, note.pitch, note.velocity});
            note.onSent = true;
        }
        if (note.onSent && after(out.blockSlot, note.offSlot) < length) {
            push(out, {frameOf(note.offSlot), note.legatoOff ? orderLegatoOff : orderOff, 0, note.id, false,
                       note.channel, note.pitch, 0});
            out.sounding[i] = out.sounding[--out.soundingCount];
        } else {
            ++i;
        }
    }
    std::sort(out.raw, out.raw + out.rawCount, [](const NoteOutRaw& a, const NoteOutRaw& b) {
        if (a.frame != b.frame) return a.frame < b.frame;
        if (a.order != b.order) return a.order < b.order;
        return a.id < b.id || (a.id == b.id && a.seq < b.seq);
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
}

}  // namespace mpc
