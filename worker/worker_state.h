// What the composing worker keeps beside the composer's request and songs: the songs whose
// release waits for a slow render call, and the genre-debounce and display timing of its loop.
#pragma once

#include <cstdint>

namespace mpc {

struct Song;

// Songs replaced while a render call was still running when the hand-over polls ran out wait
// here until the engine has moved past that call. One stuck call holds up at most one song per
// regeneration; a full table makes the worker (never the audio thread) wait for a free slot.
constexpr int32_t kRetiredSongSlots = 8;

// One retired song and the renderCount of the call that may still read it.
struct RetiredSong {
    Song* song = nullptr;    // owned; freed once the engine is past renderCall
    int32_t renderCall = 0;  // renderCount observed while that call was in progress
};

struct WorkerState {
    RetiredSong retired[kRetiredSongSlots];  // deferred releases, empty slots have song == null
    int32_t retiredCount = 0;                // occupied slots

    // Worker-loop state, monotonic nanoseconds; touched by the worker thread only.
    int32_t genreSeen = 1;   // genre value observed on the previous pass
    int64_t genreSince = 0;  // when genreSeen last changed
    int64_t displayDue = 0;  // time of the last display refresh

    WorkerState() = default;
    WorkerState(const WorkerState&) = delete;
    WorkerState& operator=(const WorkerState&) = delete;
    ~WorkerState();  // frees any song still retired; by then nothing renders any more
};

}  // namespace mpc
