// Genre profiles: lookup clamping, the shape of every profile and the name tables.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "generator/genre_profiles.h"

namespace mpc {
namespace {

// Checks the genre profile table and the name tables purely through their lookups and public
// arrays. The profile tests walk the ids from 1 to genreCount and test the numbers and words that
// a generator draws from, so that a weighted pick has something to choose. The name tests compare
// fixed entries and then scan whole tables for repeats. Nothing is shared between the tests but
// the constant tables, so they can run in any order.
TEST(GenreProfile, LookupClampsIntoTheElevenGenres) {
    const struct {
        int32_t genre;
        int32_t profile;
    } cases[] = {
        {-5, 1}, {0, 1}, {1, 1}, {6, 6}, {11, 11}, {12, 11}, {1000, 11}, {INT32_MIN, 1}, {INT32_MAX, 11},
    };
    for (const auto& c : cases) {
        // Comparing addresses shows that an out-of-range id returns the very same object as the
        // nearest valid id, not an equal copy. The ids 12 and 1000 both give profile 11, while 0
        // and -5 give profile 1.
        EXPECT_EQ(&genreProfile(c.genre), &genreProfile(c.profile)) << c.genre;
        EXPECT_EQ(genreProfile(c.genre).genreId, c.profile) << c.genre;
    }
}

TEST(GenreProfile, EveryProfileHasItsOwnIdFourTemplatesAndSevenWordsPerList) {
    for (int32_t g = 1; g <= genreCount; ++g) {
        const GenreProfile& p = genreProfile(g);
        EXPECT_EQ(p.genreId, g);
        ASSERT_EQ(p.progressions.size(), 4u) << g;
        for (const auto& degrees : p.progressions) {
            ASSERT_EQ(degrees.size(), 4u) << g;
            for (int32_t d : degrees) {
                EXPECT_GE(d, 0);
                EXPECT_LE(d, 6);
            }
        }
        EXPECT_EQ(p.nameFirstWords.size(), 7u);
        EXPECT_EQ(p.nameSecondWords.size(), 7u);
        for (const auto* list : {&p.nameFirstWords, &p.nameSecondWords}) {
            for (const std::string& word : *list) {
                EXPECT_FALSE(word.empty());
                // Only capital letters and hyphens pass, so a space, a digit or a lower-case
                // letter inside a word fails.
                for (char c : word) EXPECT_TRUE((c >= 'A' && c <= 'Z') || c == '-') << word;
            }
        }
    }
}

// Every weight list of a profile is usable by a weighted pick: non-negative with a positive sum.
template <int N>
void expectPickable(const float (&weights)[N], int32_t genre, const char* what) {
    // The array comes in by reference so that its length N is deduced and the range-for can walk
    // it; a plain pointer would carry no length.
    float sum = 0.0f;
    for (float w : weights) {
        EXPECT_GE(w, 0.0f) << what << " genre " << genre;
        sum += w;
    }
    // A list of zeros passes the sign check above yet leaves nothing to pick, so the sum is tested
    // separately.
    EXPECT_GT(sum, 0.0f) << what << " genre " << genre;
}

TEST(GenreProfile, WeightsArePickableAndChancesRangesAndBrightnessLieInUnitInterval) {
    for (int32_t g = 1; g <= genreCount; ++g) {
        const GenreProfile& p = genreProfile(g);
        expectPickable(p.modeWeights, g, "mode");
        expectPickable(p.chordLengthWeights, g, "chord length");
        for (int t = 0; t < melodicTrackCount; ++t) expectPickable(p.kindWeights[t], g, "kind");
        expectPickable(p.leadStyleWeights, g, "lead style");
        expectPickable(p.chordStyleWeights, g, "chord style");
        expectPickable(p.bassStyleWeights, g, "bass style");
        expectPickable(p.textureStyleWeights, g, "texture style");
        expectPickable(p.arpRateWeights, g, "arp rate");
        for (float chance : {p.seventhChance, p.ninthChance, p.brightness}) {
            // Both bounds are strict, so a chance of exactly 0 or 1 fails.
            EXPECT_GT(chance, 0.0f);
            EXPECT_LT(chance, 1.0f);
        }
        for (const ValueRange& r : {p.delayMixRange, p.reverbMixRange, p.chorusRange, p.crushRange,
                                    p.pumpRange, p.wobbleRange, p.driveRange, p.lofiRange, p.swingRange}) {
            EXPECT_GE(r.lo, 0.0f) << g;
            // Equality is allowed, so a range whose two ends are the same passes as a fixed value.
            EXPECT_LE(r.lo, r.hi) << g;
            EXPECT_LE(r.hi, 1.0f) << g;
        }
    }
}

TEST(GenreProfile, NoProfileWeighsAcidOrEightOhEightOutsideTheBass) {
    // Acid and 808 are bass sounds: only the bass row may weigh them.
    for (int32_t g = 1; g <= genreCount; ++g) {
        const GenreProfile& p = genreProfile(g);
        for (int t : {leadTrack, chordsTrack, textureTrack}) {
            // The comparison is with exact zero because even a tiny positive weight could be
            // picked.
            EXPECT_EQ(p.kindWeights[t][kindAcid], 0.0f) << g;
            EXPECT_EQ(p.kindWeights[t][kind808], 0.0f) << g;
        }
    }
}

TEST(GenreNames, TablesHoldTheSystemNamesInIndexOrder) {
    // Index 0 is "Any", which has no profile of its own: names run from 0 to 11, profiles from 1
    // to 11.
    EXPECT_STREQ(genreNames[0], "Any");
    EXPECT_STREQ(genreNames[4], "Nu Disco");
    EXPECT_STREQ(genreNames[11], "Future RnB");
    EXPECT_STREQ(kindNames[0], "Analog");
    EXPECT_STREQ(kindNames[6], "SuperSaw");
    EXPECT_STREQ(kindNames[9], "808");
    EXPECT_STREQ(leadStyleNames[leadStyleDelayPlucks], "Delay Plucks");
    EXPECT_STREQ(chordStyleNames[chordStyleOff], "Off");
    EXPECT_STREQ(bassStyleNames[bassStyle808Slides], "808 Slides");
    EXPECT_STREQ(textureStyleNames[textureStyleVoxChops], "Vox Chops");
    // Names are unique within each table, and every track can be switched off.
    const struct {
        const char* const* names;
        int count;
        bool hasOff;
        // clang-format off
    } tables[] = {
        {genreNames, genreNameCount, false},         {kindNames, synthKindCount, false},
        {leadStyleNames, leadStyleCount, true},      {chordStyleNames, chordStyleCount, true},
        {bassStyleNames, bassStyleCount, true},      {textureStyleNames, textureStyleCount, true},
    };
    // clang-format on
    for (const auto& t : tables) {
        // Building strings makes the set compare text and not pointers; a repeated name collapses
        // and leaves the set smaller than the count.
        const std::set<std::string> unique(t.names, t.names + t.count);
        EXPECT_EQ(unique.size(), static_cast<size_t>(t.count));
        if (t.hasOff) {
            // "Off" has to be the last entry, at index count - 1.
            EXPECT_STREQ(t.names[t.count - 1], "Off");
        }
    }
}

TEST(GenreNames, LookupsClampOutOfRangeIndices) {
    const struct {
        int32_t index;
        const char* genre;
        const char* kind;
        // clang-format off
    } cases[] = {
        {-1, "Any", "Analog"},       {0, "Any", "Analog"},         {3, "RnB", "Noise"},
        {9, "Slushwave", "808"},     {11, "Future RnB", "808"},    {99, "Future RnB", "808"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // One index goes to both lookups, which have different upper ends: 11 is a valid genre but
        // is cut to 9 for the kinds. Below zero both stop at 0.
        EXPECT_STREQ(genreName(c.index), c.genre) << c.index;
        EXPECT_STREQ(kindName(c.index), c.kind) << c.index;
    }
}

}  // namespace
}  // namespace mpc
