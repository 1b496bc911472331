// The parameter table as a host reads it: names, keys (through the chunk), kinds (through the
// parameter properties), defaults, automation flags and the index layout other units rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/plugin/host_fixture.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

// The keys in table order, read from the chunk's entries.
std::vector<std::string> chunkKeys(const std::vector<std::uint8_t>& chunk) {
    std::vector<std::string> keys;
    // Entries start at byte 12. Each is a length byte, that many key characters and 8 further
    // bytes, which are skipped. The entry of "volume" takes 1 + 6 + 8 = 15 bytes, so the next one
    // starts at 27.
    std::size_t p = 12;
    // The count limit keeps bytes behind the last entry from being read as keys. A chunk that ends
    // early yields a shorter list, so callers check the size before indexing.
    while (keys.size() < 465 && p < chunk.size()) {
        const std::size_t length = chunk[p];
        keys.emplace_back(reinterpret_cast<const char*>(chunk.data() + p + 1), length);
        p += 1 + length + 8;
    }
    return keys;
}

VstParameterProperties properties(TestHost& host, std::int32_t index) {
    VstParameterProperties p;
    // A non-zero fill makes fields the plug-in leaves unwritten stand out. Zeroed memory would
    // pass for flags of 0, which the kind count below takes as a plain parameter.
    std::memset(&p, 0x77, sizeof p);
    host.dispatch(effGetParameterProperties, index, 0, &p);
    return p;
}

}  // namespace

TEST(ParameterTable, NamesAndKeysAtTheDocumentedIndices) {
    TestHost host;
    ASSERT_TRUE(host.open());
    const std::vector<std::string> keys = chunkKeys(host.getChunk());
    // Stops the test here if entries are lacking, because the rows below index keys directly.
    ASSERT_EQ(keys.size(), 465u);
    // The rows need not be in index order. Pixel names are px, column, underscore, row, with 32
    // columns to a row, so the index is 80 + 32 * row + column: px5_3 is 80 + 96 + 5 = 181, and
    // px31_11 is 463.
    struct Row {
        std::int32_t index;
        const char* key;
        const char* name;
    };
    // clang-format off
    const Row rows[] = {
        {0, "volume", "Volume"},           {1, "roll", "Roll"},
        {2, "genre", "Genre"},             {5, "next", "Next"},
        {10, "lockkey", "Lock Key"},       {14, "keyshift", "Key Shift"},
        {15, "drumson", "Drums On"},       {16, "leadlvl", "Lead Level"},
        {20, "drumslvl", "Drums Level"},   {25, "drumsmute", "Drums Mute"},
        {30, "drumslock", "Drums Lock"},   {35, "drumsdice", "Drums Dice"},
        {40, "drumstone", "Drums Tone"},   {45, "drumslen", "Drums Length"},
        {46, "leadoct", "Lead Octave"},    {49, "textureoct", "Texture Octave"},
        {50, "leadecho", "Lead Echo"},     {59, "drumsspace", "Drums Space"},
        {60, "delaymix", "Delay Mix"},     {61, "delaytime", "Delay Time"},
        {62, "delayfb", "Delay Feedback"}, {70, "lofi", "Lofi"},
        {71, "infoname", "Idea"},          {72, "infoseed", "Seed"},
        {73, "infokey", "Key Info"},       {74, "infochords", "Chord Info"},
        {75, "infolead", "Lead Info"},     {76, "infochords", "Chords Info"},
        {79, "infodrums", "Drums Info"},   {80, "px0_0", "Px 0 0"},
        {111, "px31_0", "Px 31 0"},        {112, "px0_1", "Px 0 1"},
        {181, "px5_3", "Px 5 3"},          {463, "px31_11", "Px 31 11"},
        {78, "infotexture", "Texture Info"}, {464, "songcode", "Song Code"},
    };
    // clang-format on
    for (const Row& row : rows) {
        EXPECT_EQ(host.paramName(row.index), row.name) << row.index;
        EXPECT_EQ(keys[static_cast<std::size_t>(row.index)], row.key) << row.index;
    }
    EXPECT_EQ(host.paramLabel(14), "st");
    EXPECT_EQ(host.paramLabel(0), "");
}

