// The state a host saves and restores: an unchanged state saves the same bytes however long it
// plays, a restored project saves exactly what was loaded and plays bit-identical audio, the
// read-outs a chunk carries do not come back in the next save, and a corpus of structured bad
// chunks leaves the song in play as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "generator/request.h"
#include "plugin/parameter_table.h"
#include "tests/plugin/worker_rig.h"
#include "tests/validation/validation_rig.h"

using namespace mpc;
using namespace mpc::testhost;
using namespace mpc::validation;

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& bytes, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t bitsOf(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Offsets of every parameter entry in a chunk the plug-in wrote (the key length byte).
std::vector<std::size_t> entryOffsets(const Bytes& chunk) {
    std::vector<std::size_t> at;
    std::size_t p = 12;
    for (int i = 0; i < parameterTotal && p < chunk.size(); ++i) {
        at.push_back(p);
        p += 9 + chunk[p];
    }
    return at;
}

// Renders `blocks` blocks of 512 frames on a playing timeline from position 0.
StereoBlock playFromStart(TestHost& host, int blocks) {
    StereoBlock out;
    out.left.resize(static_cast<std::size_t>(blocks) * 512);
    out.right.resize(out.left.size());
    for (int b = 0; b < blocks; ++b) {
        const VstTimeInfo info = playingAt(512.0 * b, 44100.0, 126.0);
        host.setTimeInfo(&info);
        host.process(out.left.data() + 512 * b, out.right.data() + 512 * b, 512);
    }
    return out;
}

// Loads a chunk and waits until its request is in play and the info texts of that song are in.
bool loadAndWait(TestHost& host, const Bytes& chunk) {
    ChunkExtension carried;
    if (!readExtension(chunk, carried)) return false;
    const float mark = pulseMark(host);
    if (host.setChunk(chunk) != 1) return false;
    return waitForSong(host, mark,
                       [&](const ChunkExtension& e) { return sameWords(toRequest(e), toRequest(carried)); });
}

// A worked state: a song rolled with the key held, a few settings moved.
Bytes workedState(TestHost& host) {
    EXPECT_TRUE(press(host, rollButton));
    host.setParameter(lockKeyParam, 1.0f);
    EXPECT_TRUE(press(host, rollButton));
    host.setParameter(paramVolume, 0.62f);
    host.setParameter(paramTone + 2, 0.3f);
    host.setParameter(paramDelayMix, 0.8f);
    return host.getChunk();
}

TEST(State, UnchangedStateSavesTheSameBytesWhileItPlays) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.resume(44100.0f, 512);
    playFromStart(host, 40);
    sleepMs(300);  // a few display ticks
    const Bytes first = host.getChunk();
    std::vector<float> readOuts;
    for (std::int32_t i = paramInfoName; i < parameterTotal; ++i) readOuts.push_back(host.getParameter(i));

    playFromStart(host, 80);
    sleepMs(300);
    bool moved = false;
    for (std::int32_t i = paramInfoName; i < parameterTotal; ++i) {
        moved = moved || host.getParameter(i) != readOuts[static_cast<std::size_t>(i - paramInfoName)];
    }
    ASSERT_TRUE(moved) << "the picture should have moved between the two saves";
    const Bytes second = host.getChunk();
    EXPECT_EQ(first, second);
    EXPECT_EQ(host.getChunk(), second) << "a save right after a save";
}

TEST(State, ReadOutsOfALoadedChunkDoNotComeBackInTheNextSave) {
    TestHost host;
    ASSERT_TRUE(host.open());
    const Bytes plain = host.getChunk();
    Bytes chunk = plain;
    const std::vector<std::size_t> at = entryOffsets(chunk);
    ASSERT_EQ(at.size(), static_cast<std::size_t>(parameterTotal));
    // Values the read-outs would not take by themselves, as agreeing plain/normalized pairs.
    for (std::int32_t i = paramInfoName; i < parameterTotal; ++i) {
        const std::size_t value =
            at[static_cast<std::size_t>(i)] + 1 + chunk[at[static_cast<std::size_t>(i)]];
        const float normalized = i < paramPixel ? 0.987654f : 0.8f;
        put32(chunk, value, bitsOf(i < paramPixel ? normalized : 4.0f));
        put32(chunk, value + 4, bitsOf(normalized));
    }
    ASSERT_EQ(host.setChunk(chunk), 1);
    EXPECT_EQ(host.getChunk(), plain) << "right after the load";
    sleepMs(200);
    EXPECT_EQ(host.getChunk(), plain) << "after the song was composed again";
}

TEST(State, RestoredProjectSavesWhatWasLoadedAndPlaysTheSameAudio) {
    Bytes saved;
    {
        TestHost source;
        ASSERT_TRUE(source.open());
        saved = workedState(source);
    }
    // Both instances fresh: the same song from the same voice state.
    TestHost first;
    TestHost second;
    ASSERT_TRUE(first.open() && second.open());
    ASSERT_TRUE(loadAndWait(first, saved));
    EXPECT_EQ(first.getChunk(), saved) << "the restored state saves the bytes it was loaded from";
    first.resume(44100.0f, 512);
    const StereoBlock a = playFromStart(first, workFor(200, 40, 400));
    EXPECT_EQ(first.getChunk(), saved) << "and still after playing";

    ASSERT_TRUE(loadAndWait(second, first.getChunk()));
    second.resume(44100.0f, 512);
    const StereoBlock b = playFromStart(second, workFor(200, 40, 400));
    ASSERT_TRUE(allFinite(a.left) && allFinite(a.right));
    EXPECT_GT(peak(a.left), 1e-3f);
    EXPECT_EQ(std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)), 0);
}

