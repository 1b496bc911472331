// Request derivation, the roll/mutate/dice word changes and the entropy seed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "generator/entropy.h"
#include "generator/request.h"
#include "generator/stream.h"

namespace mpc {
namespace {

// A previous request whose words differ from anything derivation produces.
SongRequest distinctPrevious() {
    SongRequest r;
    r.seed = 0x11111111u;
    r.harmonySeed = 0x22222222u;
    r.mixSeed = 0x33333333u;
    for (int i = 0; i < trackCount; ++i) {
        // The track index is part of each word, so a word copied from the wrong track shows up as
        // well as one that was not kept.
        r.soundSeeds[i] = 0x40000000u + static_cast<uint32_t>(i);
        r.patternSeeds[i] = 0x50000000u + static_cast<uint32_t>(i);
    }
    r.genre = 7;
    // Starts out true so that a derivation without locks must clear the flag actively, not merely
    // leave it alone.
    r.anyLocked = true;
    return r;
}

TEST(InitialRequest, IsTheStartUpConstant) {
    const SongRequest r = initialRequest();
    EXPECT_EQ(r.seed, 1u);
    EXPECT_EQ(r.harmonySeed, 1u);
    EXPECT_EQ(r.mixSeed, 1u);
    for (int i = 0; i < trackCount; ++i) {
        // Track words start at 1 and count upward, so the tracks already differ from each other in
        // the start-up request.
        EXPECT_EQ(r.soundSeeds[i], static_cast<uint32_t>(i + 1));
        EXPECT_EQ(r.patternSeeds[i], static_cast<uint32_t>(i + 1));
    }
    EXPECT_EQ(r.genre, 1);
    EXPECT_FALSE(r.anyLocked);
}

TEST(DeriveRequest, DocumentedSeedGivesDocumentedWords) {
    // A null lock array means no part is locked, and genre 0 asks for a genre drawn from the seed.
    const SongRequest r = deriveRequest(0x12345678u, 0, nullptr, false, distinctPrevious());
    EXPECT_EQ(r.seed, 0x12345678u);
    EXPECT_EQ(r.genre, 1);  // "Any": first index draw below 11 is 0
    // The harmony word is the seed hashed with salt 11 and the mix word the seed hashed with 13;
    // these literals pin the hash itself, which a comparison against hashWord could not do.
    EXPECT_EQ(r.harmonySeed, 0xA39D2534u);
    EXPECT_EQ(r.mixSeed, 0x20BE60A0u);
    EXPECT_EQ(r.soundSeeds[0], 0xDB5C3F04u);
    EXPECT_EQ(r.patternSeeds[0], 0x6559ADAEu);
    for (int i = 0; i < trackCount; ++i) {
        // Each track has its own salt, 100 plus its index for sound and 200 plus its index for
        // pattern, so a track's words do not depend on the other tracks.
        EXPECT_EQ(r.soundSeeds[i], hashWord(0x12345678u, 100u + i));
        EXPECT_EQ(r.patternSeeds[i], hashWord(0x12345678u, 200u + i));
    }
    EXPECT_FALSE(r.anyLocked);
}

TEST(DeriveRequest, ExplicitGenreIsKeptAndAnyIsDrawnFromTheSeed) {
    for (int32_t genre = 1; genre <= 11; ++genre) {
        EXPECT_EQ(deriveRequest(0x12345678u, genre, nullptr, false, distinctPrevious()).genre, genre);
    }
    for (uint32_t seed : {0u, 1u, 0xCAFEBABEu, 0xFFFFFFFFu}) {
        Stream s = makeStream(seed);
        // The genre is the first index drawn from a stream made from the seed. The draw gives
        // 0..10, and adding one moves it to 1..11, leaving 0 free to mean "Any".
        const int32_t drawn = static_cast<int32_t>(drawIndex(s, 11)) + 1;
        const SongRequest r = deriveRequest(seed, 0, nullptr, false, distinctPrevious());
        EXPECT_EQ(r.genre, drawn);
        EXPECT_GE(r.genre, 1);
        EXPECT_LE(r.genre, 11);
    }
}

TEST(DeriveRequest, LocksKeepOnlyTheirOwnWords) {
    const SongRequest previous = distinctPrevious();
    for (int locked = 0; locked < trackCount; ++locked) {
        bool locks[trackCount] = {};
        // Exactly one lock per round, so a lock applied to a neighbouring track fails on both
        // tracks.
        locks[locked] = true;
        const SongRequest r = deriveRequest(0xABCDEF01u, 3, locks, false, previous);
        for (int i = 0; i < trackCount; ++i) {
            if (i == locked) {
                EXPECT_EQ(r.soundSeeds[i], previous.soundSeeds[i]);
                EXPECT_EQ(r.patternSeeds[i], previous.patternSeeds[i]);
            } else {
                EXPECT_NE(r.soundSeeds[i], previous.soundSeeds[i]);
                EXPECT_NE(r.patternSeeds[i], previous.patternSeeds[i]);
            }
        }
        EXPECT_NE(r.harmonySeed, previous.harmonySeed);
        EXPECT_TRUE(r.anyLocked);
    }
}

TEST(DeriveRequest, KeyLockKeepsTheHarmonyWordAndMarksTheRequest) {
    const SongRequest previous = distinctPrevious();
    const SongRequest r = deriveRequest(0xABCDEF01u, 3, nullptr, true, previous);
    EXPECT_EQ(r.harmonySeed, previous.harmonySeed);
    EXPECT_EQ(r.mixSeed, hashWord(0xABCDEF01u, 13));
    // The key lock alone marks the request, even with no part lock array given.
    EXPECT_TRUE(r.anyLocked);
}

TEST(DeriveRequest, EverythingLockedChangesOnlySeedMixAndGenre) {
    const SongRequest previous = distinctPrevious();
    const bool locks[trackCount] = {true, true, true, true, true};
    const SongRequest r = deriveRequest(0x12345678u, 0, locks, true, previous);
    EXPECT_EQ(r.seed, 0x12345678u);
    EXPECT_EQ(r.mixSeed, 0x20BE60A0u);
    // The previous genre was 7, so this shows that locks do not hold the genre: it is drawn again
    // from the new seed.
    EXPECT_EQ(r.genre, 1);
    EXPECT_EQ(r.harmonySeed, previous.harmonySeed);
    for (int i = 0; i < trackCount; ++i) {
        EXPECT_EQ(r.soundSeeds[i], previous.soundSeeds[i]);
        EXPECT_EQ(r.patternSeeds[i], previous.patternSeeds[i]);
    }
    EXPECT_TRUE(r.anyLocked);
}

TEST(RollRequest, SeedIsTheLowHalfOfOneEntropyOutput) {
    std::mt19937_64 random(42);
    // A second generator with the same seed predicts the outputs, and comparing the next output of
    // both afterwards shows how many were consumed.
    std::mt19937_64 mirror(42);
    const uint64_t o = mirror();
    const SongRequest r = rollRequest(random, 5, nullptr, false, initialRequest());
    EXPECT_EQ(r.seed, static_cast<uint32_t>(o));
    EXPECT_EQ(r.genre, 5);
    EXPECT_EQ(r.harmonySeed, hashWord(r.seed, 11));
    EXPECT_EQ(random(), mirror());  // exactly one output consumed
}

TEST(MutateRequest, AllPartsLockedMakesTwelveAttemptsAndChangesNothing) {
    const bool locks[trackCount] = {true, true, true, true, true};
    SongRequest r = distinctPrevious();
    r.anyLocked = false;
    const SongRequest before = r;
    std::mt19937_64 random(7);
    std::mt19937_64 mirror(7);
    // An attempt that hits a locked track costs one output, the track pick, and draws no hash
    // word. Twelve failed attempts therefore advance the generator by twelve, not twenty-four.
    mirror.discard(12);
    EXPECT_FALSE(mutateRequest(r, locks, random));
    EXPECT_EQ(random(), mirror());
    EXPECT_EQ(r.seed, before.seed);
    EXPECT_EQ(r.anyLocked, before.anyLocked);
    for (int i = 0; i < trackCount; ++i) EXPECT_EQ(r.patternSeeds[i], before.patternSeeds[i]);
}

// Replays the documented attempt protocol on a copy of the generator and returns the tracks
// that should change, in order.
std::vector<int> expectedMutations(std::mt19937_64 mirror, const bool* locks, SongRequest& expected) {
    std::vector<int> changed;
    // The limit of two counts successful changes, not distinct tracks, so the same track may use
    // up both.
    for (int attempt = 0; attempt < 12 && changed.size() < 2; ++attempt) {
        const int p = static_cast<int>(mirror() % 5);
        if (locks[p]) continue;
        // The pick comes before the hash word, and the hash takes the track's current word, so a
        // second hit on a track builds on the first.
        expected.patternSeeds[p] = hashWord(expected.patternSeeds[p], static_cast<uint32_t>(mirror()));
        changed.push_back(p);
    }
    return changed;
}

TEST(MutateRequest, ChangesAtMostTwoUnlockedPatternWords) {
    // The last pattern leaves only track 4 open, which makes double hits on one track and runs
    // with no hit at all more likely.
    const bool lockPatterns[][trackCount] = {
        {false, false, false, false, false},
        {true, false, true, false, true},
        {true, true, true, true, false},
    };
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        for (const auto& locks : lockPatterns) {
            SongRequest r = distinctPrevious();
            r.anyLocked = false;
            const SongRequest before = r;
            SongRequest expected = r;
            std::mt19937_64 random(seed);
            // Must run before the real call: the generator is passed by value, so the prediction
            // starts from the same state and leaves it unspent.
            const std::vector<int> tracks = expectedMutations(random, locks, expected);
            const bool changed = mutateRequest(r, locks, random);
            EXPECT_EQ(changed, !tracks.empty());
            EXPECT_LE(tracks.size(), 2u);
            // The flag started false, so it must be set when a word changed and stay false when
            // all attempts missed.
            EXPECT_EQ(r.anyLocked, changed);
            for (int i = 0; i < trackCount; ++i) {
                EXPECT_EQ(r.patternSeeds[i], expected.patternSeeds[i]) << "seed " << seed;
                EXPECT_EQ(r.soundSeeds[i], before.soundSeeds[i]);
                if (locks[i]) {
                    EXPECT_EQ(r.patternSeeds[i], before.patternSeeds[i]);
                }
            }
            EXPECT_EQ(r.seed, before.seed);
            EXPECT_EQ(r.harmonySeed, before.harmonySeed);
            EXPECT_EQ(r.mixSeed, before.mixSeed);
        }
    }
}

TEST(MutateRequest, SameTrackMayBePickedTwiceAndIsHashedTwice) {
    // Find an entropy seed whose first two unlocked attempts pick the same track.
    const bool locks[trackCount] = {};
    for (uint64_t seed = 1; seed < 5000; ++seed) {
        std::mt19937_64 probe(seed);
        const uint64_t o1 = probe();
        const uint64_t h1 = probe();
        const uint64_t o2 = probe();
        const uint64_t h2 = probe();
        // The order of pick, word, pick, word holds only because nothing is locked; a locked pick
        // would skip its word and shift the later outputs.
        if (o1 % 5 != o2 % 5) continue;
        const int p = static_cast<int>(o1 % 5);
        SongRequest r = distinctPrevious();
        // The second hash takes the result of the first. Hashing the original word twice and
        // keeping the last result would give a different value.
        const uint32_t twice =
            hashWord(hashWord(r.patternSeeds[p], static_cast<uint32_t>(h1)), static_cast<uint32_t>(h2));
        std::mt19937_64 random(seed);
        ASSERT_TRUE(mutateRequest(r, locks, random));
        EXPECT_EQ(r.patternSeeds[p], twice);
        // One matching seed is enough, so the failure below is reached only if the search finds
        // none.
        return;
    }
    FAIL() << "no entropy seed picks one track twice";
}

TEST(DiceRequest, ReplacesOnlyTheDicedTracksWords) {
    for (int track = 0; track < trackCount; ++track) {
        SongRequest r = distinctPrevious();
        r.anyLocked = false;
        const SongRequest before = r;
        std::mt19937_64 random(1000 + track);
        std::mt19937_64 mirror(1000 + track);
        // The sound word is drawn before the pattern word; swapping the two draws would change the
        // outcome for a given generator state.
        const uint32_t sound = static_cast<uint32_t>(mirror());
        const uint32_t pattern = static_cast<uint32_t>(mirror());
        diceRequest(r, track, random);
        EXPECT_TRUE(r.anyLocked);
        for (int i = 0; i < trackCount; ++i) {
            EXPECT_EQ(r.soundSeeds[i], i == track ? sound : before.soundSeeds[i]);
            EXPECT_EQ(r.patternSeeds[i], i == track ? pattern : before.patternSeeds[i]);
        }
        EXPECT_EQ(r.harmonySeed, before.harmonySeed);
        EXPECT_EQ(r.mixSeed, before.mixSeed);
    }
}

TEST(DiceRequest, OutOfRangeTrackChangesNothingAndDrawsNothing) {
    // With five tracks, 5 is the first index past the end.
    for (int track : {-1, 5, 1000}) {
        SongRequest r = distinctPrevious();
        r.anyLocked = false;
        std::mt19937_64 random(3);
        std::mt19937_64 mirror(3);
        diceRequest(r, track, random);
        EXPECT_FALSE(r.anyLocked);
        for (int i = 0; i < trackCount; ++i) EXPECT_EQ(r.soundSeeds[i], distinctPrevious().soundSeeds[i]);
        EXPECT_EQ(random(), mirror());
    }
}

uint64_t clockNanoseconds() {
    // The seed tests bracket a call between two readings of this clock. That works because a
    // steady clock never runs backwards, and only while the seed is built from the same clock in
    // nanoseconds.
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Writes the bytes to a fresh temporary file and returns its path.
std::string writeTemporary(const unsigned char* bytes, size_t count) {
    // A writable array, because mkstemp replaces the six X characters in place with the name it
    // chose.
    char path[] = "/tmp/veldmoor-entropy-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    FILE* file = fdopen(fd, "wb");
    if (count > 0) fwrite(bytes, 1, count, file);
    // The stream took over the descriptor through fdopen, so this closes both; a separate close
    // would be a second one. The file stays on disk for the caller to remove.
    fclose(file);
    return path;
}

TEST(EntropySeed, DeviceWordGoesIntoTheHighHalfOverTheClock) {
    // Read as a little-endian 32-bit word these bytes are 0x12345678.
    const unsigned char bytes[] = {0x78, 0x56, 0x34, 0x12};
    const std::string path = writeTemporary(bytes, 4);
    const uint64_t before = clockNanoseconds();
    const uint64_t seed = entropySeedFrom(path.c_str());
    const uint64_t after = clockNanoseconds();
    std::remove(path.c_str());
    // XOR undoes itself, so applying the shifted device word again leaves the bare clock value,
    // which must lie between the two readings.
    const uint64_t clock = seed ^ (0x12345678ull << 32);
    EXPECT_GE(clock, before);
    EXPECT_LE(clock, after);
}

TEST(EntropySeed, UnreadableDeviceFallsBackToTheClockAlone) {
    const unsigned char bytes[] = {0xFF, 0xFF};
    // Two bytes are fewer than the four of a device word. A partial read must be dropped whole, or
    // the 0xFF bytes would disturb the clock value.
    const std::string shortFile = writeTemporary(bytes, 2);
    for (const char* path : {"/nonexistent/veldmoor-entropy", shortFile.c_str()}) {
        const uint64_t before = clockNanoseconds();
        const uint64_t seed = entropySeedFrom(path);
        const uint64_t after = clockNanoseconds();
        EXPECT_GE(seed, before) << path;
        EXPECT_LE(seed, after) << path;
    }
    std::remove(shortFile.c_str());
}

TEST(EntropySeed, TwoInstancesSeedDifferently) {
    std::mt19937_64 a;
    std::mt19937_64 b;
    seedEntropy(a);
    seedEntropy(b);
    // Default-constructed generators share one fixed state, so differing first outputs come from
    // the seeding alone.
    EXPECT_NE(a(), b());
}

}  // namespace
}  // namespace mpc
