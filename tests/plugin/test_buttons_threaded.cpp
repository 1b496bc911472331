// The push buttons through the host: roll, mutate, previous, next and dice each compose the
// right kind of song (checked through the request the state chunk carries) and write back
// exactly the parameters they should, leaving the user's other settings alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "generator/song_generator.h"
#include "tests/plugin/worker_rig.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

// User settings that no composing command may touch unless it writes them back.
struct UserSetting {
    std::int32_t index;
    float value;  // normalized
};

// clang-format off
const UserSetting userSettings[] = {
    {12, 0.77f},                                                // swing
    {16, 0.3f}, {17, 0.4f}, {18, 0.6f}, {19, 0.2f}, {20, 0.9f},  // levels
    {36, 0.9f}, {37, 0.1f}, {38, 0.8f}, {39, 0.3f}, {40, 0.6f},  // tones
    {41, 0.2f}, {42, 0.7f}, {43, 0.9f}, {44, 0.1f}, {45, 0.35f}, // lengths
    {46, 1.0f}, {47, 0.25f}, {48, 0.0f}, {49, 0.75f},            // octaves +2, -1, -2, +1
    {50, 0.11f}, {51, 0.12f}, {52, 0.13f}, {53, 0.14f}, {54, 0.15f},  // echo sends
    {55, 0.21f}, {56, 0.22f}, {57, 0.23f}, {58, 0.24f}, {59, 0.25f},  // space sends
    {60, 0.99f}, {61, 1.0f}, {62, 0.01f}, {63, 0.98f}, {64, 0.02f}, {65, 0.97f},
    {66, 0.51f}, {67, 0.52f}, {68, 0.53f}, {69, 0.54f}, {70, 0.55f},  // effects
};
// clang-format on

void applyUserSettings(TestHost& host) {
    for (const UserSetting& s : userSettings) host.setParameter(s.index, s.value);
}

// The -1 for an index missing from the table lies outside 0..1, so a comparison with a parameter
// fails instead of passing unnoticed.
float userValue(std::int32_t index) {
    for (const UserSetting& s : userSettings)
        if (s.index == index) return s.value;
    return -1.0f;
}

// The song a request composes, as regeneration builds it (levels aside).
Song songOf(const ChunkExtension& e) {
    Song song;
    generateSong(toRequest(e), song, e.keyHeld, e.heldKey, e.heldMode);
    return song;
}

// Mirrors the text of parameter 72: eight upper-case hex digits with leading zeros, then a star if
// the request has anyLocked set. Seed 0x0F1E2D3C with a star reads "SEED 0F1E2D3C *".
std::string seedText(std::uint32_t seed, bool star) {
    char text[32];
    std::snprintf(text, sizeof text, "SEED %08X%s", seed, star ? " *" : "");
    return text;
}

// Needs applyUserSettings to have run before the press, because the levels are compared with the
// values in that table.
void expectWrittenBack(TestHost& host, const Song& song) {
    // The order is that of parameters 60 to 70, as entry i is compared with parameter 60 + i. The
    // delay time is a step number, normalized by its top step 5: step 3 becomes 0.6.
    const float effects[11] = {song.delayMix,      static_cast<float>(song.delayTime) / 5.0f,
                               song.delayFeedback, song.reverbMix,
                               song.reverbSize,    song.chorus,
                               song.crush,         song.pump,
                               song.wobble,        song.drive,
                               song.lofi};
    for (int i = 0; i < 11; ++i)
        EXPECT_FLOAT_EQ(host.getParameter(60 + i), effects[i]) << "parameter " << 60 + i;
    EXPECT_FLOAT_EQ(host.getParameter(12), song.swing);
    for (int p = 0; p < 5; ++p) {
        EXPECT_FLOAT_EQ(host.getParameter(50 + p), song.echoSends[p]) << "echo " << p;
        EXPECT_FLOAT_EQ(host.getParameter(55 + p), song.spaceSends[p]) << "space " << p;
        // Tone and length take no value from the song; a roll puts them back to the centre, which
        // is exactly 0.5.
        EXPECT_EQ(host.getParameter(36 + p), 0.5f) << "tone " << p;
        EXPECT_EQ(host.getParameter(41 + p), 0.5f) << "length " << p;
        EXPECT_EQ(host.getParameter(16 + p), userValue(16 + p)) << "level " << p;  // never touched
    }
    // Octaves run -2..+2 over 0..1, so plain 0 is (0 + 2) / 4 = 0.5. There are four of them for
    // five parts.
    for (int p = 0; p < 4; ++p) EXPECT_EQ(host.getParameter(46 + p), 0.5f) << "octave " << p;  // plain 0
}

// Every user setting except those in `except` (sends written by dice) reads as the user left it.
void expectUntouched(TestHost& host, std::int32_t exceptA = -1, std::int32_t exceptB = -1) {
    // The comparison is exact, so a value written back after rounding also fails. The default -1
    // matches no index in the table, so by default nothing is skipped.
    for (const UserSetting& s : userSettings) {
        if (s.index == exceptA || s.index == exceptB) continue;
        EXPECT_EQ(host.getParameter(s.index), s.value) << "parameter " << s.index;
    }
}

