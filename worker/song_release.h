// Releasing a replaced song without ever freeing one a render call may still read: the bounded
// wait of the hand-over, and the retired songs that outlive a render call slower than the wait.
#pragma once

#include <cstdint>

#include "engine/sound_engine.h"
#include "generator/song.h"
#include "worker/worker_state.h"

namespace mpc {

constexpr int32_t handOverPolls = 200;  // 1 ms polls before the old song is retired instead

// True while the render call numbered call (its renderCount value) may still be running.
bool renderCallInProgress(const SoundEngine& engine, int32_t call);

// Frees every retired song the engine has moved past (no render call, or a later one).
void releaseRetiredSongs(WorkerState& state, const SoundEngine& engine);

// Keeps old until the engine is past render call `call`. With every slot taken, waits (1 ms
// sleeps, worker thread only) until a retired song can be freed.
void retireSong(WorkerState& state, const SoundEngine& engine, Song* old, int32_t call);

// The worker's side of the hand-over after the new song pointer has been stored: reads
// renderCount, polls at most `polls` times 1 ms while that call is still rendering, then frees
// old, or retires it when that call is still in progress. Also frees retired songs now free.
void releaseReplacedSong(WorkerState& state, const SoundEngine& engine, Song* old,
                         int32_t polls = handOverPolls);

// Frees every retired song unconditionally; only once nothing renders any more.
void freeAllRetiredSongs(WorkerState& state);

}  // namespace mpc
