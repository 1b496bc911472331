// The composer: everything composing needs, below any host shell. It owns the request in play
// and its lock, the song history, a loaded request waiting to be composed, the analysis engine,
// the song in play, the entropy generator, the info texts, the songs whose release waits, the
// display state and the worker thread. It plays into the engine of the instrument that holds it
// (instrument/instrument.h) and reaches the host's parameter values only through a ValuePort.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "engine/parameters.h"
#include "engine/sound_engine.h"
#include "generator/info_texts.h"
#include "generator/request.h"
#include "generator/song.h"
#include "worker/display.h"
#include "worker/history.h"
#include "worker/worker_state.h"

namespace mpc {

static_assert(infoTextCount == infoParamCount, "one info text per info parameter");

// The shell's parameter values as the composer sees them: plain values by index (the indices of
// engine/parameters.h), and the cells the picture is drawn into. Indices at or past `count` are
// neither read nor written. Called on the worker thread (and once on the constructing one), so
// both calls must be safe against the host's threads, as a host's own stores are.
struct ValuePort {
    void* context = nullptr;
    std::int32_t count = 0;
    // The plain value of a parameter.
    float (*read)(void* context, std::int32_t index) = nullptr;
    // Stores a plain value the way a host store goes (mapped, clamped to the parameter's range)
    // and runs the shell's change hook; the host learns it the next time it reads the value.
    void (*write)(void* context, std::int32_t index, float plain) = nullptr;
    PixelCells pixels;  // the cells of the pixel grid's parameters
};

// The genre the port's value selects (the table's default when the port has no genre).
std::int32_t genreValue(const ValuePort& port);

// The request of a song with the key Lock Key keeps: what the state chunk carries.
struct RequestState {
    SongRequest request;
    std::int32_t heldKey = 9;   // pitch class kept for Lock Key
    std::int32_t heldMode = 1;  // mode index kept for Lock Key
    bool keyHeld = false;       // the song was made with the key held
};

struct Composer {
    // Seeds the entropy generator (clock and /dev/urandom); composes nothing yet.
    Composer(SoundEngine& playing, const ValuePort& values);
    // Stops the worker, takes the song out of the playing engine and frees every song.
    ~Composer();
    Composer(const Composer&) = delete;
    Composer& operator=(const Composer&) = delete;

    SoundEngine& engine;  // the instrument's playing engine; outlives the composer
    ValuePort port;

    std::unique_ptr<SoundEngine> analysisEngine;  // levelling at 22050 Hz; made on first use
    Song* currentSong = nullptr;                  // owned; the song in play

    std::mutex requestLock;  // guards inPlay
    RequestState inPlay;     // request of the song in play with the held key

    SongHistory history;  // worker thread only (and the constructing thread before it starts)

    // A request loaded from a state chunk: set by loadRequest, taken by the worker's next pass.
    std::mutex pendingLock;  // guards pending and loadsAwaiting; taken before requestLock
    RequestState pending{SongRequest{}, 0, 0, false};
    std::int32_t loadsAwaiting = 0;  // loads not yet composed into the song in play
    std::atomic<bool> chunkPending{false};

    std::atomic<bool> stopRequested{false};
    std::int32_t lastGenre = 1;  // genre value the worker last acted on
    std::mt19937_64 random;      // entropy for roll, mutate, dice and the display (worker only)

    std::mutex infoLock;                     // guards infoStrings and songCode
    std::string infoStrings[infoTextCount];  // texts of the info parameters
    std::string songCode;                    // text of the song code read-out
    float infoPulse = 0.0f;  // advanced by every rebuild, nudges the info values and the song code

    WorkerState workerState;  // retired songs and the worker loop's timing
    DisplayState displayState;
    std::thread worker;
};

// Composes the start-up song on the calling thread (write-back on, the genre parameter's value,
// no locks), records it in the history, then starts the worker thread, last. Throws
// std::bad_alloc or std::system_error; the composer's destructor then releases what was made.
void startComposer(Composer& composer);

// Stops and joins the worker (nothing when it never started); the composer can then be freed.
void stopComposer(Composer& composer);

// Composes and installs the song of `request` (worker thread, or the constructing thread before
// the worker starts): composes, levels, optionally writes the song's suggestions back, records
// the request, hands the song to the playing engine, releases the old one once no render call can
// still read it, and refreshes the info texts and the display.
void regenerate(Composer& composer, const SongRequest& request, bool writeBack, bool keyHeld);

// The worker thread's body: passes 15 ms apart until stopRequested is seen.
void workerLoop(Composer& composer);

// One pass of the worker loop without its sleep: a loaded request, the pressed buttons in order,
// the debounced genre change, the display refresh.
void workerPass(Composer& composer);

// What a state save writes: a loaded request still waiting to be composed, else the request in
// play, each with its held key. Any host thread.
RequestState savedRequest(Composer& composer);

// The request of the song in play, with its held key, whatever waits to be composed: what the
// song's read-outs describe. Any host thread.
RequestState requestInPlay(Composer& composer);

// Hands a request loaded from a state chunk to the worker, which composes it on its next pass.
// Any host thread.
void loadRequest(Composer& composer, const RequestState& state);

// The display text of info line i (0 .. infoTextCount - 1, the info parameters in order); empty
// for other i.
std::string infoText(Composer& composer, std::int32_t i);

// The song's read-outs, taken together: the info lines and the song code of one song.
struct SongReadOuts {
    std::string info[infoTextCount];
    std::string songCode;
};
SongReadOuts songReadOuts(Composer& composer);

// The song code of the song in play (the request and held key it was composed from), as
// generator/song_code writes it; empty before the first song.
std::string songCodeText(Composer& composer);

}  // namespace mpc