// Structured damage to a good chunk: every truncation, the header's fields, every entry's key
// length and values, the extension's length and magic, and seeded byte flips.
std::vector<Bytes> badChunks(const Bytes& good, int flips) {
    std::vector<Bytes> out;
    const std::vector<std::size_t> at = entryOffsets(good);
    const std::size_t extensionAt = extensionLengthOffset(good);
    for (std::size_t size = 0; size < good.size(); ++size)
        out.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    const std::uint32_t words[] = {0, 1, 3, 463, 465, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (std::uint32_t w : words) {
        for (std::size_t field : {std::size_t{4}, std::size_t{8}}) {  // version, count
            Bytes b = good;
            put32(b, field, w);
            out.push_back(b);
        }
        Bytes b = good;
        put32(b, extensionAt, w);
        out.push_back(b);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        Bytes magic = good;
        magic[i] ^= 0x20;
        out.push_back(magic);
        Bytes extensionMagic = good;
        extensionMagic[extensionAt + 4 + i] ^= 0x01;
        out.push_back(extensionMagic);
    }
    const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            1e30f,
                            -1.0f,
                            std::numeric_limits<float>::denorm_min()};
    for (std::size_t entry : at) {
        for (std::uint8_t length :
             {std::uint8_t{0}, std::uint8_t{255}, static_cast<std::uint8_t>(good[entry] + 1),
              static_cast<std::uint8_t>(good[entry] - 1)}) {
            Bytes b = good;
            b[entry] = length;
            out.push_back(b);
        }
        const std::size_t value = entry + 1 + good[entry];
        for (float v : values) {
            Bytes b = good;
            put32(b, value + (out.size() % 2 == 0 ? 0 : 4), bitsOf(v));
            out.push_back(b);
        }
    }
    std::mt19937 random(0xC0FFEEu);
    for (int f = 0; f < flips; ++f) {
        Bytes b = good;
        const int count = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < count; ++k) {
            // Mostly in the header and the extension, where one flip changes the most.
            const std::size_t where = random() % 3 == 0 ? random() % 16 : random() % b.size();
            b[where] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        }
        out.push_back(b);
    }
    return out;
}

TEST(State, StructuredBadChunksLeaveTheSongInPlay) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.resume(44100.0f, 256);
    const Bytes good = workedState(host);
    const ChunkExtension song = inPlay(host);
    const std::string seedText = host.paramDisplay(paramInfoSeed);
    const std::string nameText = host.paramDisplay(paramInfoName);

    // Flips may land in the extension's request words; a chunk whose request differs is a
    // different song, legitimately composed. The corpus keeps only chunks that carry the song
    // in play or no usable extension.
    std::vector<Bytes> corpus = badChunks(good, workFor(12000, 12000, 60000));
    ASSERT_GE(corpus.size(), 20000u);
    int accepted = 0;
    int loaded = 0;
    std::vector<float> left(256);
    std::vector<float> right(256);
    for (std::size_t n = 0; n < corpus.size(); ++n) {
        const Bytes& chunk = corpus[n];
        ChunkExtension carried;
        if (readExtension(chunk, carried) &&
            !(sameWords(toRequest(carried), toRequest(song)) && carried.heldKey == song.heldKey &&
              carried.heldMode == song.heldMode && carried.keyHeld == song.keyHeld)) {
            continue;
        }
        ++loaded;
        accepted += static_cast<int>(host.setChunk(chunk));
        if (n % 64 == 0) {
            host.process(left.data(), right.data(), 256);
            for (std::size_t i = 0; i < left.size(); ++i) {
                ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << "chunk " << n;
            }
        }
        if (n % 997 == 0) {
            for (std::int32_t i = 0; i < parameterTotal; ++i) {
                const float v = host.getParameter(i);
                ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << "chunk " << n << " parameter " << i << " = " << v;
            }
        }
    }
    EXPECT_GE(loaded, 20000);
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, loaded);

    // The worker has taken the last load; the song in play is the one before the corpus.
    sleepMs(200);
    ASSERT_TRUE(waitUntil([&] { return host.paramDisplay(paramInfoSeed) == seedText; }, workerWaitMs));
    const ChunkExtension after = inPlay(host);
    EXPECT_TRUE(sameWords(toRequest(after), toRequest(song)));
    EXPECT_EQ(after.heldKey, song.heldKey);
    EXPECT_EQ(after.heldMode, song.heldMode);
    EXPECT_EQ(after.keyHeld, song.keyHeld);
    EXPECT_EQ(host.paramDisplay(paramInfoName), nameText);
    EXPECT_EQ(host.setChunk(good), 1);
    // Two bars at 120 BPM: the load comes wherever the song is, and a song may rest
    // for a moment, but not for two bars.
    const StereoBlock block = host.render(4 * 44100, 256);
    EXPECT_TRUE(allFinite(block.left) && allFinite(block.right));
    EXPECT_GT(peak(block.left), 1e-3f);
}

}  // namespace
