// Chord progressions: degree repair in every mode, chord records and names, key text, the draws
// taken with and without the key lock, doubling, and voice leading.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "generator/chords.h"
#include "part_fixtures.h"

namespace mpc {
namespace {

using testing_parts::advanced;
using testing_parts::harmonyProfile;
using testing_parts::harmonySong;

// The degree each template degree 0..6 becomes after repair, per mode.
struct RepairCase {
    // Row of modeOffsets that the case reads.
    int32_t mode;
    // Indexed by the template degree, so expected[6] is what degree 6 turns into.
    int expected[7];
};

const RepairCase repairCases[] = {
    {0, {0, 1, 2, 3, 4, 5, 4}},  // Major: the diminished 6 becomes 4
    {1, {0, 6, 2, 3, 4, 5, 6}},  // Minor: 1 becomes 6
    {2, {0, 1, 2, 3, 4, 3, 6}},  // Dorian: 5 becomes 3
    {3, {0, 1, 0, 3, 4, 5, 6}},  // Mixolydian: 2 becomes 0
    {4, {0, 1, 2, 1, 4, 5, 6}},  // Lydian: 3 becomes 1
    {5, {0, 1, 2, 3, 2, 5, 6}},  // Phrygian: 4 becomes 2
    {6, {0, 3, 0, 3, 4, 5, 4}},  // Harm Minor: 1 becomes 3, 2 becomes 0, 6 becomes 4
};

TEST(ChordDegreeRepair, EveryModeReplacesExactlyItsUnsoundDegrees) {
    for (const RepairCase& c : repairCases) {
        for (int d = 0; d < 7; ++d) {
            // Calls the repair directly on a mode's row, so a failure here points at the rule
            // itself and not at the generator that applies it.
            EXPECT_EQ(repairDegree(modeOffsets[c.mode], d), c.expected[d])
                << "mode " << c.mode << " degree " << d;
        }
    }
}

TEST(ChordDegreeRepair, EveryGeneratedChordIsAMajorOrMinorTriadAtItsBase) {
    for (const RepairCase& c : repairCases) {
        // Key 0 and certain sevenths and ninths give the fullest chords, showing that added tones
        // leave the triad beneath them intact.
        const Song song = harmonySong({0, 1, 2, 3, 4, 5, 6}, 96, 0, c.mode, 1.0f, 1.0f);
        // 96-tick chords are not doubled, so all seven degrees appear once and in template order,
        // which lets i index the expected row.
        ASSERT_EQ(song.chordCount, 7);
        for (int i = 0; i < 7; ++i) {
            const Chord& chord = song.chords[i];
            EXPECT_EQ(chord.degree, c.expected[i]) << "mode " << c.mode << " chord " << i;
            // The third may be 3 or 4 semitones but the fifth must be 7, which rules out
            // diminished and augmented triads.
            EXPECT_TRUE(chord.intervals[1] == 3 || chord.intervals[1] == 4);
            EXPECT_EQ(chord.intervals[2], 7);
        }
    }
}

struct NameCase {
    int32_t key;
    int32_t mode;
    std::vector<int32_t> degrees;
    // The chances in the table are 0 or 1, so the draws are still taken but cannot change the
    // outcome, and the text can be compared exactly.
    float seventhChance;
    float ninthChance;
    const char* chords;
    const char* keyName;
};

// Names are those of the repaired degrees. In A Harm Minor the template 0, 1, 2, 6 becomes 0, 3,
// 0, 4 and reads Am, Dm, Am, E with their sevenths. Chords are separated by two spaces, and the
// keys 8 and 10 are spelled with flats.
const NameCase nameCases[] = {
    {0, 0, {0, 4, 5, 6}, 0.0f, 0.0f, "C  G  Am  G", "C Major"},
    {0, 0, {0, 4, 5, 6}, 1.0f, 0.0f, "Cmaj7  G7  Am7  G7", "C Major"},
    {0, 0, {0, 4, 5, 6}, 1.0f, 1.0f, "Cmaj9  G9  Am9  G9", "C Major"},
    {9, 0, {0, 5, 3, 4}, 1.0f, 0.0f, "Amaj7  F#m7  Dmaj7  E7", "A Major"},
    {9, 1, {0, 3, 5, 4}, 1.0f, 0.0f, "Am7  Dm7  Fmaj7  Em7", "A Minor"},
    {10, 2, {0, 3, 1}, 1.0f, 0.0f, "Bbm7  Eb7  Cm7", "Bb Dorian"},
    {9, 6, {0, 1, 2, 6}, 1.0f, 0.0f, "Ammaj7  Dm7  Ammaj7  E7", "A Harm Minor"},
    {9, 6, {0}, 1.0f, 1.0f, "Ammaj9", "A Harm Minor"},
    {8, 5, {0, 1}, 0.0f, 0.0f, "Abm  A", "Ab Phrygian"},
};

TEST(ChordNames, ChordsTextAndKeyTextNameTheGeneratedHarmony) {
    for (const NameCase& c : nameCases) {
        const Song song = harmonySong(c.degrees, 96, c.key, c.mode, c.seventhChance, c.ninthChance);
        EXPECT_EQ(song.chordsText, c.chords);
        EXPECT_EQ(song.keyText, c.keyName);
    }
}

TEST(ChordNames, KeyTextReducesTheKeyAndClampsTheMode) {
    struct Case {
        int32_t key;
        int32_t mode;
        const char* text;
    };
    // Keys wrap by octave, so -3 becomes 9 (A) and 13 becomes 1 (C#). Modes do not wrap: 9 is held
    // at 6 and -1 at 0.
    const Case cases[] = {{0, 0, "C Major"},        {11, 4, "B Lydian"},     {-3, 1, "A Minor"},
                          {13, 6, "C# Harm Minor"}, {6, 9, "F# Harm Minor"}, {3, -1, "Eb Major"}};
    for (const Case& c : cases) EXPECT_EQ(keyText(c.key, c.mode), c.text);
}

TEST(ChordRecords, LockedModeOutsideTheTableIsStoredButReadsTheClampedRow) {
    const Song song = harmonySong({0, 4}, 96, 2, 9);
    // The raw mode survives in the song, so it cannot serve as a row of modeOffsets by itself; the
    // song's modeIntervals already hold the clamped row.
    EXPECT_EQ(song.mode, 9);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(song.modeIntervals[i], modeOffsets[6][i]);
    EXPECT_EQ(song.keyText, "D Harm Minor");
}

TEST(ChordRecords, StartRootAndStackedThirdsFollowTheMode) {
    const Song song = harmonySong({0, 4, 5}, 192, 0, 0, 1.0f, 1.0f);
    ASSERT_EQ(song.chordCount, 3);
    EXPECT_EQ(song.progressionTicks, 576);
    // Key 0 starts at 48, and degrees 4 and 5 of the major scale lie 7 and 9 semitones above it.
    const int32_t roots[] = {48, 55, 57};
    // Thirds are stacked from the scale, so the seventh depends on the degree: 11 semitones over C
    // but 10 over G and A. The ninth is 14, an octave and a whole tone.
    const int32_t intervals[3][5] = {{0, 4, 7, 11, 14}, {0, 4, 7, 10, 14}, {0, 3, 7, 10, 14}};
    for (int i = 0; i < 3; ++i) {
        const Chord& chord = song.chords[i];
        EXPECT_EQ(chord.start, 192 * i);
        EXPECT_EQ(chord.length, 192);
        EXPECT_EQ(chord.root, roots[i]);
        EXPECT_EQ(chord.toneCount, 5);
        for (int m = 0; m < 5; ++m) EXPECT_EQ(chord.intervals[m], intervals[i][m]);
    }
}

// Draws of one generateChords call with 96-tick chords: key and mode unless locked, template,
// length, the seventh draw and, when sevenths come up, the ninth draw.
TEST(ChordDraws, StreamAdvancesByExactlyTheDocumentedDraws) {
    struct Case {
        bool keyLocked;
        float seventhChance;
        bool zeroModeWeights;
        int draws;
    };
    // Locked calls draw template, length and seventh, which makes 3, and a certain seventh adds
    // the ninth draw. Unlocking adds key and mode for 5, but with all mode weights at zero the
    // mode is not drawn, leaving 4.
    const Case cases[] = {
        {true, 0.0f, false, 3},  {true, 1.0f, false, 4}, {false, 0.0f, false, 5},
        {false, 1.0f, false, 6}, {false, 0.0f, true, 4},
    };
    for (const Case& c : cases) {
        GenreProfile profile = harmonyProfile({0, 3, 4, 5}, 96, c.seventhChance);
        if (c.zeroModeWeights) {
            for (float& w : profile.modeWeights) w = 0.0f;
        }
        const Stream before = makeStream(0xC0FFEEu);
        Stream stream = before;
        Song song;
        generateChords(song, stream, profile, c.keyLocked, 4, 3);
        // Equal states mean equal draw counts from the same start, whatever values the draws
        // produced.
        EXPECT_EQ(stream.state, advanced(before, c.draws).state)
            << "locked " << c.keyLocked << " seventh " << c.seventhChance;
        if (c.keyLocked) {
            EXPECT_EQ(song.key, 4);
            EXPECT_EQ(song.mode, 3);
        }
        // With no weight to choose by, the mode falls back to 0.
        if (c.zeroModeWeights) {
            EXPECT_EQ(song.mode, 0);
        }
    }
}

TEST(ChordDoubling, ZeroLengthWeightsGiveHalfBarChordsAndADoubledTemplate) {
    GenreProfile profile = harmonyProfile({0, 3, 4, 5}, 96);
    // The profile asked for 96-tick chords; clearing the weights removes that choice and the
    // length falls back to 48, which also triggers the doubling.
    for (float& w : profile.chordLengthWeights) w = 0.0f;
    const std::set<int> repaired = {0, 3, 4, 5};  // sound in Minor, nothing changes
    for (uint32_t word = 1; word <= 40; ++word) {
        Song song;
        Stream stream = makeStream(word);
        generateChords(song, stream, profile, true, 9, 1);
        ASSERT_EQ(song.chordCount, 8);
        EXPECT_EQ(song.progressionTicks, 384);
        // The first half is the template itself. The second half is a drawn variation, so below it
        // is only required to use degrees the template contains.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(song.chords[i].degree, profile.progressions[0][i]);
        for (int i = 4; i < 8; ++i) {
            EXPECT_EQ(song.chords[i].length, 48);
            EXPECT_EQ(song.chords[i].start, 48 * i);
            EXPECT_TRUE(repaired.count(song.chords[i].degree));
        }
    }
}

TEST(ChordDoubling, LongTemplatesAreCutToEightChords) {
    // Five entries doubled would be ten chords; the cut to eight keeps all five and the first
    // three of the variation, 8 * 48 = 384 ticks.
    const Song halfBars = harmonySong({0, 3, 4, 5, 6}, 48);
    EXPECT_EQ(halfBars.chordCount, 8);
    EXPECT_EQ(halfBars.progressionTicks, 384);
    EXPECT_EQ(halfBars.chords[4].degree, 6);  // the fifth template entry comes before the variation
    // At 96 ticks nothing is doubled, so six entries stay six and the progression runs to 6 * 96 =
    // 576 ticks.
    const Song bars = harmonySong({0, 3, 4, 5, 6, 2}, 96);
    EXPECT_EQ(bars.chordCount, 6);
    EXPECT_EQ(bars.progressionTicks, 576);
}

TEST(ChordDoubling, EmptyTemplateOrNoTemplateGivesAnEmptyProgression) {
    // Covers two different inputs, a list holding one empty template and an empty list, which must
    // both end in an empty progression.
    for (bool noTemplates : {false, true}) {
        GenreProfile profile = harmonyProfile({}, 96);
        if (noTemplates) profile.progressions.clear();
        Song song;
        Stream stream = makeStream(3);
        generateChords(song, stream, profile, false, 0, 0);
        EXPECT_EQ(song.chordCount, 0);
        EXPECT_EQ(song.progressionTicks, 0);
        EXPECT_EQ(song.chordsText, "");
    }
}

TEST(ChordVoicing, TriadsMoveByTheSmallestStepsFromACentredFirstChord) {
    // C F G C in C major: root position, then F over C, G over B, and back.
    const Song song = harmonySong({0, 3, 4, 0}, 96, 0, 0);
    // From the first chord to the second the voices move by 0, 1 and 2 semitones, where keeping F
    // in root position at 65 69 72 would move each by 5.
    const int expected[4][3] = {{60, 64, 67}, {60, 65, 69}, {59, 62, 67}, {60, 64, 67}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(song.chords[i].voicingCount, 3);
        for (int n = 0; n < 3; ++n) EXPECT_EQ(song.chords[i].voicing[n], expected[i][n]) << i;
    }
}

TEST(ChordVoicing, AHighFirstRootTakesItsLowestCandidate) {
    // B minor, first chord G major on root 67: 67 71 74 (centre 70.5) beats every inversion.
    const Song song = harmonySong({5}, 96, 11, 1);
    // The root is 48 + 11 for the key plus 8 for the sixth degree of Minor. Asserted first because
    // the expected voicing is built on it.
    ASSERT_EQ(song.chords[0].root, 67);
    const int expected[3] = {67, 71, 74};
    for (int n = 0; n < 3; ++n) EXPECT_EQ(song.chords[0].voicing[n], expected[n]);
}

TEST(ChordVoicing, EveryGenreVoicesMajorOrMinorChordsWithExactlyTheirTones) {
    for (int32_t genre = 1; genre <= genreCount; ++genre) {
        const GenreProfile& profile = genreProfile(genre);
        for (uint32_t word = 0; word < 60; ++word) {
            Song song;
            // The multiplier and the genre offset give each pair of word and genre its own
            // starting word.
            Stream stream = makeStream(word * 7919u + static_cast<uint32_t>(genre));
            generateChords(song, stream, profile, false, 0, 0);
            for (int i = 0; i < song.chordCount; ++i) {
                const Chord& chord = song.chords[i];
                // Must hold before the loop, which reads voicing and intervals with the same
                // index.
                ASSERT_EQ(chord.voicingCount, chord.toneCount);
                // Multisets of pitch classes ignore octave and order but still count repeats, so a
                // voicing may invert the chord yet not drop or double a tone. F voiced 60 65 69
                // gives 0, 5, 9, the same as root 53 with 0, 4, 7.
                std::multiset<int> voiced;
                std::multiset<int> tones;
                for (int n = 0; n < chord.toneCount; ++n) {
                    voiced.insert(chord.voicing[n] % 12);
                    tones.insert((chord.root + chord.intervals[n]) % 12);
                }
                EXPECT_EQ(voiced, tones);
                EXPECT_TRUE(chord.intervals[1] == 3 || chord.intervals[1] == 4);
                EXPECT_EQ(chord.intervals[2], 7);
            }
        }
    }
}

}  // namespace
}  // namespace mpc
