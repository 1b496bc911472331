// The LV2 instance's life and its audio call: ports to plain values, the input sequence into
// MIDI keys and transport, rendering between position changes with the part outputs and the
// played notes tapped, and the output sequence of MIDI and read-outs.
#include "lv2/instrument.h"

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/conversions.h"
#include "engine/flush_to_zero.h"
#include "generator/info_texts.h"
#include "instrument/host_input.h"
#include "instrument/store_rule.h"

namespace mpc {

namespace {

// The read-outs of the song in play, as the composer holds them.
void publishInfo(Lv2Instrument& instrument) {
    const SongReadOuts texts = readOuts(instrument.core);
    std::string shown[lv2InfoCount];
    for (int i = 0; i < lv2InfoTextCount; ++i) shown[i] = texts.info[i];
    shown[lv2InfoTextCount] = texts.songCode;
    instrument.info.publish(shown);
}

float readValue(void* context, int32_t index) {
    auto& instrument = *static_cast<Lv2Instrument*>(context);
    if (index < 0 || index >= plainValueCount) return 0.0f;
    return instrument.cells[index].load(std::memory_order_relaxed);
}

// The composer's stores: its suggestions, the button resets and the info nudges. The last info
// nudge comes right after the composer rebuilt its texts for a new song, on its own thread, with
// their lock free again.
void writeValue(void* context, int32_t index, float plain) {
    auto& instrument = *static_cast<Lv2Instrument*>(context);
    if (index < 0 || index >= plainValueCount) return;
    instrument.cells[index].store(storedPlain(index, plain), std::memory_order_relaxed);
    if (index == paramInfoName + infoTextCount - 1 && instrument.core.composer) publishInfo(instrument);
}

// The composer's display changed a cell of the picture (its own thread).
void pixelChanged(void* context, int32_t, float) {
    static_cast<Lv2Instrument*>(context)->display.changes.fetch_add(1, std::memory_order_relaxed);
}

// Whether a port holds the value a restored state saved for it, to the precision a host's store
// of port values as text keeps.
bool holdsRestoredValue(const Lv2Instrument& instrument, int32_t i, float v) {
    const float saved = instrument.restoredPort[i];
    return instrument.portRestored[i] && std::fabs(v - saved) <= 1.0e-6f * std::max(1.0f, std::fabs(saved));
}

void takeControls(Lv2Instrument& instrument) {
    const bool adopt = instrument.adoptPorts.exchange(false, std::memory_order_acq_rel);
    for (int32_t i = 0; i < lv2ControlCount; ++i) {
        const float* port = instrument.controls[i];
        if (port == nullptr) continue;
        const float v = *port;
        float& last = instrument.lastPort[i];
        const bool moved = std::memcmp(&v, &last, sizeof v) != 0;
        // Right after a restore a port counts as given unless it holds its saved value; a
        // trigger restored on is no press.
        const bool given = adopt && !isButton(i) && instrument.portRestored[i]
                               ? !holdsRestoredValue(instrument, i, v)
                               : moved && !(adopt && isButton(i));
        if (!moved && !given) continue;
        const float before = last;
        last = v;
        instrument.portSeen[i].store(v, std::memory_order_relaxed);
        if (!given) continue;
        if (isButton(i)) {
            // A press is the port going from off to on; the composer sets the value back.
            if (v >= 0.5f && !(before >= 0.5f)) instrument.cells[i].store(1.0f, std::memory_order_relaxed);
        } else {
            instrument.cells[i].store(storedPlain(i, v), std::memory_order_relaxed);
        }
    }
}

// The output sequence being written this run (null forge buffer when unconnected).
struct OutSequence {
    bool open = false;
    LV2_Atom_Forge_Frame frame{};
};

// Bytes one MIDI event takes in the output sequence: the event header and the padded body.
constexpr uint32_t midiEventBytes = sizeof(LV2_Atom_Event) + 8;

uint32_t roomLeft(const LV2_Atom_Forge& forge) {
    return forge.size > forge.offset ? forge.size - forge.offset : 0;
}

// The block's MIDI, each event whole or not at all. When the host's buffer cannot hold them all
// the note-offs go first: a note-on is sent only while room remains for it and for the off of
// every note the host has been sent and not yet ended, its own included, so none is left
// sounding; an on that does not fit is dropped, and so is the off of a note never sent.
void forgeMidi(Lv2Instrument& instrument, OutSequence& out, int32_t at) {
    if (!out.open) return;
    LV2_Atom_Forge& forge = instrument.forge;
    const NoteOut& notes = instrument.noteOut;
    for (int32_t i = 0; i < notes.eventCount; ++i) {
        const MidiOutEvent& e = notes.events[i];
        bool& heard = instrument.heard[e.bytes[0] & 0x0F][e.bytes[1] & 0x7F];
        const bool on = (e.bytes[0] & 0xF0) == 0x90;
        const uint32_t slots = roomLeft(forge) / midiEventBytes;
        if (on ? heard || slots < static_cast<uint32_t>(instrument.heardCount) + 2 : !heard || slots == 0)
            continue;
        lv2_atom_forge_frame_time(&forge, at + e.frame);
        lv2_atom_forge_atom(&forge, 3, instrument.urids.midiEvent);
        lv2_atom_forge_write(&forge, e.bytes, 3);
        heard = on;
        instrument.heardCount += on ? 1 : -1;
    }
}

// The read-outs, all of them whole or none: false when they did not fit with room left for the
// offs of the notes sounding (they are sent at a later run).
bool forgeInfo(Lv2Instrument& instrument, OutSequence& out) {
    if (!out.open || !instrument.haveInfo) return false;
    LV2_Atom_Forge& forge = instrument.forge;
    const Urids& u = instrument.urids;
    auto* sequence = reinterpret_cast<LV2_Atom*>(instrument.eventsOut);
    const uint32_t offset = forge.offset;
    const uint32_t size = sequence->size;
    bool whole = true;
    for (int i = 0; i < lv2InfoCount && whole; ++i) {
        LV2_Atom_Forge_Frame object;
        const char* text = instrument.shown.text[i];
        whole = lv2_atom_forge_frame_time(&forge, 0) != 0 &&
                lv2_atom_forge_object(&forge, &object, 0, u.patchSet) != 0;
        if (whole) {
            whole = lv2_atom_forge_key(&forge, u.patchProperty) != 0 &&
                    lv2_atom_forge_urid(&forge, u.info[i]) != 0 &&
                    lv2_atom_forge_key(&forge, u.patchValue) != 0 &&
                    lv2_atom_forge_string(&forge, text, static_cast<uint32_t>(std::strlen(text))) != 0;
            lv2_atom_forge_pop(&forge, &object);
        }
    }
    if (!whole || roomLeft(forge) < static_cast<uint32_t>(instrument.heardCount) * midiEventBytes) {
        forge.offset = offset;  // taken back out
        sequence->size = size;
        return false;
    }
    return true;
}

// Renders frames [from, from + n) of the run with the MIDI collected for them.
void renderPiece(Lv2Instrument& instrument, OutSequence& out, int32_t from, int32_t n, int32_t midiCount) {
    SoundEngine& engine = *instrument.core.engine;
    while (n > 0) {
        const int32_t piece = std::min(n, scratchFrames);
        float* left = instrument.audio[0] != nullptr ? instrument.audio[0] + from : instrument.scratch[0];
        float* right = instrument.audio[1] != nullptr ? instrument.audio[1] + from : instrument.scratch[1];
        RenderTaps& taps = instrument.taps;
        for (int32_t j = 0; j < trackCount; ++j) {
            for (int32_t c = 0; c < 2; ++c) {
                float* port = instrument.audio[2 + 2 * j + c];
                taps.partOut[j][c] = port != nullptr ? port + from : nullptr;
            }
        }
        taps.noteCount = 0;

        noteOutBegin(instrument.noteOut);
        // The song as the render call will load it; a new one ends the old one's notes, and so
        // does a jump of the host's transport: every note sounding ends on the jump's frame, and
        // the old place's notes not yet sent are dropped (the engine plays the new place's).
        const Song* song = engine.song.load(std::memory_order_acquire);
        if (song != instrument.lastSong || instrument.positionMoved) {
            noteOutAllOff(instrument.noteOut, 0);
            taps.heldCount = 0;  // nor the ones the engine keeps until the output reaches them
            instrument.lastSong = song;
            instrument.positionMoved = false;
        }
        const HostClock& clock = instrument.clock;
        HostBlock block;
        block.left = left;
        block.right = right;
        block.frames = piece;
        block.playing = clock.known && clock.rolling;
        block.tempoValid = true;  // the clock's tempo, taken by the same rule
        block.tempo = clock.tempo;
        block.position = clock.beats;
        block.events = instrument.midi;
        block.eventCount = midiCount;
        renderBlock(instrument.core, block);
        noteOutBlock(instrument.noteOut, taps.notes, taps.noteCount, taps.blockSlot, piece,
                     engine.drumKit.percMode);
        forgeMidi(instrument, out, from);

        advanceClock(instrument.clock, piece, instrument.rate);
        midiCount = 0;  // the keys went with the first piece
        from += piece;
        n -= piece;
    }
}

}  // namespace

std::unique_ptr<Lv2Instrument> makeInstrument(double rate, LV2_URID_Map* map,
                                              const InlineDisplayFeature* draw, bool partOutputs) {
    if (map == nullptr || !acceptedRate(rate)) return nullptr;
    auto instrument = std::make_unique<Lv2Instrument>();
    instrument->rate = rate;
    instrument->partOutputs = partOutputs;
    instrument->map = map;
    instrument->display.host = draw;
    mapUrids(*map, instrument->urids);
    lv2_atom_forge_init(&instrument->forge, map);
    for (int32_t i = 0; i < plainValueCount; ++i) instrument->cells[i].store(paramDefault(i));
    for (int32_t i = 0; i < lv2ControlCount; ++i) {
        instrument->lastPort[i] = paramDefault(i);
        instrument->portSeen[i].store(paramDefault(i));
    }

    Instrument& core = instrument->core;
    createEngine(core);
    setInstrumentRate(core, rate);
    // The part lines only where there are part ports: without them the engine keeps none.
    if (partOutputs) sizeRenderTaps(instrument->taps, *core.engine);
    core.engine->taps = &instrument->taps;  // for the engine's whole life

    ValueCells cells;
    cells.context = instrument.get();
    cells.count = plainValueCount;
    cells.read = readValue;
    cells.write = writeValue;
    cells.pixels = instrument->pixels;
    cells.pixelCount = kDisplayCells;
    cells.pixelChanged = pixelChanged;
    startInstrument(core, cells);
    return instrument;
}

void connectPort(Lv2Instrument& instrument, uint32_t port, void* data) {
    // Without part outputs the part taps stay null: the engine then renders the mix alone.
    const uint32_t firstControl = firstControlPort(instrument.partOutputs);
    if (port == portEventsIn) {
        instrument.eventsIn = static_cast<const LV2_Atom_Sequence*>(data);
    } else if (port == portEventsOut) {
        instrument.eventsOut = static_cast<LV2_Atom_Sequence*>(data);
    } else if (port >= portMixLeft && port < firstControl) {
        instrument.audio[port - portMixLeft] = static_cast<float*>(data);
    } else if (port >= firstControl && port < portCount(instrument.partOutputs)) {
        instrument.controls[port - firstControl] = static_cast<const float*>(data);
    }
}

void takePortValues(Lv2Instrument& instrument) {
    for (int32_t i = 0; i < lv2ControlCount; ++i) {
        const float* port = instrument.controls[i];
        if (port == nullptr || isButton(i)) continue;
        instrument.lastPort[i] = *port;
        instrument.portSeen[i].store(*port, std::memory_order_relaxed);
        instrument.cells[i].store(storedPlain(i, *port), std::memory_order_relaxed);
    }
}

void activateInstrument(Lv2Instrument& instrument) {
    instrument.resetPending.store(true, std::memory_order_release);
}

void runInstrument(Lv2Instrument& instrument, uint32_t sampleCount) {
    FlushToZeroScope flushToZero;
    const auto frames = static_cast<int32_t>(std::min<uint32_t>(sampleCount, 1u << 30));
    const Urids& u = instrument.urids;

    OutSequence out;
    if (instrument.eventsOut != nullptr) {
        // The host leaves the buffer's size in atom.size; the sequence, header included, fits in it.
        const uint32_t capacity = instrument.eventsOut->atom.size;
        lv2_atom_forge_set_buffer(&instrument.forge, reinterpret_cast<uint8_t*>(instrument.eventsOut),
                                  capacity);
        out.open = lv2_atom_forge_sequence_head(&instrument.forge, &out.frame, 0) != 0;
    }

    if (const InfoSnapshot* fresh = instrument.info.take()) {
        instrument.shown = *fresh;
        instrument.haveInfo = true;
        instrument.infoRequested = true;
    }
    if (instrument.infoRequested && instrument.haveInfo && out.open) {
        instrument.infoRequested = !forgeInfo(instrument, out);
    }

    takeControls(instrument);
    takeValues(instrument.core);
    if (instrument.resetPending.exchange(false, std::memory_order_acq_rel)) {
        resetInstrument(instrument.core);
        noteOutBegin(instrument.noteOut);
        noteOutAllOff(instrument.noteOut, 0);
        forgeMidi(instrument, out, 0);
    }

    // MIDI keys go to the piece they fall in; a position change starts a new piece.
    int32_t from = 0;
    int32_t midiCount = 0;
    if (instrument.eventsIn != nullptr && instrument.eventsIn->atom.size >= sizeof(LV2_Atom_Sequence_Body)) {
        // Each event is taken only when it lies whole inside the sequence; one that runs past its
        // end ends the input there.
        const auto* base = reinterpret_cast<const uint8_t*>(&instrument.eventsIn->body);
        const uint64_t end = instrument.eventsIn->atom.size;
        for (uint64_t offset = sizeof(LV2_Atom_Sequence_Body); offset + sizeof(LV2_Atom_Event) <= end;) {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*>(base + offset);
            if (event->body.size > end - offset - sizeof(LV2_Atom_Event)) break;
            offset += sizeof(LV2_Atom_Event) + lv2_atom_pad_size(event->body.size);
            const int32_t at = static_cast<int32_t>(
                std::clamp<int64_t>(event->time.frames, from, std::max(frames - 1, from)));
            const LV2_Atom& body = event->body;
            if (body.type == u.midiEvent) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&body));
                if (midiCount < maxMidiInEvents &&
                    readMidiMessage(bytes, body.size, at - from, instrument.midi[midiCount])) {
                    ++midiCount;
                }
            } else if ((body.type == u.atomObject || body.type == u.atomBlank) &&
                       body.size >= sizeof(LV2_Atom_Object_Body)) {
                const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&body);
                if (object->body.otype == u.timePosition) {
                    if (at > from) {
                        renderPiece(instrument, out, from, at - from, midiCount);
                        midiCount = 0;
                        from = at;
                    }
                    const HostClock before = instrument.clock;
                    readPosition(instrument.clock, u, object);
                    if (positionJumped(before, instrument.clock, instrument.rate)) {
                        instrument.positionMoved = true;
                    }
                } else if (object->body.otype == u.patchGet) {
                    instrument.infoRequested = true;  // answered at the next run
                }
            }
        }
    }
    if (frames > from) renderPiece(instrument, out, from, frames - from, midiCount);
    queuePictureDraw(instrument.display);
    if (out.open) lv2_atom_forge_pop(&instrument.forge, &out.frame);
}

}  // namespace mpc
