// Song release after a hand-over: bounded 1 ms polls, then a retired-song table for a render
// call that outlasts them. Everything here runs on the worker (or the constructing) thread.
#include "worker/song_release.h"

#include <chrono>
#include <thread>

namespace mpc {

bool renderCallInProgress(const SoundEngine& engine, int32_t call) {
    // rendering is stored before renderCount is incremented, so a call that has not yet
    // counted itself shows as a changed count soon after and reads the new pointer anyway.
    return engine.rendering.load() && engine.renderCount.load() == call;
}

void releaseRetiredSongs(WorkerState& state, const SoundEngine& engine) {
    if (state.retiredCount == 0) return;
    int32_t count = 0;
    for (RetiredSong& slot : state.retired) {
        if (slot.song == nullptr) continue;
        if (renderCallInProgress(engine, slot.renderCall)) {
            ++count;
            continue;
        }
        delete slot.song;
        slot.song = nullptr;
    }
    state.retiredCount = count;
}

void retireSong(WorkerState& state, const SoundEngine& engine, Song* old, int32_t call) {
    if (old == nullptr) return;
    for (;;) {
        for (RetiredSong& slot : state.retired) {
            if (slot.song != nullptr) continue;
            slot.song = old;
            slot.renderCall = call;
            ++state.retiredCount;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        releaseRetiredSongs(state, engine);
    }
}

void releaseReplacedSong(WorkerState& state, const SoundEngine& engine, Song* old, int32_t polls) {
    releaseRetiredSongs(state, engine);
    if (old == nullptr) return;
    const int32_t call = engine.renderCount.load();
    for (int32_t i = 0; i < polls && renderCallInProgress(engine, call); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (renderCallInProgress(engine, call)) {
        retireSong(state, engine, old, call);
    } else {
        delete old;
    }
}

void freeAllRetiredSongs(WorkerState& state) {
    for (RetiredSong& slot : state.retired) {
        delete slot.song;
        slot.song = nullptr;
    }
    state.retiredCount = 0;
}

WorkerState::~WorkerState() { freeAllRetiredSongs(*this); }

}  // namespace mpc