TEST(ParameterTable, KeysAreUniqueExceptTheSharedChordsInfoKey) {
    TestHost host;
    ASSERT_TRUE(host.open());
    const std::vector<std::string> keys = chunkKeys(host.getChunk());
    std::set<std::string> seen;
    std::vector<std::size_t> repeats;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // insert reports false for a key already seen, so the later index of a pair is recorded:
        // "infochords" stands at 74 and 76, and 76 is listed.
        if (!seen.insert(keys[i]).second) repeats.push_back(i);
    }
    // Comparing the whole list catches a new duplicate and also the loss of the known one. The
    // braces make a list holding the single value 76, not 76 elements.
    EXPECT_EQ(repeats, std::vector<std::size_t>{76});
}

TEST(ParameterTable, KindsCountsAndAutomationAsAHostSeesThem) {
    TestHost host;
    ASSERT_TRUE(host.open());
    int switches = 0, integerRanges = 0, plain = 0, automatable = 0;
    for (std::int32_t i = 0; i < 465; ++i) {
        const VstParameterProperties p = properties(host, i);
        // Flags are compared as a whole, so a parameter with an unexpected extra bit lands in none
        // of the three groups. The expected totals, 23 + 394 + 48, add up to 465, which leaves no
        // room for that.
        if (p.flags == kVstParameterIsSwitch)
            ++switches;
        else if (p.flags == (kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep))
            ++integerRanges;
        else if (p.flags == 0)
            ++plain;
        // The answer is 1 or 0, so the sum is the number of automatable parameters.
        automatable += static_cast<int>(host.dispatch(effCanBeAutomated, i));
    }
    EXPECT_EQ(switches, 23);
    EXPECT_EQ(integerRanges, 389 + 5);  // integers and choices
    EXPECT_EQ(plain, 48);
    // Matches indices 0 to 70. The total alone would not show where the boundary lies, so the
    // checks below test both sides of it and the last two indices.
    EXPECT_EQ(automatable, 71);
    EXPECT_EQ(host.dispatch(effCanBeAutomated, 70), 1);
    EXPECT_EQ(host.dispatch(effCanBeAutomated, 71), 0);
    EXPECT_EQ(host.dispatch(effCanBeAutomated, 463), 0);
    EXPECT_EQ(host.dispatch(effCanBeAutomated, 464), 0);
}

TEST(ParameterTable, IntegerAndChoiceRangesAsAHostSeesThem) {
    TestHost host;
    ASSERT_TRUE(host.open());
    struct Range {
        std::int32_t index, min, max;
    };
    const Range ranges[] = {{2, 0, 11},  {7, 0, 2},   {8, 0, 1},  {13, 0, 8}, {14, -12, 12},
                            {46, -2, 2}, {49, -2, 2}, {61, 0, 5}, {80, 0, 5}, {463, 0, 5}};
    for (const Range& r : ranges) {
        // A choice appears to the host as an integer range over its label indices, so the 12
        // genres read as 0..11.
        const VstParameterProperties p = properties(host, r.index);
        EXPECT_EQ(p.minInteger, r.min) << r.index;
        EXPECT_EQ(p.maxInteger, r.max) << r.index;
        EXPECT_EQ(p.stepInteger, 1) << r.index;
        EXPECT_EQ(p.largeStepInteger, 1) << r.index;
    }
}

TEST(ParameterTable, DefaultsMatchTheDocumentedNormalizedValues) {
    // Values that regeneration writes back (12, 36..70) and the info cells are left out:
    // the start-up song has already replaced them.
    TestHost host;
    ASSERT_TRUE(host.open());
    // Values are normalized, as the host reads them: genre 1 / 11 is index 1 of 12, and key shift
    // 0.5 is no shift, (0 + 12) / 24 in the range -12..12.
    struct Default {
        std::int32_t index;
        float normalized;
    };
    // clang-format off
    const Default defaults[] = {
        {0, 0.5f},  {1, 0.0f},  {2, 1.0f / 11.0f}, {3, 0.0f},  {6, 1.0f},   {7, 0.0f},
        {8, 0.0f},  {9, 1.0f},  {10, 0.0f},        {11, 0.5f}, {13, 0.0f},  {14, 0.5f},
        {15, 1.0f}, {16, 0.75f}, {20, 0.75f},      {21, 0.0f}, {26, 0.0f},  {31, 0.0f},
    };
    // clang-format on
    for (const Default& d : defaults) EXPECT_FLOAT_EQ(host.getParameter(d.index), d.normalized) << d.index;
}