TEST(Buttons, RollDerivesANewRequestAndWritesBackTheSongsSuggestions) {
    TestHost host;
    ASSERT_TRUE(host.open());
    // The mark must be taken before the change that composes, because the wait looks for a rebuild
    // that came after it.
    const float mark = pulseMark(host);
    host.setParameter(genreParam, 6.0f / 11.0f);  // Trap; the genre change composes once by itself
    // Waiting here keeps the genre's own song out of the comparison: `before` must already hold
    // the genre 6 request that the roll starts from.
    ASSERT_TRUE(waitForSong(host, mark, [](const ChunkExtension& e) { return e.genre == 6; }));
    applyUserSettings(host);
    const ChunkExtension before = inPlay(host);

    ASSERT_TRUE(press(host, rollButton));
    const ChunkExtension after = inPlay(host);
    EXPECT_NE(after.seed, before.seed);
    // The seed is the only word of a roll that the test cannot predict. The others follow from it,
    // the genre, the locks and the previous request, so deriving again from after.seed must give
    // the same words.
    const SongRequest expected = deriveRequest(after.seed, 6, nullptr, false, toRequest(before));
    EXPECT_TRUE(sameWords(toRequest(after), expected));
    EXPECT_EQ(after.genre, 6);
    EXPECT_FALSE(after.anyLocked);
    EXPECT_FALSE(after.keyHeld);
    const Song song = songOf(after);
    // With no key held, heldKey and heldMode follow the composed song, so that locking the key
    // later has the current one to hold.
    EXPECT_EQ(after.heldKey, song.key);
    EXPECT_EQ(after.heldMode, song.mode);
    expectWrittenBack(host, song);
    EXPECT_EQ(host.paramDisplay(72), seedText(after.seed, false));
}

TEST(Buttons, RollKeepsLockedPartsAndMarksTheSeed) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.setParameter(lockParam + 0, 1.0f);  // lead
    host.setParameter(lockParam + 2, 1.0f);  // bass
    const ChunkExtension before = inPlay(host);

    ASSERT_TRUE(press(host, rollButton));
    const ChunkExtension after = inPlay(host);
    const bool locks[5] = {true, false, true, false, false};
    // Genre 1 is the one a new instance starts with. The locks array must mirror the lock
    // parameters set above, lead at 0 and bass at 2.
    EXPECT_TRUE(sameWords(toRequest(after), deriveRequest(after.seed, 1, locks, false, toRequest(before))));
    EXPECT_EQ(after.soundSeeds[0], before.soundSeeds[0]);
    EXPECT_EQ(after.patternSeeds[2], before.patternSeeds[2]);
    // Part 1 is unlocked and has to change; without this check a roll that redrew nothing would
    // pass the two lines above.
    EXPECT_NE(after.soundSeeds[1], before.soundSeeds[1]);
    EXPECT_TRUE(after.anyLocked);
    EXPECT_EQ(host.paramDisplay(72), seedText(after.seed, true));
}

TEST(Buttons, RollWithLockKeyKeepsKeyAndModeUntilRolledWithout) {
    TestHost host;
    ASSERT_TRUE(host.open());
    const ChunkExtension start = inPlay(host);
    host.setParameter(lockKeyParam, 1.0f);

    ASSERT_TRUE(press(host, rollButton));
    const ChunkExtension held = inPlay(host);
    EXPECT_TRUE(held.keyHeld);
    // No part is locked here. A held key alone sets anyLocked, since the seed by itself would no
    // longer give this song.
    EXPECT_TRUE(held.anyLocked);
    EXPECT_EQ(held.harmonySeed, start.harmonySeed);
    EXPECT_EQ(held.heldKey, start.heldKey);
    EXPECT_EQ(held.heldMode, start.heldMode);
    const Song song = songOf(held);
    // The composed song itself is checked as well, because the held fields could be stored
    // correctly and still be ignored by the generator.
    EXPECT_EQ(song.key, start.heldKey);
    EXPECT_EQ(song.mode, start.heldMode);
    EXPECT_EQ(host.paramDisplay(73), song.keyText + "  (locked)");

    host.setParameter(lockKeyParam, 0.0f);
    ASSERT_TRUE(press(host, rollButton));
    const ChunkExtension free = inPlay(host);
    EXPECT_FALSE(free.keyHeld);
    const Song freeSong = songOf(free);
    // Once the key is free, the stored key moves on to the new song's key and the text loses its
    // "(locked)" ending.
    EXPECT_EQ(free.heldKey, freeSong.key);
    EXPECT_EQ(host.paramDisplay(73), freeSong.keyText);
}

