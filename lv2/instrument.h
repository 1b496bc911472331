// The LV2 instrument instance: the instrument (instrument/instrument.h) over the plain values the
// composer and the engine share, the ports, the transport, the MIDI out and the read-outs. run()
// renders between the host's position changes and never allocates, locks or waits; composing
// stays on the composer's own thread.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/midi_event.h"
#include "engine/note_out.h"
#include "engine/parameters.h"
#include "engine/render_taps.h"
#include "instrument/instrument.h"
#include "lv2/host_clock.h"
#include "lv2/info_exchange.h"
#include "lv2/inline_display.h"
#include "lv2/ports.h"
#include "lv2/urids.h"
#include "worker/display.h"

namespace mpc {

constexpr int32_t maxMidiInEvents = 512;  // per rendered piece; later ones are dropped
constexpr int32_t scratchFrames = 4096;   // stand-in for an unconnected mix output

struct Lv2Instrument {
    double rate = 44100.0;
    bool partOutputs = false;  // Veldmoor Multi: the part pairs are ports, and the controls follow them
    LV2_URID_Map* map = nullptr;
    Urids urids{};
    LV2_Atom_Forge forge{};

    // Ports (null until the host connects them).
    const LV2_Atom_Sequence* eventsIn = nullptr;
    LV2_Atom_Sequence* eventsOut = nullptr;
    float* audio[lv2AudioCount] = {};
    const float* controls[lv2ControlCount] = {};

    // Plain values of every parameter before the pixel grid: what the engine renders with and
    // what the composer reads and writes (its suggestions after a roll). A control port's value
    // is taken when it differs from the value last taken from that port.
    std::atomic<float> cells[plainValueCount];
    float lastPort[lv2ControlCount] = {};
    std::atomic<float> portSeen[lv2ControlCount];  // lastPort for the state save (another thread)
    // After a restore, at the next run: a port the host sets to the value the state saved for it
    // (the host's own view, which a roll's suggestions leave behind) keeps the restored value;
    // any other value the host gives with or after the restore is taken.
    std::atomic<bool> adoptPorts{false};
    float restoredPort[lv2ControlCount] = {};
    bool portRestored[lv2ControlCount] = {};
    float pixels[kDisplayCells] = {};  // the picture, colour / 5, written by the composer
    InlineDisplay display;             // the picture in a host's mixer strip

    Instrument core;                        // its engine renders into taps as well
    std::atomic<bool> resetPending{false};  // activated: the next run starts over

    HostClock clock;
    MidiInEvent midi[maxMidiInEvents] = {};
    RenderTaps taps;
    NoteOut noteOut;
    bool heard[16][midiKeyCount] = {};  // notes the host was sent an on and no off for yet
    int32_t heardCount = 0;
    const Song* lastSong = nullptr;  // song of the previous run, to end its notes on a change
    bool positionMoved = false;      // the host moved the song: the next piece ends its notes first
    float scratch[2][scratchFrames] = {};

    InfoExchange info;
    InfoSnapshot shown;  // the texts last taken (audio thread)
    bool haveInfo = false;
    bool infoRequested = true;  // send the read-outs at the next run (new texts or patch:Get)
};

// Made with the engine at rate and the start-up song composed (throws std::bad_alloc or
// std::system_error); null map: nothing (the feature is required). draw is the host's
// inline-display feature, null when it has none; partOutputs: the ports of Veldmoor Multi.
std::unique_ptr<Lv2Instrument> makeInstrument(double rate, LV2_URID_Map* map,
                                              const InlineDisplayFeature* draw = nullptr,
                                              bool partOutputs = false);

// A port index the instrument does not have is ignored.
void connectPort(Lv2Instrument& instrument, uint32_t port, void* data);

// Every connected control port's value becomes the instrument's (the buttons aside), as a
// restored state's ports must be before the restored song is composed: its genre then does not
// count as a change. Not on the audio thread's time: called by the state restore.
void takePortValues(Lv2Instrument& instrument);
void activateInstrument(Lv2Instrument& instrument);
void runInstrument(Lv2Instrument& instrument, uint32_t frames);

}  // namespace mpc
