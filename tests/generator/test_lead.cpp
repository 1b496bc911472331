// Lead lines: every style's event shapes, the Euclidean masks, the arpeggio gating and masking,
// the melody's phrase rules, the delay plucks, and short progressions.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "generator/lead.h"
#include "part_fixtures.h"

namespace mpc {
namespace {

using testing_parts::fourBarSong;
using testing_parts::harmonySong;

// Runs the lead generator over many seed words and checks the note events it writes. This helper
// builds a stream from the word, lets the generator fill a track and returns it, so a test varies
// only the song, style, word or profile. The tests then check rules that hold for single events,
// and some gather the values seen in sets to prove that the different random outcomes occurred.
// Times are in ticks, 6 to a sixteenth and 96 to a bar, so four bars make 384.
Track leadOf(const Song& song, int32_t style, uint32_t word,
             const GenreProfile& profile = genreProfile(genreHyperpop)) {
    Track track;
    // The octave 9 and loop length 1 differ from what the tests expect, 5 and for four bars 384,
    // so a generator that failed to set them would be noticed.
    track.baseOctave = 9;
    track.loopTicks = 1;
    Stream stream = makeStream(word);
    generateLead(song, track, stream, profile, style);
    return track;
}

TEST(EuclidMask, PulsesAreSpreadEvenlyAndRotated) {
    struct Case {
        int pulses;
        int rotation;
        uint16_t mask;
    };
    const Case cases[] = {
        {4, 0, 0x1111},                   // steps 0 4 8 12
        {4, 2, 0x4444},                   // steps 2 6 10 14
        {5, 0, 0x2491},                   // steps 0 4 7 10 13
        {5, 3, 0x2489},                   // steps 3 7 10 13 0
        {16, 1, 0xFFFF}, {9, 0, 0xAB55},  // steps 0 2 4 6 8 9 11 13 15
    };
    for (const Case& c : cases) {
        // Bit i of the mask stands for step i. Five pulses start at 0, 4, 7, 10 and 13; rotating
        // by 3 moves them to 3, 7, 10, 13 and 16, which wraps to 0 and gives 0x2489.
        EXPECT_EQ(euclidMask(c.pulses, c.rotation), c.mask) << c.pulses << "," << c.rotation;
    }
}

TEST(LeadStyles, EveryStyleSetsNameLoopAndOctaveAndWritesItsEventKind) {
    struct Case {
        int32_t style;
        const char* name;
        bool active;
        uint8_t kind;
    };
    const Case cases[] = {{0, "Arp", true, eventChordTone},
                          {1, "Melody", true, eventScaleStep},
                          {2, "Chip Arp", true, eventChordTone},
                          {3, "Delay Plucks", true, eventChordTone},
                          {4, "Off", false, eventChordTone}};
    const Song song = fourBarSong();
    for (const Case& c : cases) {
        for (uint32_t word = 1; word <= 20; ++word) {
            const Track track = leadOf(song, c.style, word);
            EXPECT_EQ(track.styleIndex, c.style);
            EXPECT_EQ(track.styleName, c.name);
            EXPECT_EQ(track.loopTicks, 384);
            EXPECT_EQ(track.baseOctave, 5);
            EXPECT_EQ(track.active, c.active);
            // The track is empty exactly when the style is inactive, so an active style that
            // writes nothing fails too.
            EXPECT_EQ(track.events.empty(), !c.active) << c.name;
            for (const NoteEvent& e : track.events) {
                EXPECT_EQ(e.kind, c.kind) << c.name;
                EXPECT_GE(e.start, 0);
                EXPECT_LT(e.start, 384);
                EXPECT_GE(e.length, 1);
                // The octave lives on the track as baseOctave, and events add no shift of their
                // own.
                EXPECT_EQ(e.octave, 0);
            }
        }
    }
}

TEST(ChipArp, StepsOfThreeOrFourTicksWithShortNotesOverEightTones) {
    const Song song = fourBarSong();
    std::set<int> stepsSeen;
    for (uint32_t word = 1; word <= 40; ++word) {
        const Track track = leadOf(song, leadStyleChipArp, word);
        // The step is read from the second event, so there must be at least two before indexing.
        ASSERT_GE(track.events.size(), 2u);
        const int step = track.events[1].start;
        stepsSeen.insert(step);
        ASSERT_TRUE(step == 3 || step == 4);
        // A step of 3 ticks fills 384 ticks with 128 events, a step of 4 with 96.
        ASSERT_EQ(track.events.size(), static_cast<size_t>(384 / step));
        for (size_t i = 0; i < track.events.size(); ++i) {
            const NoteEvent& e = track.events[i];
            EXPECT_EQ(e.start, static_cast<int>(i) * step);
            EXPECT_EQ(e.length, step == 3 ? 2 : 3);  // trunc(0.55 * step) + 1
            // The tone index counts from 0 to 7 and starts over, so event 9 plays tone 1.
            EXPECT_EQ(e.value, static_cast<int>(i % 8));
            // A beat is 24 ticks, which is every eighth event at step 3 and every sixth at step 4.
            const bool beat = e.start % 24 == 0;
            if (beat) {
                EXPECT_EQ(e.velocity, 112);
            } else {
                EXPECT_GE(e.velocity, 78);
                EXPECT_LE(e.velocity, 100);
            }
            EXPECT_EQ(e.flags, beat ? flagAccent : 0);
            // Bar starts have threshold 0 and so no gate, while events elsewhere in the bar have a
            // positive one.
            if (e.start % 96 == 0) {
                EXPECT_EQ(e.threshold, 0.0f);
            } else {
                EXPECT_GE(e.threshold, 0.05f);  // never masked: plain gates only
                EXPECT_LT(e.threshold, 0.45f);
            }
        }
        EXPECT_EQ(track.strumMs, 0.0f);
    }
    // Both steps must turn up over the 40 words, otherwise one branch of the checks above would
    // never have run.
    EXPECT_EQ(stepsSeen.size(), 2u);
}

TEST(Arp, RateCountAndMaskingFollowTheGridAndBarLines) {
    const Song song = fourBarSong();
    std::set<int> stepsSeen;
    bool sawSoftGate = false;
    for (uint32_t word = 1; word <= 200; ++word) {
        const Track track = leadOf(song, leadStyleArp, word);
        const int step = track.events[1].start;
        stepsSeen.insert(step);
        ASSERT_EQ(track.events.size(), static_cast<size_t>(384 / step));
        int maxValue = 0;
        for (const NoteEvent& e : track.events) {
            maxValue = std::max(maxValue, static_cast<int>(e.value));
            EXPECT_GE(e.value, 0);
            EXPECT_EQ(e.start % step, 0);
            // This comes before the bar line check because a masked event may also fall on a bar
            // line. At step 4 the events lie at 0, 4, 8 and 12, and of these only 0 and 12 are on
            // the sixteenth grid and may be softened.
            if (e.threshold >= 0.55f) {
                sawSoftGate = true;
                EXPECT_EQ(e.start % 6, 0) << "masking only softens events on the sixteenth grid";
            } else if (e.start % 96 == 0) {
                EXPECT_EQ(e.threshold, 0.0f);
            } else {
                EXPECT_GE(e.threshold, 0.05f);
            }
            EXPECT_GE(e.length, 1);
            // The limit never exceeds the step, so a note ends by the time the next one starts: at
            // step 12, 0.9 * 12 is 10.8, cut to 10, plus 1 makes 11; at step 3 it is 2 + 1 = 3.
            EXPECT_LE(e.length, static_cast<int>(0.9f * static_cast<float>(step)) + 1);
        }
        EXPECT_LE(maxValue, 11) << "tones are indices below the drawn count of 4, 8 or 12";
    }
    EXPECT_EQ(stepsSeen, (std::set<int>{3, 4, 6, 12}));
    EXPECT_TRUE(sawSoftGate);
}

TEST(Arp, ZeroRateWeightsGiveSixteenthSteps) {
    // The profile is copied because the lookup returns a reference to the shared constant table,
    // and the zeroed weights must stay within this test.
    GenreProfile profile = genreProfile(genreHyperpop);
    for (float& w : profile.arpRateWeights) w = 0.0f;
    const Song song = fourBarSong();
    for (uint32_t word = 1; word <= 10; ++word) {
        const Track track = leadOf(song, leadStyleArp, word, profile);
        // With no weight to pick from, the arpeggio falls back to 6 ticks, and 384 / 6 gives 64
        // events.
        ASSERT_EQ(track.events.size(), 64u);
        EXPECT_EQ(track.events[1].start, 6);
    }
}

TEST(Melody, PhrasesStartOnTheBarWithStrongStepsAndStayInRange) {
    const Song song = fourBarSong();
    for (uint32_t word = 1; word <= 100; ++word) {
        const Track track = leadOf(song, leadStyleMelody, word);
        int perBar[4] = {};
        for (const NoteEvent& e : track.events) {
            // k is the sixteenth within the bar: a start of 114 is 18 ticks into the second bar,
            // so k is 3.
            const int k = (e.start % 96) / 6;
            ASSERT_EQ(e.start % 6, 0);
            ++perBar[e.start / 96];
            EXPECT_GE(e.value, -2);
            EXPECT_LE(e.value, 10);
            EXPECT_GE(e.length, 4);
            // At k = 12 there are 96 - 72 = 24 ticks left, which is the longest note allowed
            // there.
            EXPECT_LE(e.length, 96 - 6 * k) << "a note ends within its bar";
            EXPECT_EQ(e.velocity, k % 4 == 0 ? 110 : 92);
            EXPECT_EQ(e.flags, 0);
            if (k == 0) {
                EXPECT_EQ(e.threshold, 0.0f);
            } else {
                EXPECT_GE(e.threshold, 0.05f);
                EXPECT_LT(e.threshold, 0.45f);
            }
        }
        for (int bar = 0; bar < 4; ++bar) {
            EXPECT_GE(perBar[bar], 4);
            EXPECT_LE(perBar[bar], 8);
        }
    }
}

TEST(Melody, StrongStepsLandOnATargetOfTheChordDegree) {
    // On steps 0, 4, 8 and 12 the melody moves to d - 7, d, d + 7, d - 5, d + 2, d + 9, d - 3,
    // d + 4 or d + 11, that is a chord tone of the degree d (then clamped to -2..10).
    const Song song = fourBarSong();
    for (uint32_t word = 1; word <= 100; ++word) {
        const Track track = leadOf(song, leadStyleMelody, word);
        for (const NoteEvent& e : track.events) {
            if ((e.start / 6) % 4 != 0) continue;
            // Using the bar number as the chord index needs a song with one chord per bar.
            const int d = song.chords[e.start / 96].degree;
            // The remainder in C++ keeps the sign of a negative difference, so 7 is added and the
            // remainder taken again. Value -2 over degree 3 gives -5, then 2, which passes as a
            // chord tone.
            const int relative = ((e.value - d) % 7 + 7) % 7;
            // Clamping can push a target off its chord tone, so the two end values pass with any
            // degree.
            const bool clamped = e.value == -2 || e.value == 10;
            EXPECT_TRUE(relative == 0 || relative == 2 || relative == 4 || clamped)
                << "value " << int(e.value) << " degree " << d;
        }
    }
}

TEST(ShortProgressions, UnderOneBarOnlyTheArpeggiosWrite) {
    const Song song = harmonySong({0}, 48);  // doubled: two half-bar chords, 96 ticks
    Song shortSong = song;
    // The fixture doubles its progression, so the copy is cut back by hand to one chord of 48
    // ticks; both fields must change together to describe the same length.
    shortSong.chordCount = 1;
    shortSong.progressionTicks = 48;
    for (uint32_t word = 1; word <= 10; ++word) {
        // A length of 48 ticks holds no whole 96-tick bar, and these two styles then leave the
        // track empty.
        EXPECT_TRUE(leadOf(shortSong, leadStyleMelody, word).events.empty());
        EXPECT_TRUE(leadOf(shortSong, leadStyleDelayPlucks, word).events.empty());
        for (int32_t style : {leadStyleArp, leadStyleChipArp}) {
            const Track track = leadOf(shortSong, style, word);
            // This must stop the test on an empty track, since calling back() on an empty vector
            // is undefined.
            ASSERT_FALSE(track.events.empty());
            EXPECT_LT(track.events.back().start, 48);
            EXPECT_EQ(track.loopTicks, 48);
        }
    }
}

TEST(DelayPlucks, TwoToFourNotesPerBarOnThePluckPositions) {
    const std::set<int> positions = {0, 3, 6, 10, 12, 14, 7, 11};
    const Song song = harmonySong({0, 3, 4, 5}, 192);  // eight bars
    for (uint32_t word = 1; word <= 60; ++word) {
        const Track track = leadOf(song, leadStyleDelayPlucks, word);
        // Events come bar by bar, the first of each bar without a gate.
        int bar = -1;
        int inBar = 0;
        for (const NoteEvent& e : track.events) {
            const int b = e.start / 96;
            // A change of bar closes the count of the previous one. Starting at -1 lets the first
            // event open bar 0 with no earlier count to check.
            if (b != bar) {
                if (bar >= 0) {
                    EXPECT_GE(inBar, 2);
                    EXPECT_LE(inBar, 4);
                }
                // Requiring the next bar number rejects both a skipped bar and a step backwards.
                EXPECT_EQ(b, bar + 1) << "every bar gets notes, in order";
                bar = b;
                inBar = 0;
                EXPECT_EQ(e.threshold, 0.0f);
            } else {
                EXPECT_GE(e.threshold, 0.05f);
            }
            ++inBar;
            EXPECT_TRUE(positions.count((e.start % 96) / 6));
            EXPECT_EQ(e.start % 6, 0);
            EXPECT_GE(e.length, 3);
            EXPECT_LE(e.length, 6);
            EXPECT_GE(e.value, 0);
            EXPECT_LE(e.value, 6);
            EXPECT_GE(e.velocity, 90);
            EXPECT_LE(e.velocity, 118);
        }
        // Four chords of 192 ticks make 768 ticks, or eight bars, so the last index is 7.
        EXPECT_EQ(bar, 7);
    }
}

}  // namespace
}  // namespace mpc
