// MIDI events of the notes the engine plays: the note plan's starts placed on the export's voice
// slots for note lengths, the notes held until their slots come out, then one time-ordered pass
// per block that pairs every note-off with its own note-on.
#include "engine/note_out.h"

#include <algorithm>
#include <cmath>

#include "engine/conversions.h"
#include "engine/midi_map.h"
#include "engine/schedule_rules.h"

namespace mpc {

namespace {

// Order of events on one frame, as in the MIDI export.
constexpr int32_t orderOff = 0;
constexpr int32_t orderOn = 1;
constexpr int32_t orderLegatoOff = 2;

// Signed distance from a to b in slots.
int64_t after(uint64_t a, uint64_t b) { return static_cast<int64_t>(b - a); }

SoundingNote* findNote(NoteOut& out, int64_t id) {
    for (int32_t i = 0; i < out.soundingCount; ++i) {
        if (out.sounding[i].id == id) return &out.sounding[i];
    }
    return nullptr;
}

// Where the export has a note: its run from frame 0 at the tempo, in chunks of chunkFrames, so
// that a note the engine's own clock puts a chunk away (a song running free, a host whose
// position is a little off) gets the export's gate. The export's window of chunk k reaches
// from the end tick of chunk k - 1 to its own, each computed as the export computes it.
struct ExportPlace {
    int64_t first;   // the chunk's first frame
    int32_t offset;  // frames into it of the event's voice start
};

double exportChunkEnd(int64_t k, double spb) {
    const double endBeats = static_cast<double>(k * chunkFrames) / spb + chunkFrames / spb;
    return endBeats * ticksPerBeat;
}

ExportPlace exportPlace(double t, double spb) {
    const double frame = t / ticksPerBeat * spb;
    if (!(spb > 0.0) || !std::isfinite(frame)) return {0, 0};  // never from the engine
    int64_t k = frame > 0.0 ? static_cast<int64_t>(frame / chunkFrames) : 0;
    while (k > 0 && t < exportChunkEnd(k - 1, spb)) --k;
    while (t >= exportChunkEnd(k, spb)) ++k;
    const double from = k > 0 ? exportChunkEnd(k - 1, spb) : 0.0;
    return {k * chunkFrames, frameOffset(t, from, spb, chunkFrames)};
}

// A planned note's musical start on the output grid; a note already due when its chunk starts
// counts from there.
struct GridTime {
    uint64_t slot;
    double frac;  // frames after slot, below 1
};

GridTime musicalStart(uint64_t chunkSlot, double onset) {
    const double at = std::max(onset, 0.0);
    const double whole = std::floor(at);
    return {chunkSlot + static_cast<uint64_t>(whole), at - whole};
}

// Ends the note at `beat` (on the output slot `at`) when it would sound longer, as the export
// ends it. A note ended before it starts (a strum's later note when playback stops) still lasts
// a frame, so its off follows its on.
void cutAt(NoteOut& out, int64_t id, double beat, uint64_t at) {
    SoundingNote* note = findNote(out, id);
    if (note == nullptr) return;
    const double end = std::max(beat - note->beat, 0.0);
    if (end < note->lengthBeats) {
        note->lengthBeats = end;
        note->offSlot = after(note->onSlot, at) > 0 ? at : note->onSlot + 1;
    }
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

// Starts a note sounding from `on` until `off` unless cut. Returns its id; a note that cannot be
// sent (no room, a pitch outside MIDI) still gets one, so it holds its slot as in the export.
int64_t startNote(NoteOut& out, int32_t part, int32_t pitch, int32_t velocity, uint64_t on, uint64_t off) {
    const int64_t id = out.nextId++;
    if (pitch < 0 || pitch >= midiKeyCount || out.soundingCount >= maxPendingNotes) {
        out.eventsLost += 1;
        return id;
    }
    SoundingNote& note = out.sounding[out.soundingCount++];
    note = SoundingNote{};
    note.onSlot = on;
    note.offSlot = after(on, off) > 0 ? off : on + 1;  // every note lasts a frame at least
    note.part = part;
    note.channel = static_cast<uint8_t>(midiChannel(part));
    note.pitch = static_cast<uint8_t>(pitch);
    note.velocity = static_cast<uint8_t>(velocity);
    note.id = id;
    return id;
}

// The export's voice slots of a part, on the export's frames, as the note plan's book: each note
// from its musical start for its gate, in beats as the export lists it.
struct OutBook {
    NoteOut& out;
    const StartedNote& start;

    double beatOf(const PlannedNote& note) const {
        return note.tick / ticksPerBeat + static_cast<double>(note.strum) / start.samplesPerBeat;
    }
    int64_t add(const PlannedNote& note, bool tie, int64_t tiedFrom) {
        const GridTime on = musicalStart(start.slot, start.onset);
        const int32_t gate = tie ? note.gate : note.startGate;
        const double lengthBeats = gate / start.samplesPerBeat;
        const double end = on.frac + lengthBeats * start.samplesPerBeat;
        const float amplitude = tie ? start.velocity / 127.0f : start.amplitude;
        const int64_t id = startNote(out, start.part, note.pitch, midiVelocityOf(amplitude), on.slot,
                                     on.slot + static_cast<uint64_t>(std::max(std::floor(end), 0.0)));
        if (SoundingNote* sounding = findNote(out, id); sounding != nullptr) {
            sounding->beat = beatOf(note);
            sounding->lengthBeats = lengthBeats;
        }
        // A slide to another pitch: the replaced note ends where the new one starts, after it.
        if (SoundingNote* old = tie ? findNote(out, tiedFrom) : nullptr;
            old != nullptr && old->offSlot == on.slot && old->pitch != note.pitch) {
            old->legatoOff = true;
        }
        return id;
    }
    void cut(int64_t id, const PlannedNote& by) {
        cutAt(out, id, beatOf(by), musicalStart(start.slot, start.onset).slot);
    }
};

// A synth note placed as the export places it: its event's chunk and frame there, the strum and
// gate from them, the slots' choice on the export's frames.
void synthStart(NoteOut& out, const StartedNote& start) {
    const ExportPlace place = exportPlace(start.tick, start.samplesPerBeat);
    PlannedNote note;
    note.part = start.part;
    note.pitch = start.note;
    note.tick = start.tick;
    note.strum = start.strum;
    note.offset = place.offset;
    note.delay = static_cast<float>(place.offset) + start.strum;
    note.wait = truncTo<int32_t>(note.delay);
    note.gate = start.baseGate + place.offset;
    note.startGate = note.gate + note.wait;
    OutBook book{out, start};
    LengthSlots<OutBook> slots{book, out.slots[start.part], static_cast<uint64_t>(place.first),
                               out.slotCounter};
    placeNote(slots, note, start.oneAtATime, start.slide);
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
        for (LengthSlot& slot : part) slot = LengthSlot{};
    }
}

void noteOutBlock(NoteOut& out, const StartedNote* notes, int32_t noteCount, uint64_t blockSlot,
                  int32_t frames, int32_t percMode) {
    out.blockSlot = blockSlot;
    out.rawCount = 0;
    for (int32_t k = 0; notes != nullptr && k < noteCount; ++k) {
        const StartedNote& start = notes[k];
        if (start.part == releasedAllPart) {
            const auto stopFrame = static_cast<uint64_t>(
                std::max(std::floor(start.tick / ticksPerBeat * start.samplesPerBeat), 0.0));
            for (auto& part : out.slots) {
                for (LengthSlot& slot : part) {
                    if (gatedAt(slot, stopFrame))
                        cutAt(out, slot.note, start.tick / ticksPerBeat, start.slot);
                    slot.released = true;
                }
            }
        } else if (start.part == drumsTrack) {
            const uint64_t on = start.slot + static_cast<uint64_t>(std::max(start.wait, 0));
            startNote(out, drumsTrack, midiDrumNote(start.drumVoice, percMode),
                      midiVelocityOf(start.amplitude), on,
                      on + static_cast<uint64_t>(std::max(start.gateFrames, 0)));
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
        int64_t& owner = out.owner[e.channel][e.pitch];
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
