// SongRequest: the words a song is composed from, their derivation from a seed, and the word
// changes of the roll, mutate and dice commands.
#pragma once

#include <cstdint>
#include <random>

#include "generator/entropy.h"
#include "generator/song.h"

namespace mpc {

constexpr uint32_t startupSeed = 0x3C7A91D6u;  // seed of the first song after construction
constexpr uint32_t nameSalt = 0xABCDu;         // name stream word = seed ^ nameSalt

struct SongRequest {
    uint32_t seed = 1;                                    // song number, source of the name
    uint32_t harmonySeed = 1;                             // key, mode, chords
    uint32_t mixSeed = 1;                                 // effect values, delay time, sends
    uint32_t soundSeeds[trackCount] = {1, 2, 3, 4, 5};    // patch or drum kit, per track
    uint32_t patternSeeds[trackCount] = {1, 2, 3, 4, 5};  // style and events, per track
    int32_t genre = 1;                                    // 1..11
    bool anyLocked = false;                               // made with a lock in force, or by mutate or dice
};

// The constant request the plug-in holds before its first song (the defaults above).
SongRequest initialRequest();

// New request from seed, starting from a copy of previous. genre 0 ("Any") is drawn from the
// stream of word seed. locks: five part locks in track order, or nullptr for none. With
// keyLocked the harmony word is kept. anyLocked = keyLocked or any part lock.
SongRequest deriveRequest(uint32_t seed, int32_t genre, const bool* locks, bool keyLocked,
                          const SongRequest& previous);

// Roll: new seed = low 32 bits of one entropy output, then deriveRequest.
SongRequest rollRequest(std::mt19937_64& random, int32_t genre, const bool* locks, bool keyLocked,
                        const SongRequest& current);

// Mutate: up to twelve attempts, stopping once two parts changed; each attempt picks a track
// (output mod 5) and, unless locked, rehashes its pattern word with a second output. Returns
// true when at least one part changed (then anyLocked is set); request is left untouched
// otherwise.
bool mutateRequest(SongRequest& request, const bool* locks, std::mt19937_64& random);

// Dice of one track: new sound word, then new pattern word (low 32 bits of two entropy
// outputs); sets anyLocked. A track index outside 0..4 changes nothing and draws nothing.
void diceRequest(SongRequest& request, int track, std::mt19937_64& random);

}  // namespace mpc
