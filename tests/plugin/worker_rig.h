// Helpers for driving the composing worker through the host: the request in play as the state
// chunk carries it, pressing push buttons, and counting info-text rebuilds (each rebuild moves
// the info parameters' values one pulse step, so every new song is visible to a host).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "generator/info_texts.h"
#include "generator/request.h"
#include "tests/plugin/host_fixture.h"

namespace mpc::testhost {

// Generous: the same tests run under qemu and the sanitizers.
constexpr int workerWaitMs = 120000;

constexpr std::int32_t rollButton = 1;
constexpr std::int32_t genreParam = 2;
constexpr std::int32_t mutateButton = 3;
constexpr std::int32_t prevButton = 4;
constexpr std::int32_t nextButton = 5;
constexpr std::int32_t lockKeyParam = 10;
constexpr std::int32_t lockParam = 26;   // + part
constexpr std::int32_t diceButton = 31;  // + part
constexpr std::int32_t infoNameParam = 71;

inline SongRequest toRequest(const ChunkExtension& e) {
    SongRequest r;
    r.seed = e.seed;
    r.harmonySeed = e.harmonySeed;
    r.mixSeed = e.mixSeed;
    for (int i = 0; i < 5; ++i) {
        r.soundSeeds[i] = e.soundSeeds[i];
        r.patternSeeds[i] = e.patternSeeds[i];
    }
    r.genre = e.genre;
    r.anyLocked = e.anyLocked;
    return r;
}

// The extension carrying request r with the held key given.
inline ChunkExtension toExtension(const SongRequest& r, std::int32_t heldKey, std::int32_t heldMode,
                                  bool keyHeld) {
    ChunkExtension e;
    e.seed = r.seed;
    e.harmonySeed = r.harmonySeed;
    e.mixSeed = r.mixSeed;
    for (int i = 0; i < 5; ++i) {
        e.soundSeeds[i] = r.soundSeeds[i];
        e.patternSeeds[i] = r.patternSeeds[i];
    }
    e.genre = r.genre;
    e.anyLocked = r.anyLocked;
    e.heldKey = heldKey;
    e.heldMode = heldMode;
    e.keyHeld = keyHeld;
    return e;
}

inline bool sameWords(const SongRequest& a, const SongRequest& b) {
    bool same = a.seed == b.seed && a.harmonySeed == b.harmonySeed && a.mixSeed == b.mixSeed &&
                a.genre == b.genre && a.anyLocked == b.anyLocked;
    for (int i = 0; i < 5; ++i)
        same = same && a.soundSeeds[i] == b.soundSeeds[i] && a.patternSeeds[i] == b.patternSeeds[i];
    return same;
}

// The request and held key in play, read from the state chunk's extension.
inline ChunkExtension inPlay(TestHost& host) {
    ChunkExtension e;
    EXPECT_TRUE(readExtension(host.getChunk(), e));
    return e;
}

// Info rebuilds between two readings of parameter 71 (its value is the pulse itself); -1 when
// `after` cannot be reached from `before`.
inline int rebuildsBetween(float before, float after) {
    float pulse = before;
    for (int n = 0; n <= 200; ++n) {
        if (pulse == after) return n;
        pulse = advanceInfoPulse(pulse);
    }
    return -1;
}

inline float pulseMark(TestHost& host) { return host.getParameter(infoNameParam); }

// Presses a push button and waits until it has sprung back and `rebuilds` new songs are in.
inline bool press(TestHost& host, std::int32_t button, int rebuilds = 1) {
    const float mark = pulseMark(host);
    host.setParameter(button, 1.0f);
    return waitUntil(
        [&] {
            return host.getParameter(button) == 0.0f && rebuildsBetween(mark, pulseMark(host)) >= rebuilds;
        },
        workerWaitMs);
}

// True when the seed read-out shows `seed`: the info texts are those of that request's song.
inline bool seedShown(TestHost& host, std::uint32_t seed) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "SEED %08X", static_cast<unsigned>(seed));
    return host.paramDisplay(infoNameParam + 1).rfind(prefix, 0) == 0;
}

// Waits until the request in play satisfies `ready`, the info texts have been rebuilt since
// `mark` and show that request's seed (the request is recorded a moment before the texts, and a
// save names a loaded request before it is composed, so together they mean that song's
// regeneration is complete and the next command starts from it). A loaded chunk sets the info
// values to the ones it carries, so the pulse alone can seem to have moved.
inline bool waitForSong(TestHost& host, float mark, const std::function<bool(const ChunkExtension&)>& ready) {
    return waitUntil(
        [&] {
            const ChunkExtension e = inPlay(host);
            return ready(e) && rebuildsBetween(mark, pulseMark(host)) >= 1 && seedShown(host, e.seed);
        },
        workerWaitMs);
}

// Presses `button` expecting nothing to be composed, then the dice button of `sentinelPart`,
// which composes one song; once the dice's words are in play, the first button has been
// handled (it comes earlier in the worker's button order, or in an earlier pass). Returns the
// rebuilds seen in all: 1 when the first button composed nothing.
inline int pressExpectingNothing(TestHost& host, std::int32_t button, int sentinelPart = 3) {
    const float mark = pulseMark(host);
    const std::uint32_t before = inPlay(host).soundSeeds[sentinelPart];
    host.setParameter(button, 1.0f);
    EXPECT_TRUE(waitUntil([&] { return host.getParameter(button) == 0.0f; }, workerWaitMs));
    host.setParameter(diceButton + sentinelPart, 1.0f);
    EXPECT_TRUE(waitUntil(
        [&] {
            return inPlay(host).soundSeeds[sentinelPart] != before &&
                   rebuildsBetween(mark, pulseMark(host)) >= 1;
        },
        workerWaitMs));
    // The dice's words are in play before its info texts are rebuilt: let that rebuild land.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    return rebuildsBetween(mark, pulseMark(host));
}

inline void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace mpc::testhost
