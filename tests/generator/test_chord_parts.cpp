// Chords-track styles: the pad's one event per chord, the rhythm lanes with their fixed
// lengths, the chop accents and soft gates, the strum delay, and "Off".
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "generator/chord_parts.h"
#include "part_fixtures.h"

namespace mpc {
namespace {

using testing_parts::fourBarSong;
using testing_parts::harmonySong;

// Runs generateChordPart on the fixture songs and checks the rhythm, lengths, velocities and
// thresholds of each chords-track style. Tests repeat over several stream words, reducing tracks
// to the steps they use so that a drawn lane can be recognised, and collect what they saw to show
// that the choices vary. The base octave is preset to 7 and must come back unchanged, since these
// styles leave it to the caller. The optional pointer hands back the stream after the call, so a
// test can tell whether anything was drawn.
Track chordsOf(const Song& song, int32_t style, uint32_t word, Stream* after = nullptr) {
    Track track;
    track.baseOctave = 7;
    Stream stream = makeStream(word);
    generateChordPart(song, track, stream, style);
    if (after) *after = stream;
    return track;
}

// Merges all bars into one set of steps, so a stray hit in a single bar still shows. It cannot
// tell that each bar is complete, which is why callers also check the event count.
std::set<int> stepsOf(const Track& track) {
    std::set<int> steps;
    for (const NoteEvent& e : track.events) steps.insert((e.start % 96) / 6);
    return steps;
}

TEST(ChordStyles, EveryStyleSetsNameAndLoopAndKeepsTheOctave) {
    const char* names[] = {"Pad", "Stabs", "Offbeat", "Chops", "Strum", "Off"};
    const Song song = fourBarSong();
    for (int32_t style = 0; style < 6; ++style) {
        const Track track = chordsOf(song, style, 3);
        EXPECT_EQ(track.styleIndex, style);
        EXPECT_EQ(track.styleName, names[style]);
        EXPECT_EQ(track.loopTicks, 384);
        EXPECT_EQ(track.baseOctave, 7);
        EXPECT_EQ(track.active, style != chordStyleOff);
        EXPECT_EQ(track.events.empty(), style == chordStyleOff);
        for (const NoteEvent& e : track.events) {
            EXPECT_EQ(e.kind, eventWholeChord);
            EXPECT_EQ(e.value, 0);
            EXPECT_EQ(e.octave, 0);
            EXPECT_EQ(e.flags, 0);
            EXPECT_LT(e.start, 384);
            // Holds only for events that lie on a bar start; Offbeat has none there, so this check
            // never applies to it.
            if (e.start % 96 == 0) {
                EXPECT_EQ(e.threshold, 0.0f);
            }
        }
    }
}

TEST(Pad, OneHeldEventPerChordWithoutDraws) {
    struct Case {
        int32_t chordLength;
        size_t events;
        int32_t length;
    };
    // Each length is the chord length less 3 ticks, such as 96 - 3 = 93. The 48-tick case has
    // eight events because the four-entry template is doubled.
    const Case cases[] = {{96, 4, 93}, {48, 8, 45}, {192, 4, 189}};
    for (const Case& c : cases) {
        const Song song = harmonySong({0, 3, 4, 5}, c.chordLength);
        Stream after;
        const Track track = chordsOf(song, chordStylePad, 11, &after);
        EXPECT_EQ(after.state, makeStream(11).state) << "the pad draws nothing";
        ASSERT_EQ(track.events.size(), c.events);
        for (size_t i = 0; i < c.events; ++i) {
            EXPECT_EQ(track.events[i].start, song.chords[i].start);
            EXPECT_EQ(track.events[i].length, c.length);
            EXPECT_EQ(track.events[i].velocity, 90);
            EXPECT_EQ(track.events[i].threshold, 0.0f);
        }
    }
}

TEST(Chops, EverySixteenthWithRepeatingAccents) {
    // The accents repeat every eight sixteenths, half a bar: strongest on step 0, then on step 4,
    // with every odd step at the plain 90.
    const int accents[8] = {114, 90, 102, 90, 108, 90, 102, 90};
    const Song song = fourBarSong();
    bool sawSoft = false;
    for (uint32_t word = 1; word <= 20; ++word) {
        const Track track = chordsOf(song, chordStyleChops, word);
        ASSERT_EQ(track.events.size(), 64u);
        for (size_t n = 0; n < 64; ++n) {
            const NoteEvent& e = track.events[n];
            EXPECT_EQ(e.start, static_cast<int>(6 * n));
            EXPECT_EQ(e.length, 3);
            EXPECT_EQ(e.velocity, accents[n % 8]);
            // A threshold of 0.55 or more marks a soft gate. Even steps must stay below it, while
            // odd ones may fall on either side.
            if (e.threshold >= 0.55f) {
                sawSoft = true;
                EXPECT_EQ(n % 2, 1u) << "only odd steps can drop to a soft gate";
            }
        }
    }
    EXPECT_TRUE(sawSoft);
}

TEST(Stabs, OneOfSixLanesWithOneFixedLength) {
    const std::vector<std::set<int>> lanes = {{0, 3, 6, 10, 12}, {0, 3, 6, 8, 11, 14}, {0, 6, 10},
                                              {0, 3, 9, 12},     {0, 2, 5, 7, 10, 12}, {0, 12}};
    std::set<size_t> lanesSeen;
    std::set<int> lengthsSeen;
    const Song song = fourBarSong();
    for (uint32_t word = 1; word <= 80; ++word) {
        const Track track = chordsOf(song, chordStyleStabs, word);
        const std::set<int> steps = stepsOf(track);
        // One past the last lane means no match, which the assertion below turns into a failure
        // before the value is used as an index.
        size_t lane = lanes.size();
        for (size_t i = 0; i < lanes.size(); ++i) {
            if (lanes[i] == steps) lane = i;
        }
        ASSERT_LT(lane, lanes.size());
        lanesSeen.insert(lane);
        // Together with the step set this shows that each bar plays the full lane: {0, 12} must
        // give 4 * 2 = 8 events.
        EXPECT_EQ(track.events.size(), 4 * lanes[lane].size());
        // The length is drawn once for the whole track, so the first event sets what all the
        // others must have.
        const int length = track.events[0].length;
        lengthsSeen.insert(length);
        for (const NoteEvent& e : track.events) {
            EXPECT_EQ(e.length, length);
            const int k = (e.start % 96) / 6;
            // Steps 0, 4, 8 and 12 are the beats and get 105; hits between them get 92.
            EXPECT_EQ(e.velocity, k % 4 == 0 ? 105 : 92);
            if (k != 0) {
                EXPECT_GE(e.threshold, 0.05f);
            }
            // Stabs never reach the soft range that begins at 0.55 in Chops.
            EXPECT_LT(e.threshold, 0.45f);
        }
    }
    // Eighty words must bring up every lane and every length from 4 to 10, so a narrowed draw
    // range fails here.
    EXPECT_EQ(lanesSeen.size(), 6u);
    EXPECT_EQ(lengthsSeen, (std::set<int>{4, 5, 6, 7, 8, 9, 10}));
}

TEST(Offbeat, TheEighthOffbeatsWithGates) {
    const Song song = fourBarSong();
    for (uint32_t word = 1; word <= 20; ++word) {
        const Track track = chordsOf(song, chordStyleOffbeat, word);
        EXPECT_EQ(stepsOf(track), (std::set<int>{2, 6, 10, 14}));
        ASSERT_EQ(track.events.size(), 16u);
        for (const NoteEvent& e : track.events) {
            EXPECT_GE(e.length, 4);
            EXPECT_LE(e.length, 10);
            // None of the four steps is on a beat, hence the lower velocity throughout.
            EXPECT_EQ(e.velocity, 92);
            // With no hit on step 0, no event is exempt from the gate.
            EXPECT_GE(e.threshold, 0.05f);
        }
    }
}

TEST(Strum, TwoLongChordsPerBarWithAStrumDelay) {
    const Song song = fourBarSong();
    for (uint32_t word = 1; word <= 20; ++word) {
        const Track track = chordsOf(song, chordStyleStrum, word);
        EXPECT_EQ(stepsOf(track), (std::set<int>{0, 8}));
        ASSERT_EQ(track.events.size(), 8u);
        for (const NoteEvent& e : track.events) {
            // The chords start 48 ticks apart, so a length of 40 leaves 8 ticks of silence before
            // the next one.
            EXPECT_EQ(e.length, 40);
            EXPECT_EQ(e.velocity, 105);
        }
        // The delay belongs to the track and not to its events, and is drawn from a range that
        // includes 12 but excludes 35.
        EXPECT_GE(track.strumMs, 12.0f);
        EXPECT_LT(track.strumMs, 35.0f);
    }
}

}  // namespace
}  // namespace mpc
