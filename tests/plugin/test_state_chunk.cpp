// The state chunk's base layer on a small parameter table: exact byte layout, round trip,
// version 1, the plain/normalized agreement rule, key lookup, every rejection and tolerance,
// and a corpus of malformed blocks that must neither crash nor leave a bad value in a cell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "plugin/state_chunk.h"
#include "tests/plugin/recording_plugin.h"

using namespace mpc;
using mpc::testing::RecordingPlugin;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A block built by hand: header, then entries (key, plain, optional normalized), then extension.
struct BlockWriter {
    // The block as built so far. Tests also append raw bytes to it directly, to form damage the
    // methods below cannot express.
    Bytes bytes;
    // Version and count are written as given and never checked against the entries that follow, so
    // a test can declare more entries than it supplies.
    explicit BlockWriter(std::uint32_t version, std::uint32_t count) {
        // Going through std::string leaves out the literal's terminating zero, which a loop over
        // the literal itself would append, making the header 13 bytes instead of 12.
        for (char c : std::string("MPCP")) bytes.push_back(static_cast<std::uint8_t>(c));
        appendU32(bytes, version);
        appendU32(bytes, count);
    }
    // The version 1 form of an entry: length byte, key, plain value. The length is a single byte,
    // so a key can have at most 255 characters.
    BlockWriter& entry(const std::string& key, float plain) {
        bytes.push_back(static_cast<std::uint8_t>(key.size()));
        bytes.insert(bytes.end(), key.begin(), key.end());
        appendF32(bytes, plain);
        return *this;
    }
    // The version 2 form: the same entry with the normalized value right behind the plain one. The
    // overload has to match the version given to the constructor, or the reader takes the next
    // entry's start from the wrong byte.
    BlockWriter& entry(const std::string& key, float plain, float normalized) {
        entry(key, plain);
        appendF32(bytes, normalized);
        return *this;
    }
    // The declared length is independent of the payload's real size, so a block can claim more
    // extension bytes than it holds.
    BlockWriter& extension(std::uint32_t declared, const Bytes& payload) {
        appendU32(bytes, declared);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return *this;
    }
};

// A NaN fails both comparisons, so this catches it as well as values outside 0..1.
void expectCellsSane(const RecordingPlugin& plugin) {
    for (std::int32_t i = 0; i < plugin.parameterCount(); ++i) {
        const float cell = plugin.values[i];
        EXPECT_TRUE(cell >= 0.0f && cell <= 1.0f) << "cell value " << cell;
    }
}

}  // namespace

