// Texture styles: echo plucks with their fallback, sparkles, vox chops on their lanes, the
// drone's root-and-fifth pairs, the counter line, and the octaves each style plays in.
#include <gtest/gtest.h>

#include <set>

#include "generator/texture.h"
#include "part_fixtures.h"

namespace mpc {
namespace {

using testing_parts::fourBarSong;
using testing_parts::harmonySong;

// Checks the notes that generateTexture writes for each texture style: where they start, how long
// they last and which values, velocities and thresholds they may carry. The helper below runs one
// style on a stream made from a word and can hand the stream back, which lets a test see whether
// any draw was taken. Most tests repeat over many words, as a single word shows only one outcome
// of each chance. Times are in ticks, 6 to a step and 96 to a bar. The track starts at octave 9,
// which none of the styles is expected to keep, so a style that failed to set its octave would
// show.
Track textureOf(const Song& song, int32_t style, uint32_t word, Stream* after = nullptr) {
    Track track;
    track.baseOctave = 9;
    Stream stream = makeStream(word);
    generateTexture(song, track, stream, style);
    if (after) *after = stream;
    return track;
}

TEST(TextureStyles, EveryStyleSetsNameLoopOctaveAndEventKind) {
    struct Case {
        int32_t style;
        const char* name;
        int32_t baseOctave;
        uint8_t kind;
    };
    const Case cases[] = {{0, "Echo Plucks", 6, eventChordTone}, {1, "Sparkle", 6, eventChordTone},
                          {2, "Vox Chops", 5, eventChordTone},   {3, "Drone", 4, eventBassAnchor},
                          {4, "Counter", 5, eventChordTone},     {5, "Off", 6, eventChordTone}};
    const Song song = fourBarSong();
    for (const Case& c : cases) {
        for (uint32_t word = 1; word <= 20; ++word) {
            const Track track = textureOf(song, c.style, word);
            EXPECT_EQ(track.styleIndex, c.style);
            EXPECT_EQ(track.styleName, c.name);
            EXPECT_EQ(track.loopTicks, 384);
            EXPECT_EQ(track.baseOctave, c.baseOctave);
            // "Off" still sets the name, loop and octave like the other styles, but it leaves the
            // track inactive and without events.
            EXPECT_EQ(track.active, c.style != textureStyleOff);
            EXPECT_EQ(track.events.empty(), c.style == textureStyleOff);
            for (const NoteEvent& e : track.events) {
                EXPECT_EQ(e.kind, c.kind) << c.name;
                EXPECT_LT(e.start, 384);
            }
        }
    }
}

TEST(EchoPlucks, AtMostOnePluckPerBarAndNeverSilent) {
    const Song song = fourBarSong();
    bool sawFallback = false;
    for (uint32_t word = 1; word <= 300; ++word) {
        const Track track = textureOf(song, textureStyleEchoPlucks, word);
        ASSERT_FALSE(track.events.empty());
        std::set<int> bars;
        for (const NoteEvent& e : track.events) {
            // The set refuses a bar number it already holds, so a second pluck in the same bar
            // makes this fail.
            EXPECT_TRUE(bars.insert(e.start / 96).second) << "one pluck per bar";
            EXPECT_EQ(e.length, 4);
            // Six ticks make a step, so plucks may start only on the step grid.
            EXPECT_EQ(e.start % 6, 0);
            EXPECT_GE(e.value, 0);
            EXPECT_LE(e.value, 5);
        }
        // Recognises the fallback by its exact fields: tick 36 is step 6 of the first bar. The
        // threshold of 0 settles it, since a rolled pluck has at least 0.05.
        if (track.events.size() == 1 && track.events[0].start == 36 && track.events[0].value == 2 &&
            track.events[0].velocity == 100 && track.events[0].threshold == 0.0f) {
            sawFallback = true;
        } else {
            for (const NoteEvent& e : track.events) {
                EXPECT_GE(e.velocity, 85);
                EXPECT_LE(e.velocity, 115);
                EXPECT_GE(e.threshold, 0.05f);
            }
        }
    }
    // 0.35^4 is about 0.015, so 300 words should bring four or five fallbacks on average.
    EXPECT_TRUE(sawFallback) << "all four bars fail their chance now and then (0.35^4)";
}

TEST(EchoPlucks, ProgressionsUnderABarGetTheFallbackPluck) {
    Song song = harmonySong({0}, 48);
    song.chordCount = 1;
    song.progressionTicks = 48;
    Stream after;
    const Track track = textureOf(song, textureStyleEchoPlucks, 4, &after);
    // A progression of 48 ticks holds no whole bar, so no chance is rolled and the stream must be
    // untouched.
    EXPECT_EQ(after.state, makeStream(4).state);
    ASSERT_EQ(track.events.size(), 1u);
    // Tick 36 still lies inside the 48-tick progression, so the fallback can be heard even in this
    // short loop.
    EXPECT_EQ(track.events[0].start, 36);
    EXPECT_EQ(track.events[0].length, 4);
    EXPECT_EQ(track.events[0].value, 2);
    EXPECT_EQ(track.events[0].velocity, 100);
    EXPECT_EQ(track.events[0].threshold, 0.0f);
}

TEST(Sparkle, ShortHighNotesWithPlainOrSoftGates) {
    const Song song = fourBarSong();
    bool sawSoft = false;
    bool sawPlain = false;
    for (uint32_t word = 1; word <= 30; ++word) {
        const Track track = textureOf(song, textureStyleSparkle, word);
        for (const NoteEvent& e : track.events) {
            EXPECT_EQ(e.start % 6, 0);
            EXPECT_EQ(e.length, 3);
            EXPECT_GE(e.value, 0);
            EXPECT_LE(e.value, 8);
            EXPECT_GE(e.velocity, 55);
            EXPECT_LE(e.velocity, 90);
            // The soft band is the plain one moved up by 0.5. The gap from 0.45 to 0.55 lets the
            // test tell them apart, and a threshold in the gap fails.
            const bool plain = e.threshold >= 0.05f && e.threshold < 0.45f;
            const bool soft = e.threshold >= 0.55f && e.threshold < 0.95f;
            EXPECT_TRUE(plain || soft);
            sawSoft = sawSoft || soft;
            sawPlain = sawPlain || plain;
        }
    }
    EXPECT_TRUE(sawSoft);
    EXPECT_TRUE(sawPlain);
}

TEST(VoxChops, NotesSitOnOneOfTheTwoVoxLanes) {
    const std::set<int> lane0 = {0, 2, 5, 7, 10, 12, 14};
    const std::set<int> lane1 = {0, 3, 6, 10, 13};
    const Song song = fourBarSong();
    std::set<int> lanesSeen;
    for (uint32_t word = 1; word <= 30; ++word) {
        const Track track = textureOf(song, textureStyleVoxChops, word);
        std::set<int> steps;
        for (const NoteEvent& e : track.events) {
            // Gives the step within the bar: tick 126 is 30 ticks into the second bar, so step 5.
            const int k = (e.start % 96) / 6;
            steps.insert(k);
            EXPECT_GE(e.length, 3);
            EXPECT_LE(e.length, 5);
            EXPECT_LE(e.value, 4);
            EXPECT_GE(e.velocity, 90);
            EXPECT_LE(e.velocity, 115);
            // Step 0 belongs to both lanes and its note has a threshold of exactly 0, while the
            // others start at 0.05.
            if (k == 0) {
                EXPECT_EQ(e.threshold, 0.0f);
            } else {
                EXPECT_GE(e.threshold, 0.05f);
            }
        }
        // The set gathers steps from all four bars, so changing lanes between bars would give a
        // mixture equal to neither lane.
        ASSERT_TRUE(steps == lane0 || steps == lane1);
        // Each step of the lane sounds in each of the four bars: 28 notes for the seven-step lane
        // and 20 for the five-step one.
        EXPECT_EQ(track.events.size(), 4 * steps.size());
        lanesSeen.insert(steps == lane0 ? 0 : 1);
    }
    // Both lanes must turn up over the 30 words, or one of the two patterns would go unchecked.
    EXPECT_EQ(lanesSeen.size(), 2u);
}

TEST(Drone, RootAndFifthPairsEveryTwoBarsWithoutDraws) {
    struct Case {
        int32_t chordLength;
        size_t pairs;
    };
    // Pairs lie 192 ticks apart, so four chords of 96 give 384 / 192 = 2 pairs and four of 192
    // give 4. Four chords of 48 fill only 192 ticks but still get 2 pairs, as if the loop were at
    // least four bars long.
    const Case cases[] = {{96, 2}, {192, 4}, {48, 2}};
    for (const Case& c : cases) {
        const Song song = harmonySong({0, 3, 4, 5}, c.chordLength);
        Stream after;
        const Track track = textureOf(song, textureStyleDrone, 9, &after);
        // The drone is fully determined by the progression's length, so the stream must come back
        // unmoved.
        EXPECT_EQ(after.state, makeStream(9).state);
        ASSERT_EQ(track.events.size(), 2 * c.pairs);
        for (size_t p = 0; p < c.pairs; ++p) {
            const NoteEvent& root = track.events[2 * p];
            const NoteEvent& fifth = track.events[2 * p + 1];
            EXPECT_EQ(root.start, static_cast<int>(192 * p));
            EXPECT_EQ(fifth.start, root.start);
            // 186 is two bars less one step of 6 ticks, so each pair ends before the next begins.
            EXPECT_EQ(root.length, 186);
            EXPECT_EQ(fifth.length, 186);
            EXPECT_EQ(root.value, 0);
            EXPECT_EQ(fifth.value, 1);
            EXPECT_EQ(root.octave, 1);
            EXPECT_EQ(fifth.octave, 1);
            EXPECT_EQ(root.velocity, 80);
            EXPECT_EQ(fifth.velocity, 70);
            EXPECT_EQ(root.threshold, 0.0f);
            EXPECT_EQ(fifth.threshold, 0.3f);
        }
    }
}

TEST(Counter, EighthGridNotesAnOctaveDownFavouringTheBeats) {
    const Song song = fourBarSong();
    int onBeat = 0;
    int offBeat = 0;
    for (uint32_t word = 1; word <= 60; ++word) {
        const Track track = textureOf(song, textureStyleCounter, word);
        for (const NoteEvent& e : track.events) {
            // Twelve ticks are an eighth of the 96-tick bar. Multiples of 24 are the beats, and
            // the eighths between them count as off-beats.
            ASSERT_EQ(e.start % 12, 0);
            (e.start % 24 == 0 ? onBeat : offBeat) += 1;
            EXPECT_EQ(e.octave, -1);
            EXPECT_GE(e.length, 8);
            EXPECT_LE(e.length, 20);
            EXPECT_LE(e.value, 5);
            EXPECT_GE(e.velocity, 80);
            EXPECT_LE(e.velocity, 100);
            EXPECT_GE(e.threshold, 0.05f);
        }
    }
    // A beat plays with 0.55 + 0.45 x 0.15, an off-beat with 0.15.
    EXPECT_GT(onBeat, 3 * offBeat);
    EXPECT_GT(offBeat, 0);
}

}  // namespace
}  // namespace mpc
