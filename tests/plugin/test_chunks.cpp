// State chunks through the host: the block right after construction, round trips between
// instances (parameters and the song request), the extension's clamping and tolerance, and a
// corpus of malformed blocks that must be rejected or tolerated without touching the song.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "generator/request.h"
#include "tests/plugin/host_fixture.h"
#include "tests/plugin/worker_rig.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the lowest byte first, so 200 becomes C8 00 00 00. Nothing checks the size: the caller
// must make sure that four bytes exist at `at`.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Writes a request and held key into the extension of a chunk taken from the plug-in.
void writeExtension(Bytes& chunk, const SongRequest& r, std::int32_t heldKey, std::int32_t heldMode,
                    bool keyHeld) {
    // A failed ASSERT returns from this helper only, so the calling test is marked as failed but
    // carries on with the chunk as it was.
    ASSERT_TRUE(testhost::writeExtension(chunk, toExtension(r, heldKey, heldMode, keyHeld)));
}

// Takes a fresh chunk on each call, so it shows the request as a host would save it at that
// moment. EXPECT is used because ASSERT cannot return from a function that has a result.
ChunkExtension extensionOf(TestHost& host) {
    ChunkExtension e;
    EXPECT_TRUE(readExtension(host.getChunk(), e));
    return e;
}

// The held key and mode are not part of a SongRequest, so they are not compared here and the tests
// check them separately.
bool sameRequest(const ChunkExtension& e, const SongRequest& r) {
    bool same = e.seed == r.seed && e.harmonySeed == r.harmonySeed && e.mixSeed == r.mixSeed &&
                e.genre == r.genre && e.anyLocked == r.anyLocked;
    for (int i = 0; i < 5; ++i)
        same = same && e.soundSeeds[i] == r.soundSeeds[i] && e.patternSeeds[i] == r.patternSeeds[i];
    return same;
}

// Derived without locks from the fixed initial request, so the result depends on seed and genre
// alone. The start-up seed with genre 1 therefore gives the start-up request again.
SongRequest someRequest(std::uint32_t seed, std::int32_t genre) {
    return deriveRequest(seed, genre, nullptr, false, initialRequest());
}

}  // namespace

TEST(Chunks, BlockAfterConstructionCarriesTheStartUpRequest) {
    TestHost host;
    ASSERT_TRUE(host.open());
    VstIntPtr size = 0;
    const Bytes chunk = host.getChunk(&size);
    // A 12-byte header, the 4-byte extension length and 76 bytes of extension; the loop below adds
    // the entries in between.
    std::size_t expected = 12 + 4 + 76;
    std::size_t p = 12;
    for (int i = 0; i < 465; ++i) {
        // An entry is one length byte, the key and two 4-byte values, so a 6-letter key takes 9 +
        // 6 = 15 bytes. The sum must be taken before p moves on, because both lines read the
        // length byte at p.
        expected += 9 + chunk[p];
        p += 9 + chunk[p];
    }
    EXPECT_EQ(static_cast<std::size_t>(size), expected);
    EXPECT_EQ(chunk.size(), expected);
    ChunkExtension e;
    ASSERT_TRUE(readExtension(chunk, e));
    EXPECT_EQ(e.seed, 0x3C7A91D6u);
    EXPECT_EQ(e.genre, 1);
    EXPECT_TRUE(sameRequest(e, someRequest(0x3C7A91D6u, 1)));
    EXPECT_FALSE(e.keyHeld);
}

TEST(Chunks, RoundTripRestoresParametersAndTheSongRequest) {
    TestHost source;
    ASSERT_TRUE(source.open());
    source.setParameter(0, 0.8f);
    source.setParameter(21, 1.0f);
    source.setParameter(14, 20.0f / 24.0f);
    Bytes chunk = source.getChunk();
    SongRequest request = someRequest(0x12345678u, 3);
    // Set by hand, since someRequest locks nothing; it is what puts the star in the seed text at
    // the end.
    request.anyLocked = true;
    writeExtension(chunk, request, 4, 2, true);

    TestHost target;
    ASSERT_TRUE(target.open());
    const float mark = pulseMark(target);
    EXPECT_EQ(target.setChunk(chunk), 1);
    // Parameters are checked without waiting because setChunk applies them before it returns; only
    // the song is left to the worker.
    EXPECT_FLOAT_EQ(target.getParameter(0), 0.8f);
    EXPECT_FLOAT_EQ(target.getParameter(21), 1.0f);
    EXPECT_FLOAT_EQ(target.getParameter(14), 20.0f / 24.0f);
    // The worker composes the restored song, records its request, then rebuilds the info texts
    // (one step of the target's own pulse; the chunk's info values may show in between).
    ASSERT_TRUE(waitUntil(
        [&] {
            return sameRequest(extensionOf(target), request) && rebuildsBetween(mark, pulseMark(target)) == 1;
        },
        workerWaitMs));
    const ChunkExtension restored = extensionOf(target);
    EXPECT_TRUE(restored.keyHeld);
    EXPECT_EQ(restored.heldKey, 4);
    EXPECT_EQ(restored.heldMode, 2);
    EXPECT_EQ(target.paramDisplay(72), "SEED 12345678 *");
}

