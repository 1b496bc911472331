// Bass lines: every style's event shapes over one-bar and half-bar chords, the 808 slide lane
// lengths, the acid line's bar starts and flags, and empty progressions.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "generator/bass.h"
#include "part_fixtures.h"

namespace mpc {
namespace {

using testing_parts::advanced;
using testing_parts::fourBarSong;
using testing_parts::harmonySong;

// Runs generateBass on small songs of known harmony and checks the shape of the events each style
// writes. Each test builds a song with the fixtures, generates tracks here from several stream
// words, and asserts what must hold for each word; sets and flags collected across the words then
// show that the drawn alternatives really came up. Positions are in ticks: a bar is 96, a beat 24
// and a sixteenth 6, so (start % 96) / 6 is a step in the bar. The base octave starts at 9, which
// no style is expected to leave behind.
Track bassOf(const Song& song, int32_t style, uint32_t word) {
    Track track;
    track.baseOctave = 9;
    Stream stream = makeStream(word);
    generateBass(song, track, stream, style);
    return track;
}

TEST(BassStyles, EveryStyleSetsNameLoopAndOctave) {
    struct Case {
        int32_t style;
        const char* name;
        int32_t baseOctave;
        uint8_t kind;
    };
    const Case cases[] = {{0, "Roots", 2, eventBassAnchor},      {1, "Octaves", 2, eventBassAnchor},
                          {2, "808 Slides", 2, eventBassAnchor}, {3, "Acid", 3, eventScaleStep},
                          {4, "Funk", 2, eventBassAnchor},       {5, "Pulse", 2, eventBassAnchor},
                          {6, "Off", 2, eventBassAnchor}};
    const Song song = fourBarSong();
    for (const Case& c : cases) {
        for (uint32_t word = 1; word <= 20; ++word) {
            const Track track = bassOf(song, c.style, word);
            EXPECT_EQ(track.styleIndex, c.style);
            EXPECT_EQ(track.styleName, c.name);
            EXPECT_EQ(track.loopTicks, 384);
            // bassOf preset the octave to 9, so this passes only when the style wrote its own
            // value.
            EXPECT_EQ(track.baseOctave, c.baseOctave);
            EXPECT_EQ(track.active, c.style != bassStyleOff);
            // "Off" still sets its name, loop and octave; only the active flag and the event list
            // differ.
            EXPECT_EQ(track.events.empty(), c.style == bassStyleOff);
            for (const NoteEvent& e : track.events) {
                EXPECT_EQ(e.kind, c.kind) << c.name;
                EXPECT_GE(e.start, 0);
                EXPECT_LT(e.start, 384);
                // Anchors are limited to 0..2, while Acid stores scale steps, whose range depends
                // on the chord and is checked in the Acid test.
                if (c.kind == eventBassAnchor) {
                    EXPECT_GE(e.value, 0);
                    EXPECT_LE(e.value, 2);
                }
            }
        }
    }
}

TEST(Roots, OneBarChordsGiveALongRootOrARootAndAnAnswer) {
    const Song song = fourBarSong();
    bool sawSingle = false;
    bool sawPair = false;
    for (uint32_t word = 1; word <= 40; ++word) {
        const Track track = bassOf(song, bassStyleRoots, word);
        std::map<int, std::vector<NoteEvent>> byChord;
        // Integer division finds the chord because each chord is one bar long: a start of 156
        // lands in chord 1, at offset 60.
        for (const NoteEvent& e : track.events) byChord[e.start / 96].push_back(e);
        ASSERT_EQ(byChord.size(), 4u);
        for (const auto& [chord, events] : byChord) {
            // Relies on the generator writing a chord's root before its answer, since the map
            // keeps the events in track order.
            const NoteEvent& root = events[0];
            EXPECT_EQ(root.start, 96 * chord);
            EXPECT_EQ(root.value, anchorRoot);
            EXPECT_EQ(root.velocity, 105);
            EXPECT_EQ(root.threshold, 0.0f);
            if (events.size() == 1) {
                sawSingle = true;
                EXPECT_EQ(root.length, 92);
            } else {
                sawPair = true;
                ASSERT_EQ(events.size(), 2u);
                // The shortened root ends at 44 and the answer runs from 60 to 92, so both forms
                // fall silent 4 ticks before the next chord.
                EXPECT_EQ(root.length, 44);
                EXPECT_EQ(events[1].start, 96 * chord + 60);
                EXPECT_EQ(events[1].length, 32);
                EXPECT_EQ(events[1].velocity, 95);
                EXPECT_TRUE(events[1].value == anchorRoot || events[1].value == anchorFifth);
                EXPECT_GE(events[1].threshold, 0.05f);
            }
        }
    }
    // Without these two checks, a generator that took only one branch would pass.
    EXPECT_TRUE(sawSingle);
    EXPECT_TRUE(sawPair);
}

// 48-tick chords double the four-entry template to eight, and each root is 48 - 4 = 44 ticks long,
// with the same closing gap as over a full bar.
TEST(Roots, HalfBarChordsAlwaysGiveSingleRoots) {
    const Song song = harmonySong({0, 3, 4, 5}, 48);
    for (uint32_t word = 1; word <= 20; ++word) {
        const Track track = bassOf(song, bassStyleRoots, word);
        ASSERT_EQ(track.events.size(), 8u);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(track.events[i].start, static_cast<int>(48 * i));
            EXPECT_EQ(track.events[i].length, 44);
        }
    }
}

TEST(Octaves, EighthsAlternateBetweenRootAndOctaveUp) {
    const Song song = fourBarSong();
    const Track track = bassOf(song, bassStyleOctaves, 5);
    ASSERT_EQ(track.events.size(), 32u);
    for (size_t i = 0; i < 32; ++i) {
        const NoteEvent& e = track.events[i];
        EXPECT_EQ(e.start, static_cast<int>(12 * i));
        EXPECT_EQ(e.length, 9);
        EXPECT_EQ(e.octave, static_cast<int>(i % 2));
        EXPECT_EQ(e.velocity, i % 2 == 0 ? 112 : 100);
        // Only the first eighth of each chord has threshold 0; the other seven are gated,
        // including the roots on the later beats.
        if (e.start % 96 == 0) {
            EXPECT_EQ(e.threshold, 0.0f);
        } else {
            EXPECT_GE(e.threshold, 0.05f);
        }
    }
}

// A note lasts until the next hit less 2 ticks. For hits on steps 0, 7 and 10 that gives 7 * 6 - 2
// = 40, 3 * 6 - 2 = 16 and, up to the bar's end at step 16, 6 * 6 - 2 = 34.
TEST(Slides808, EachLaneGivesItsNoteLengths) {
    // Hit steps of each slide lane and the lengths they get: to the next hit or the bar's end.
    const std::map<std::vector<int>, std::vector<int>> lanes = {
        {{0, 7, 10}, {40, 16, 34}},   // "x......x..x....."
        {{0, 10, 13}, {58, 16, 16}},  // "x.........x..x.."
        {{0, 3, 10}, {16, 40, 34}},   // "x..x......x....."
        {{0, 6, 8}, {34, 10, 46}},    // "x.....x.x......."
    };
    std::set<std::vector<int>> seen;
    const Song song = fourBarSong();
    for (uint32_t word = 1; word <= 40; ++word) {
        const Track track = bassOf(song, bassStyle808Slides, word);
        ASSERT_EQ(track.events.size(), 12u);
        std::vector<int> steps;
        std::vector<int> lengths;
        // Three hits make up a bar, so the first three events give the lane and its lengths; the
        // loop over all twelve checks velocity, flags and gates.
        for (size_t i = 0; i < 3; ++i) {
            steps.push_back((track.events[i].start % 96) / 6);
            lengths.push_back(track.events[i].length);
        }
        // Must stop the test on an unknown lane, because lanes.at below throws for a missing key.
        ASSERT_TRUE(lanes.count(steps));
        EXPECT_EQ(lengths, lanes.at(steps));
        seen.insert(steps);
        for (const NoteEvent& e : track.events) {
            EXPECT_EQ(e.velocity, 115);
            const bool slide = e.flags == flagSlide;
            EXPECT_TRUE(e.flags == 0 || slide);
            // Ties the two fields together in both directions: a root never slides, and a note on
            // another anchor must.
            EXPECT_EQ(e.value == anchorRoot, !slide) << "slides go to the octave or the fifth";
            if (e.start % 96 == 0) {
                EXPECT_EQ(e.threshold, 0.0f);
            } else {
                EXPECT_GE(e.threshold, 0.05f);
            }
        }
    }
    // The forty words have to reach all four lanes, or some rows of the table would go unchecked.
    EXPECT_EQ(seen.size(), 4u);
}

TEST(Acid, EveryBarStartsWithAnUngatedNoteAndFlagsMatchTheNote) {
    const Song song = fourBarSong();
    for (uint32_t word = 1; word <= 40; ++word) {
        const Track track = bassOf(song, bassStyleAcid, word);
        std::set<int> barStarts;
        for (const NoteEvent& e : track.events) {
            ASSERT_EQ(e.start % 6, 0);
            if (e.start % 96 == 0) {
                barStarts.insert(e.start);
                EXPECT_EQ(e.threshold, 0.0f);
            } else {
                EXPECT_GE(e.threshold, 0.05f);
            }
            EXPECT_EQ(e.octave, -1);
            // Masks are used instead of equality because one note may carry slide and accent
            // together.
            const bool slide = e.flags & flagSlide;
            const bool accent = e.flags & flagAccent;
            // At 7 ticks a slide reaches past the 6-tick grid into the next sixteenth, while a
            // plain note stops 2 ticks short of it.
            EXPECT_EQ(e.length, slide ? 7 : 4);
            EXPECT_EQ(e.velocity, accent ? 125 : 88);
            // Acid values count scale steps from the key, not from the chord, so the chord's
            // degree is taken off first. Over degree 3, values from 1 to 10 are accepted.
            const int offset = e.value - song.chords[e.start / 96].degree;
            EXPECT_GE(offset, -2);
            EXPECT_LE(offset, 7);
        }
        EXPECT_EQ(barStarts, (std::set<int>{0, 96, 192, 288}));
        // Four bars hold 64 sixteenths, so staying below that proves the line has at least one
        // rest.
        EXPECT_LT(track.events.size(), 64u);
    }
}

TEST(Funk, NotesFollowOneOfTheTwoLanesWithAFixedDownbeat) {
    const std::set<int> lane0 = {0, 3, 6, 8, 14};
    const std::set<int> lane1 = {0, 6, 9, 11, 14};
    const Song song = fourBarSong();
    std::set<int> lanesSeen;
    for (uint32_t word = 1; word <= 40; ++word) {
        const Track track = bassOf(song, bassStyleFunk, word);
        // Both lanes have five hits, so four bars give 20 events whichever one is drawn.
        ASSERT_EQ(track.events.size(), 20u);
        // Collects steps from all four bars, so a track that changed lane between bars would give
        // a union equal to neither lane.
        std::set<int> steps;
        for (const NoteEvent& e : track.events) {
            const int c = (e.start % 96) / 6;
            steps.insert(c);
            EXPECT_GE(e.length, 3);
            EXPECT_LE(e.length, 8);
            if (c == 0) {
                EXPECT_EQ(e.value, anchorRoot);
                EXPECT_EQ(e.velocity, 112);
                EXPECT_EQ(e.threshold, 0.0f);
            } else {
                EXPECT_GE(e.velocity, 85);
                EXPECT_LE(e.velocity, 105);
                EXPECT_GE(e.threshold, 0.05f);
            }
        }
        ASSERT_TRUE(steps == lane0 || steps == lane1);
        lanesSeen.insert(steps == lane0 ? 0 : 1);
    }
    EXPECT_EQ(lanesSeen.size(), 2u);
}

TEST(Pulse, SteadyRootsEverySixteenthOrEighth) {
    const Song song = fourBarSong();
    std::set<int> stepsSeen;
    for (uint32_t word = 1; word <= 30; ++word) {
        const Track track = bassOf(song, bassStylePulse, word);
        // The first note sits at 0, so the start of the second one is the drawn step: 6 gives 64
        // notes in the loop, 12 gives 32.
        const int step = track.events[1].start;
        stepsSeen.insert(step);
        ASSERT_EQ(track.events.size(), static_cast<size_t>(384 / step));
        for (const NoteEvent& e : track.events) {
            EXPECT_EQ(e.start % step, 0);
            EXPECT_EQ(e.length, step - 2);
            EXPECT_EQ(e.value, anchorRoot);
            // The accent follows the 24-tick beat and not the note index, so it falls on every
            // fourth note at step 6 and every second one at step 12.
            EXPECT_EQ(e.velocity, e.start % 24 == 0 ? 112 : 92);
        }
    }
    EXPECT_EQ(stepsSeen, (std::set<int>{6, 12}));
}

TEST(EmptyProgression, NoEventsButTheLaneAndStepDrawsStillHappen) {
    Song song;
    song.chordCount = 0;
    song.progressionTicks = 0;
    // Styles with a first draw before their loop take it; the others take none.
    const int draws[7] = {0, 0, 1, 0, 1, 1, 0};
    for (int32_t style = 0; style < 7; ++style) {
        // The untouched copy is the starting point for counting draws after the call.
        const Stream before = makeStream(77);
        Stream stream = before;
        Track track;
        generateBass(song, track, stream, style);
        EXPECT_TRUE(track.events.empty()) << style;
        // Comparing states pins the number of draws, which matters because anything drawn later
        // from the same stream would shift if a style took one more or one less.
        EXPECT_EQ(stream.state, advanced(before, draws[style]).state) << style;
    }
}

}  // namespace
}  // namespace mpc