TEST(StateChunk, LayoutIsLittleEndianKeyPlainNormalizedThenExtension) {
    RecordingPlugin plugin;
    plugin.extensionOut = {0xAA, 0xBB};
    plugin.values[0] = 0.25f;
    const std::size_t size = buildStateChunk(plugin);
    const Bytes& b = plugin.chunk;
    ASSERT_EQ(size, b.size());
    // 12 header + entries (9 + key length each) + 4 + extension.
    std::size_t expected = 12 + 4 + 2;
    // Nine bytes per entry besides the key: one for the length and four for each float. "volume"
    // therefore takes 15.
    for (const ParamSpec& s : plugin.params) expected += 9 + s.key.size();
    ASSERT_EQ(size, expected);
    // The count of 5 is the size of the parameter table. The float 0.25 is 0x3E800000, stored
    // lowest byte first, and both copies are equal because volume's plain range is already 0..1.
    const Bytes head = {'M',  'P',  'C',  'P', 2,   0,   0,   0,    5,    0,    0,    0,
                        6,    'v',  'o',  'l', 'u', 'm', 'e', 0x00, 0x00, 0x80, 0x3E,  // plain 0.25
                        0x00, 0x00, 0x80, 0x3E};                                       // normalized 0.25
    ASSERT_GE(b.size(), head.size());
    EXPECT_EQ(Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
    // The extension's length as four bytes, then its two bytes, ending the block with nothing
    // after them.
    const Bytes tail = {2, 0, 0, 0, 0xAA, 0xBB};
    EXPECT_EQ(Bytes(b.end() - 6, b.end()), tail);
}

TEST(StateChunk, RoundTripRestoresEveryCellAndHandsBackTheExtension) {
    RecordingPlugin source;
    source.extensionOut = {1, 2, 3, 4, 5};
    const float stored[] = {0.9f, 0.6f, 0.25f, 0.125f, 0.75f};
    for (std::int32_t i = 0; i < source.parameterCount(); ++i)
        source.values[i] = stored[static_cast<std::size_t>(i)];
    buildStateChunk(source);

    RecordingPlugin target;
    ASSERT_TRUE(loadStateChunk(target, source.chunk.data(), source.chunk.size()));
    // Only the first three cells are compared. The last two parameters share the key "infochords",
    // so both of their entries go to cell 3 and neither cell can be expected to come back. The
    // exact comparison relies on the stored normalized value being used, not one recomputed from
    // the plain value.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(target.values[i], stored[i]) << i;
    ASSERT_EQ(target.extensionsIn.size(), 1u);
    EXPECT_EQ(target.extensionsIn[0], source.extensionOut);
    EXPECT_TRUE(target.stateChanged.load());
    EXPECT_FALSE(target.changes.empty());
}

TEST(StateChunk, ChunkBufferIsReusedNotGrown) {
    RecordingPlugin plugin;
    buildStateChunk(plugin);
    const std::size_t first = plugin.chunk.size();
    // A second build that appended to the buffer without clearing it first would show here as a
    // larger size.
    buildStateChunk(plugin);
    EXPECT_EQ(plugin.chunk.size(), first);
}

TEST(StateChunk, VersionOneRestoresFromPlainValues) {
    RecordingPlugin plugin;
    BlockWriter block(1, 3);
    // These entries carry no normalized value, so each cell is computed from the plain value and
    // the parameter's range: keyshift -3 gives (-3 + 12) / 24 = 0.375.
    block.entry("volume", 0.8f).entry("delaytime", 4.0f).entry("keyshift", -3.0f).extension(0, {});
    ASSERT_TRUE(loadStateChunk(plugin, block.bytes.data(), block.bytes.size()));
    EXPECT_FLOAT_EQ(plugin.values[0], 0.8f);
    EXPECT_FLOAT_EQ(plugin.values[1], 0.8f);          // 4 of 0..5
    EXPECT_FLOAT_EQ(plugin.values[2], 9.0f / 24.0f);  // -3 of -12..12
    EXPECT_TRUE(plugin.extensionsIn.empty());         // length 0 calls nothing
}

TEST(StateChunk, NormalizedValueIsUsedOnlyWhenItAgreesWithThePlainValue) {
    struct Case {
        const char* what;
        float plain;
        float normalized;
        float expectedCell;
    };
    // Volume's plain and normalized values are the same number, so the pairs can be compared by
    // eye: 0.00001 apart counts as agreeing, 0.4 apart does not. In the last case the normalized
    // -1 is out of range, which leaves the plain 7 to be clamped to 1.
    const Case cases[] = {
        {"agreeing pair keeps the exact normalized value", 0.3f, 0.30001f, 0.30001f},
        {"disagreeing pair restores the plain value", 0.9f, 0.5f, 0.9f},
        {"normalized outside 0..1 restores the plain value", 0.4f, 1.5f, 0.4f},
        {"NaN normalized restores the plain value", 0.7f, NAN, 0.7f},
        {"NaN plain and normalized leave a sane cell", NAN, NAN, 0.0f},
        {"plain above the range clamps", 7.0f, -1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        RecordingPlugin plugin;
        BlockWriter block(2, 1);
        block.entry("volume", c.plain, c.normalized);
        ASSERT_TRUE(loadStateChunk(plugin, block.bytes.data(), block.bytes.size())) << c.what;
        EXPECT_FLOAT_EQ(plugin.values[0], c.expectedCell) << c.what;
    }
}

TEST(StateChunk, KeysAreMatchedExactlyAndDuplicatesGoToTheFirstParameter) {
    RecordingPlugin plugin;
    // Read before the load, so the check at the end shows that the second parameter with the
    // shared key was not written, whatever its default is.
    const float before4 = plugin.values[4];
    BlockWriter block(2, 5);
    // An entry with an unknown key does not fail the load; its bytes are skipped and the entries
    // behind it still apply. Where a key repeats, the later entry wins.
    block.entry("nosuchkey", 0.1f, 0.1f)
        .entry("volum", 0.2f, 0.2f)  // a prefix is not a match
        .entry("volume", 0.6f, 0.6f)
        .entry("infochords", 0.25f, 0.25f)
        .entry("infochords", 0.75f, 0.75f);
    ASSERT_TRUE(loadStateChunk(plugin, block.bytes.data(), block.bytes.size()));
    EXPECT_FLOAT_EQ(plugin.values[0], 0.6f);
    EXPECT_FLOAT_EQ(plugin.values[3], 0.75f);  // both entries land on the first "infochords"
    EXPECT_EQ(plugin.values[4], before4);
}

TEST(StateChunk, RejectsNullShortAndForeignBlocksWithoutTouchingAnything) {
    RecordingPlugin plugin;
    buildStateChunk(plugin);
    Bytes good = plugin.chunk;
    Bytes foreign = good;
    foreign[3] = 'Q';
    // One byte short of the 12-byte header.
    const Bytes eleven(good.begin(), good.begin() + 11);
    plugin.values[0] = 0.9f;

    // The length is nonzero, so the pointer itself has to be the reason for the rejection.
    EXPECT_FALSE(loadStateChunk(plugin, nullptr, 100));
    EXPECT_FALSE(loadStateChunk(plugin, eleven.data(), eleven.size()));
    EXPECT_FALSE(loadStateChunk(plugin, foreign.data(), foreign.size()));
    EXPECT_FLOAT_EQ(plugin.values[0], 0.9f);
    EXPECT_FALSE(plugin.stateChanged.load());
    EXPECT_TRUE(plugin.changes.empty());
}

TEST(StateChunk, TruncationInsideTheEntriesRejectsAndTruncatedExtensionIsTolerated) {
    RecordingPlugin source;
    source.extensionOut = Bytes(20, 7);
    buildStateChunk(source);
    const Bytes full = source.chunk;
    // Everything behind the entries is the four-byte length and the 20-byte payload. A block cut
    // anywhere from this point on is accepted, even in the middle of the length field.
    const std::size_t entriesEnd = full.size() - 4 - 20;  // where the extension length sits
    for (std::size_t size = 12; size <= full.size(); ++size) {
        // A fresh plugin for each size, because the flag and the recorded extensions would
        // otherwise carry over from an earlier load.
        RecordingPlugin target;
        const bool accepted = loadStateChunk(target, full.data(), size);
        EXPECT_EQ(accepted, size >= entriesEnd) << "size " << size;
        EXPECT_EQ(target.stateChanged.load(), accepted) << "size " << size;
        // The extension is handed over whole or not at all; one missing byte is enough to drop it.
        EXPECT_EQ(target.extensionsIn.size(), size == full.size() ? 1u : 0u) << "size " << size;
    }
}

TEST(StateChunk, RejectionPartWayKeepsTheEntriesAlreadyApplied) {
    RecordingPlugin plugin;
    BlockWriter block(2, 3);
    block.entry("volume", 0.8f, 0.8f).entry("keyshift", 12.0f, 1.0f);
    block.bytes.push_back(200);  // a third key of 200 bytes that is not there
    ASSERT_FALSE(loadStateChunk(plugin, block.bytes.data(), block.bytes.size()));
    EXPECT_FLOAT_EQ(plugin.values[0], 0.8f);
    EXPECT_FLOAT_EQ(plugin.values[2], 1.0f);
    // A false return does not mean that nothing changed: two cells hold new values here, yet the
    // state-changed flag stays unset.
    EXPECT_FALSE(plugin.stateChanged.load());
    EXPECT_TRUE(plugin.extensionsIn.empty());
}

TEST(StateChunk, ExtensionLengthBeyondTheBlockIsIgnored) {
    // The payload has 76 bytes, so 77 is the smallest length that is too long. It starts at offset
    // 31, and 31 + 0xFFFFFFF0 wraps to 15 in 32 bits, which would pass a bounds check done by
    // 32-bit addition. 0x80000000 turns negative if read as a signed 32-bit number.
    const std::uint32_t lengths[] = {200, 77, 0xFFFFFFF0u, 0xFFFFFFFFu, 0x80000000u};
    for (std::uint32_t declared : lengths) {
        RecordingPlugin plugin;
        BlockWriter block(2, 1);
        block.entry("volume", 0.1f, 0.1f).extension(declared, Bytes(76, 1));
        EXPECT_TRUE(loadStateChunk(plugin, block.bytes.data(), block.bytes.size())) << declared;
        EXPECT_TRUE(plugin.extensionsIn.empty()) << declared;
        EXPECT_FLOAT_EQ(plugin.values[0], 0.1f) << declared;
    }
}

TEST(StateChunk, HugeCountsAndKeyLengthsAreBoundedByTheBlock) {
    RecordingPlugin plugin;
    // The load has to end because the bytes run out, not because the count is reached.
    BlockWriter block(2, 0xFFFFFFFFu);
    block.entry("volume", 0.3f, 0.3f);
    block.bytes.push_back(255);  // claims a 255-byte key
    block.bytes.insert(block.bytes.end(), 10, 'x');
    EXPECT_FALSE(loadStateChunk(plugin, block.bytes.data(), block.bytes.size()));
    EXPECT_FLOAT_EQ(plugin.values[0], 0.3f);
}

TEST(StateChunk, MalformedCorpusNeverCrashesOrStoresABadValue) {
    RecordingPlugin source;
    source.extensionOut = Bytes(76, 3);
    buildStateChunk(source);
    const Bytes good = source.chunk;
    // The fixed seed gives the same blocks on every run, so a failure can be repeated.
    std::mt19937 rng(12345);

    // Random bytes behind a valid header.
    for (int round = 0; round < 300; ++round) {
        Bytes junk(12 + rng() % 200);
        for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
        // Only the first four bytes are made valid; version, count and everything behind them stay
        // random. Sizes run from 12 to 211, so a header always fits.
        std::memcpy(junk.data(), "MPCP", 4);
        RecordingPlugin target;
        // The result is ignored: a damaged block may be accepted or rejected, and only the cells
        // it leaves behind are checked.
        loadStateChunk(target, junk.data(), junk.size());
        expectCellsSane(target);
    }
    // Bit flips of a good block.
    for (int round = 0; round < 500; ++round) {
        Bytes flipped = good;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f)
            flipped[rng() % flipped.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        RecordingPlugin target;
        loadStateChunk(target, flipped.data(), flipped.size());
        expectCellsSane(target);
        // A flip can land in the extension's length, so what is handed over must never be longer
        // than the block it came from.
        for (const Bytes& extension : target.extensionsIn) EXPECT_LE(extension.size(), flipped.size());
    }
}