TEST(Buttons, MutateChangesAtMostTwoPatternWordsAndNoParameter) {
    TestHost host;
    ASSERT_TRUE(host.open());
    applyUserSettings(host);
    for (int round = 0; round < 3; ++round) {
        // Read again each round, so the limit of two changed parts applies to each press even
        // though the changes add up over three presses.
        const ChunkExtension before = inPlay(host);
        ASSERT_TRUE(press(host, mutateButton));
        const ChunkExtension after = inPlay(host);
        int changed = 0;
        for (int p = 0; p < 5; ++p) {
            EXPECT_EQ(after.soundSeeds[p], before.soundSeeds[p]);
            // The comparison counts as 0 or 1, so this counts the parts whose pattern changed.
            changed += after.patternSeeds[p] != before.patternSeeds[p];
        }
        EXPECT_GE(changed, 1);
        EXPECT_LE(changed, 2);
        EXPECT_EQ(after.seed, before.seed);
        EXPECT_EQ(after.harmonySeed, before.harmonySeed);
        EXPECT_EQ(after.mixSeed, before.mixSeed);
        // No lock is set in this test. Mutate changes pattern words under an unchanged seed, so
        // the seed no longer describes the song: anyLocked gives it the star, and the key is held
        // so that the harmony stays.
        EXPECT_TRUE(after.anyLocked);
        EXPECT_TRUE(after.keyHeld);
        EXPECT_EQ(after.heldKey, before.heldKey);
        expectUntouched(host);
        EXPECT_EQ(host.paramDisplay(72), seedText(after.seed, true));
    }
}

TEST(Buttons, MutateLeavesLockedPartsAloneAndDoesNothingWhenAllAreLocked) {
    TestHost host;
    ASSERT_TRUE(host.open());
    for (int p = 0; p < 3; ++p) host.setParameter(lockParam + p, 1.0f);
    ChunkExtension before = inPlay(host);
    // Mutate's twelve draws all land on locked parts now and then ((3/5)^12, about one press in
    // 460), and then it composes nothing: each press is followed by the texture's dice, so a press
    // that composed shows as a second rebuild, and one that did not is pressed again.
    int composed = 0;
    for (int attempt = 0; attempt < 4 && composed == 0; ++attempt) {
        const int rebuilds = pressExpectingNothing(host, mutateButton, 3);
        // The dice press alone accounts for one rebuild, so fewer means that the dice failed.
        // Without this check the subtraction would give -1, which ends the loop as if something
        // had been composed.
        ASSERT_GE(rebuilds, 1);
        composed = rebuilds - 1;
    }
    EXPECT_EQ(composed, 1);
    ChunkExtension after = inPlay(host);
    // Only the locked parts are compared: the dice redraws part 3 after each press, and the
    // mutation may have changed part 4.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(after.patternSeeds[p], before.patternSeeds[p]) << p;

    for (int p = 3; p < 5; ++p) host.setParameter(lockParam + p, 1.0f);
    // Read again because the first half of the test has already changed part 3 and perhaps part 4.
    before = inPlay(host);
    EXPECT_EQ(pressExpectingNothing(host, mutateButton, 3), 1);  // only the texture dice composed
    after = inPlay(host);
    // Part 3 is left out because the dice redraws it even though it is now locked: a lock holds a
    // part against roll and mutate, not against its own dice.
    for (int p : {0, 1, 2, 4}) EXPECT_EQ(after.patternSeeds[p], before.patternSeeds[p]) << p;
}

TEST(Buttons, DiceRedrawsOnlyItsPartAndWritesOnlyItsSends) {
    TestHost host;
    ASSERT_TRUE(host.open());
    applyUserSettings(host);
    for (int part = 0; part < 5; ++part) {
        const ChunkExtension before = inPlay(host);
        ASSERT_TRUE(press(host, diceButton + part)) << "part " << part;
        const ChunkExtension after = inPlay(host);
        for (int p = 0; p < 5; ++p) {
            if (p == part) {
                EXPECT_NE(after.soundSeeds[p], before.soundSeeds[p]);
                EXPECT_NE(after.patternSeeds[p], before.patternSeeds[p]);
            } else {
                EXPECT_EQ(after.soundSeeds[p], before.soundSeeds[p]) << part << " " << p;
                EXPECT_EQ(after.patternSeeds[p], before.patternSeeds[p]) << part << " " << p;
            }
        }
        EXPECT_EQ(after.seed, before.seed);
        EXPECT_EQ(after.harmonySeed, before.harmonySeed);
        EXPECT_TRUE(after.anyLocked);
        // Dice holds the key, so the new part is composed against the harmony the other four parts
        // already use.
        EXPECT_TRUE(after.keyHeld);
        const Song song = songOf(after);
        EXPECT_FLOAT_EQ(host.getParameter(50 + part), song.echoSends[part]) << "part " << part;
        EXPECT_FLOAT_EQ(host.getParameter(55 + part), song.spaceSends[part]) << "part " << part;
        // Sends of parts diced earlier in this loop now hold their songs' values.
        for (int p = part + 1; p < 5; ++p) {
            EXPECT_EQ(host.getParameter(50 + p), userValue(50 + p));
            EXPECT_EQ(host.getParameter(55 + p), userValue(55 + p));
        }
        for (const UserSetting& s : userSettings) {
            // Sends are 50..59 and were dealt with above. Unlike a roll, dice must leave all other
            // settings alone, including tone, length and octave.
            if (s.index >= 50 && s.index < 60) continue;
            EXPECT_EQ(host.getParameter(s.index), s.value) << "parameter " << s.index;
        }
    }
}

}  // namespace