TEST(Chunks, ExtensionGenreIsClampedToTheGenreRange) {
    struct Case {
        std::int32_t stored;
        std::int32_t restored;
    };
    // 0 and -5 rise to 1, 40 drops to 11, and 7 shows that a valid genre passes unchanged.
    const Case cases[] = {{0, 1}, {-5, 1}, {40, 11}, {7, 7}};
    for (const Case& c : cases) {
        TestHost host;
        ASSERT_TRUE(host.open());
        Bytes chunk = host.getChunk();
        SongRequest request = someRequest(0xABCDEF01u, 2);
        // Replaced after deriving, so the other words are still those of genre 2 and only the
        // range of this one field is tested.
        request.genre = c.stored;
        writeExtension(chunk, request, 9, 1, false);
        ASSERT_EQ(host.setChunk(chunk), 1);
        // Waits for the seed and not the genre, so a wrong clamp shows as a plain mismatch below
        // instead of as a timeout.
        EXPECT_TRUE(waitUntil([&] { return extensionOf(host).seed == 0xABCDEF01u; }, workerWaitMs))
            << c.stored;
        EXPECT_EQ(extensionOf(host).genre, c.restored) << c.stored;
    }
}

TEST(Chunks, HeldKeyOutsideThePitchClassesOrModesIsNotHeld) {
    // A held key and mode reach the composer as they come; outside 0..11 and 0..6 they never
    // came from this plug-in (INT32_MIN and INT32_MAX overflowed the chord roots).
    struct Case {
        std::int32_t key;
        std::int32_t mode;
        bool held;  // the song in play keeps the chunk's key and mode
    };
    // 12, 7 and -1 lie just outside the two ranges, and the last two rows are the corners that
    // must be kept. One bad value of the pair is enough to drop the hold.
    const Case cases[] = {{0x7FFFFFFF, 1, false}, {INT32_MIN, 0, false}, {12, 2, false},
                          {-1, 3, false},         {4, 7, false},         {4, -1, false},
                          {5, INT32_MAX, false},  {0, 0, true},          {11, 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " mode " << c.mode);
        TestHost host;
        ASSERT_TRUE(host.open());
        Bytes chunk = host.getChunk();
        const SongRequest request = someRequest(0x600DCAFEu, 8);
        // The chunk claims a held key in every case, so only the ranges decide whether the hold
        // survives.
        writeExtension(chunk, request, c.key, c.mode, true);
        const float mark = pulseMark(host);
        ASSERT_EQ(host.setChunk(chunk), 1);
        ASSERT_TRUE(
            waitForSong(host, mark, [&](const ChunkExtension& e) { return sameRequest(e, request); }));
        const ChunkExtension e = extensionOf(host);
        EXPECT_EQ(e.keyHeld, c.held);
        EXPECT_TRUE(e.heldKey >= 0 && e.heldKey <= 11) << e.heldKey;
        EXPECT_TRUE(e.heldMode >= 0 && e.heldMode <= 6) << e.heldMode;
        // When the hold is dropped, the key and mode come from the composed song, so only their
        // ranges can be checked above; the exact values are known for the held cases alone.
        if (c.held) {
            EXPECT_EQ(e.heldKey, c.key);
            EXPECT_EQ(e.heldMode, c.mode);
        }
        // No star even in the held cases: the star follows anyLocked, which this request leaves
        // false, and not keyHeld.
        EXPECT_EQ(host.paramDisplay(72), "SEED 600DCAFE");
    }
}

TEST(Chunks, OverlongExtensionLengthRestoresParametersAndIgnoresTheExtension) {
    TestHost host;
    ASSERT_TRUE(host.open());
    Bytes chunk = host.getChunk();
    const ChunkExtension before = extensionOf(host);
    SongRequest request = someRequest(0x0BADF00Du, 5);
    // A complete, valid extension goes in before its length is spoiled, so a plug-in that read it
    // anyway would show the seed 0BADF00D.
    writeExtension(chunk, request, 0, 0, false);
    put32(chunk, extensionLengthOffset(chunk), 200);  // only 76 bytes follow
    // The first entry starts at 12; after its length byte and the 6 letters of its key, the plain
    // value is at 19 and the normalized one at 23. All-zero bytes are 0.0 as a float.
    put32(chunk, 12 + 1 + 6, 0);                      // volume plain value 0 ...
    put32(chunk, 12 + 1 + 6 + 4, 0);                  // ... and normalized 0
    EXPECT_EQ(host.setChunk(chunk), 1);
    EXPECT_FLOAT_EQ(host.getParameter(0), 0.0f);
    // There is no event to wait for when nothing should happen, so the worker gets time to compose
    // a song if one was requested by mistake.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(extensionOf(host).seed, before.seed);
}

