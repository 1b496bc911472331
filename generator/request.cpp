// Request derivation from a seed and the word changes of roll, mutate and dice.
#include "generator/request.h"

#include "generator/stream.h"

namespace mpc {

namespace {

// The salts keep the words hashed from one seed distinct. Track indices 0 to 4 occupy 100 to 104
// and 200 to 204, clear of each other and of 11 and 13. Changing a salt changes the songs that
// existing seeds produce.
constexpr uint32_t harmonySalt = 11;
constexpr uint32_t mixSalt = 13;
constexpr uint32_t soundSaltBase = 100;    // + track index
constexpr uint32_t patternSaltBase = 200;  // + track index
constexpr int mutateAttempts = 12;
constexpr int mutateMaxChanges = 2;

bool isLocked(const bool* locks, int track) { return locks != nullptr && locks[track]; }

uint32_t low32(uint64_t value) { return static_cast<uint32_t>(value & 0xFFFFFFFFull); }

}  // namespace

SongRequest initialRequest() { return SongRequest{}; }

// Whatever a lock protects keeps its word from the copy of the previous request.
SongRequest deriveRequest(uint32_t seed, int32_t genre, const bool* locks, bool keyLocked,
                          const SongRequest& previous) {
    SongRequest request = previous;
    request.seed = seed;
    if (genre != 0) {  // 0 is "Any"
        request.genre = genre;
    } else {
        // This stream serves the genre alone, so drawing it leaves the hashed words below
        // unaffected.
        Stream stream = makeStream(seed);
        request.genre = static_cast<int32_t>(drawIndex(stream, 11)) + 1;
    }
    if (!keyLocked) request.harmonySeed = hashWord(seed, harmonySalt);
    request.mixSeed = hashWord(seed, mixSalt);
    bool anyPartLocked = false;
    for (int i = 0; i < trackCount; ++i) {
        if (isLocked(locks, i)) {
            // Each word is hashed from its own index, so skipping a locked track does not alter
            // the words of the others.
            anyPartLocked = true;
            continue;
        }
        request.soundSeeds[i] = hashWord(seed, soundSaltBase + static_cast<uint32_t>(i));
        request.patternSeeds[i] = hashWord(seed, patternSaltBase + static_cast<uint32_t>(i));
    }
    request.anyLocked = keyLocked || anyPartLocked;
    return request;
}

SongRequest rollRequest(std::mt19937_64& random, int32_t genre, const bool* locks, bool keyLocked,
                        const SongRequest& current) {
    const uint32_t seed = low32(random());
    return deriveRequest(seed, genre, locks, keyLocked, current);
}

bool mutateRequest(SongRequest& request, const bool* locks, std::mt19937_64& random) {
    SongRequest mutated = request;
    int changed = 0;
    for (int attempt = 0; attempt < mutateAttempts && changed < mutateMaxChanges; ++attempt) {
        const uint64_t o = random();
        const int track = static_cast<int>(o % static_cast<uint64_t>(trackCount));
        // A locked pick still uses up an attempt and one output; with all five locked, twelve
        // outputs are drawn and the result is false.
        if (isLocked(locks, track)) continue;
        const uint64_t o2 = random();
        // Hashes the current word, so repeated mutations build on each other. The same track can
        // be picked twice, which counts as two changes.
        mutated.patternSeeds[track] = hashWord(mutated.patternSeeds[track], low32(o2));
        ++changed;
    }
    if (changed == 0) return false;
    mutated.anyLocked = true;
    request = mutated;
    return true;
}

// Takes no locks, so a locked track is changed as well.
void diceRequest(SongRequest& request, int track, std::mt19937_64& random) {
    if (track < 0 || track >= trackCount) return;
    request.soundSeeds[track] = low32(random());
    request.patternSeeds[track] = low32(random());
    request.anyLocked = true;
}

}  // namespace mpc
