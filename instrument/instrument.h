// The instrument every shell wraps: the playing engine and the composer that composes into it,
// their lifecycle (the engine at a rate, the start-up song composed and the worker started last,
// the worker joined first), the composer's view of the shell's value cells, one host block
// rendered, the song-request record a state carries and the read-outs of the song in play. A
// shell keeps its own value cells and hands them over as ValueCells; what is left to it is its
// format's records, threads and buffers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/midi_event.h"
#include "engine/parameters.h"
#include "engine/schedule_rules.h"
#include "engine/sound_engine.h"
#include "engine/transport.h"
#include "worker/composer.h"
#include "worker/display.h"

namespace mpc {

// A shell's value cells as the composer reaches them: plain values by index (indices at or past
// `count` are neither read nor written), and the `pixelCount` cells of the pixel grid from
// `pixels` on, whose changes the display reports to `pixelChanged`. `overwrites` is advanced by
// the shell when a program or a loaded state wrote the cells (null when it never does). The
// calls run on the worker thread and must be safe against the host's threads.
struct ValueCells {
    void* context = nullptr;
    std::int32_t count = 0;
    float (*read)(void* context, std::int32_t index) = nullptr;
    void (*write)(void* context, std::int32_t index, float plain) = nullptr;
    float* pixels = nullptr;
    std::int32_t pixelCount = 0;
    PixelChangedHook pixelChanged = nullptr;
    const std::atomic<std::uint32_t>* overwrites = nullptr;
};

// One piece of host audio: the two output buffers (two distinct ones; a shell folds a host's one
// buffer itself) and what the host says of its transport for it.
struct HostBlock {
    float* left = nullptr;
    float* right = nullptr;
    std::int32_t frames = 0;
    bool playing = false;     // the transport rolls at a known position
    bool tempoValid = false;  // `tempo` is the host's offer (instrument/host_input.h takes it)
    double tempo = defaultTempo;
    double position = 0.0;                // quarter notes; a non-finite position counts as 0
    const MidiInEvent* events = nullptr;  // sorted by deltaFrames, each inside the block
    std::int32_t eventCount = 0;
    HostCycle cycle;  // the host's loop, when it has one (engine/transport.h)
};

struct Instrument {
    Instrument() = default;
    // Stops and joins the worker, takes the song out of the engine and frees it, then the engine.
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    std::unique_ptr<SoundEngine> engine;    // renders the host's blocks
    std::unique_ptr<Composer> composer;     // composes into engine; made by startInstrument
    float* pixelCells[kDisplayCells] = {};  // the composer's pointers to the shell's pixel cells
    float values[plainValueCount] = {};     // the engine's values for the current host call
    double tempo = defaultTempo;            // the host's last good tempo
    ValueCells cells;                       // the shell's cells, as startInstrument was given them
};

// Makes the engine (at the engine's default rate until setInstrumentRate). Throws std::bad_alloc.
void createEngine(Instrument& instrument);

// Sizes the engine for a rate the caller has accepted (instrument/host_input.h); allocates, so
// never on the audio thread while it renders.
void setInstrumentRate(Instrument& instrument, double rate);

// Makes the composer over the shell's cells, composes the start-up song on the calling thread so
// a song is loaded when this returns, and starts the worker thread last. Throws std::bad_alloc
// or std::system_error; the instrument's destructor then releases what was made.
void startInstrument(Instrument& instrument, const ValueCells& cells);

// Joins the worker and frees the composer, its songs and the engine; nothing when never made.
void stopInstrument(Instrument& instrument);

// Starts the engine over: no voice sounds, the effects are silent.
void resetInstrument(Instrument& instrument);

// Copies the shell's plain values into `values`, once per host call (audio thread).
void takeValues(Instrument& instrument);

// Renders one host block with `values`: clears both buffers, takes the host's tempo by the one
// rule and renders the engine. Allocates nothing and locks nothing.
void renderBlock(Instrument& instrument, const HostBlock& block);

// The song-request record (worker/request_record.h) a state save writes: a loaded request still
// waiting to be composed, else the request in play. Any host thread.
void appendSavedRecord(Instrument& instrument, std::vector<std::uint8_t>& out);

// Hands the request of a record to the worker, which composes it on its next pass; false, and
// nothing handed over, for a record that is not one. Any host thread.
bool loadSavedRecord(Instrument& instrument, const std::uint8_t* bytes, std::size_t length);

// The read-out of parameter `index` for a host's display: an info line (the key's with the
// transpose the keys hold, when there is one) or the song code; false for any other parameter.
bool readOutText(Instrument& instrument, std::int32_t index, std::string& text);

// The info lines and the song code of the song in play, taken together.
SongReadOuts readOuts(Instrument& instrument);

}  // namespace mpc