TEST(Chunks, RejectedBlocksLeaveParametersAndTheSongAlone) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.setParameter(0, 0.3f);
    const Bytes good = host.getChunk();
    const ChunkExtension before = extensionOf(host);

    Bytes foreign = good;
    foreign[0] = 'X';
    // 11 bytes is one short of the 12-byte header.
    EXPECT_EQ(host.setChunk(Bytes(good.begin(), good.begin() + 11)), 0);
    EXPECT_EQ(host.setChunk(foreign), 0);
    // These two split the cases: a plausible size without data, then real data with a negative
    // size.
    EXPECT_EQ(host.setChunk(nullptr, 500), 0);
    EXPECT_EQ(host.setChunk(good.data(), -4), 0);
    EXPECT_EQ(host.setChunk(Bytes{}), 0);

    // Truncated inside the entries: rejected part-way, so earlier entries may be applied but
    // the request in play stays.
    Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    EXPECT_EQ(host.setChunk(truncated), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The truncated block carries the same 0.3 for the volume, so this holds whether or not the
    // entries before the cut were applied.
    EXPECT_FLOAT_EQ(host.getParameter(0), 0.3f);
    const ChunkExtension after = extensionOf(host);
    EXPECT_EQ(after.seed, before.seed);
    EXPECT_EQ(after.mixSeed, before.mixSeed);
}

TEST(Chunks, MalformedCorpusNeverCrashesThePlugin) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.resume();
    const Bytes good = host.getChunk();
    // A fixed seed and plain remainders give the same numbers with every standard library, whereas
    // the results of the standard distributions may differ.
    std::mt19937 rng(777);
    int accepted = 0;
    for (int round = 0; round < 400; ++round) {
        Bytes block;
        switch (round % 4) {
            case 0:  // random bytes, sometimes behind the right magic
                // Sizes run from 0 to 599, so the empty block is possible and the magic is copied
                // in only when at least four bytes exist.
                block.resize(rng() % 600);
                for (auto& b : block) b = static_cast<std::uint8_t>(rng());
                if (block.size() >= 4 && rng() % 2 == 0) std::memcpy(block.data(), "MPCP", 4);
                break;
            case 1:  // truncation
                // The length stays below good.size(), so at least one byte is missing.
                block.assign(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(rng() % good.size()));
                break;
            case 2:  // bit flips
                block = good;
                // The limit is drawn anew before each pass, so there is at least one flip and at
                // most eight, and each check uses up a random number.
                for (int f = 0; f < 1 + static_cast<int>(rng() % 8); ++f) {
                    block[rng() % block.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                }
                break;
            default: {  // huge lengths in the count, a key length or the extension length
                block = good;
                // Adding an offset to the first two can wrap around in 32 bits; the last two sit
                // on either side of the signed limit.
                const std::uint32_t huge[] = {0xFFFFFFF0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u};
                const std::uint32_t v = huge[rng() % 4];
                const int where = static_cast<int>(rng() % 3);
                if (where == 0) put32(block, 8, v);
                if (where == 1) block[12] = 255;
                // The offset is taken from the good chunk, whose layout the copy shares. Offset 8
                // above is the entry count, and byte 12 is the key length of the first entry.
                if (where == 2) put32(block, extensionLengthOffset(good), v);
                break;
            }
        }
        accepted += static_cast<int>(host.setChunk(block));
        // One host takes all 400 blocks, so damage from an accepted one carries over. The range
        // test also fails for NaN, and ASSERT stops at the first bad round so that its message
        // names the cause.
        for (std::int32_t i = 0; i < 80; ++i) {
            const float v = host.getParameter(i);
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << "round " << round << " parameter " << i << " = " << v;
        }
    }
    // Both bounds are needed: they show that the corpus reached the accepting path as well as the
    // rejecting one.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 400);
    // Still answering and playing.
    EXPECT_EQ(host.paramName(0), "Volume");
    EXPECT_EQ(host.setChunk(good), 1);
    StereoBlock block = host.render(4096);
    EXPECT_TRUE(allFinite(block.left) && allFinite(block.right));
}
