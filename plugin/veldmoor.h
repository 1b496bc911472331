// Veldmoor, the concrete instrument: owns the playing and analysis engines, the song in play,
// its request and history, the info strings, the display state and the composing worker.
// All fields are public: regeneration, the info texts and the worker loop work on this object.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/sound_engine.h"
#include "generator/request.h"
#include "generator/song.h"
#include "plugin/parameter_table.h"
#include "plugin/plugin_base.h"
#include "worker/display.h"
#include "worker/worker_state.h"

namespace mpc {

constexpr std::int32_t kHistoryLimit = 64;       // songs kept for previous/next
constexpr std::int32_t kExtensionBytes = 76;     // the "VDM1" state extension
constexpr std::int32_t kMonoScratchFrames = 8192;  // mono fold: frames rendered per block at most

class Veldmoor : public Plugin {
public:
    // Builds engine, parameters and programs, composes the start-up song and starts the worker
    // last. Throws std::bad_alloc or std::system_error when that fails (nothing is left behind).
    Veldmoor();
    // Stops and joins the worker before anything it uses is freed.
    ~Veldmoor() override;

    void prepare(std::int32_t maxBlockSize, double rate) override;
    void reset() override;
    void process(const ProcessBlock& block) override;
    void getStateExtension(std::vector<std::uint8_t>& out) override;
    void setStateExtension(const std::uint8_t* bytes, std::size_t length) override;
    bool displayText(std::int32_t index, std::string& text, float plain) override;

    // Defined with regeneration, the info texts and the worker (generator/, worker/).
    void regenerate(const SongRequest& request, bool writeBack, bool keyHeld);
    void buildInfoTexts();
    void workerLoop();
    void pushHistory(const SongRequest& request);

    DisplayState displayState;
    std::unique_ptr<SoundEngine> engine;          // renders the host's blocks
    std::unique_ptr<SoundEngine> analysisEngine;  // levelling at 22050 Hz; created on first use
    float plainValues[plainValueCount] = {};      // parameters 0..79 for the current block
    Song* currentSong = nullptr;                  // owned; the song in play
    SongRequest currentRequest;                   // guarded by requestLock
    std::mutex requestLock;
    std::mutex infoLock;
    std::mutex pendingLock;
    std::vector<SongRequest> history;  // at most kHistoryLimit entries
    std::int32_t historyPos = -1;
    std::int32_t heldKey = 9;   // pitch class kept for Lock Key
    std::int32_t heldMode = 1;  // mode index kept for Lock Key
    bool keyHeld = false;       // the song in play was made with the key held
    SongRequest pendingRequest;  // loaded from a chunk; guarded by pendingLock
    std::int32_t pendingKey = 0;
    std::int32_t pendingMode = 0;
    bool pendingKeyHeld = false;
    std::atomic<bool> chunkPending{false};
    std::atomic<bool> stopRequested{false};
    std::int32_t lastGenre = 1;
    std::mt19937_64 random;  // entropy for roll, mutate, dice and the display (worker only)
    std::string infoStrings[infoParamCount];  // texts of parameters 71..79; guarded by infoLock
    std::thread worker;
    WorkerState workerState;
    float infoPulse = 0.0f;  // advanced by every info-text rebuild, nudges parameters 71..79
    // Mono fold scratch (the right channel when a host passes one buffer for both outputs).
    // Per instance rather than per thread: thread-local storage in a loaded library is
    // allocated by the C library on a thread's first access, which the audio thread must not
    // do; a host never runs one instance's audio call on two threads at once.
    float monoScratch[kMonoScratchFrames] = {};
};

}  // namespace mpc
