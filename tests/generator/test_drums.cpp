// Drum patterns: the lanes of every genre, the always-sounding downbeats and backbeats, fills,
// hat rolls, Botanica's lane-less kit, the fifteen-step perc lane, and genres out of range.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "generator/drums.h"
#include "generator/genre_profiles.h"
#include "generator/stream.h"

namespace mpc {
namespace {

// Runs generateDrums for chosen genres and checks the hits against the lanes they come from. Some
// tests read the lanes through drumPatternSet and others spell out one genre's lane, then map each
// hit back to its step with (start % 96) / 6. Events carry no mark of their origin, so backbeats,
// fills, soft hits and rolls are recognised by velocity, length and position; changing those
// values in the generator means changing the filters here too. Each test repeats over several
// stream words because gates, fills and rolls are drawn.
Track drumsOf(int32_t genre, uint32_t word) {
    Track track;
    Stream stream = makeStream(word);
    generateDrums(track, stream, genre);
    return track;
}

// Returns copies in track order, so the result stays valid when the track passed in is a
// temporary.
std::vector<NoteEvent> hitsOf(const Track& track, int voice) {
    std::vector<NoteEvent> hits;
    for (const NoteEvent& e : track.events) {
        if (e.value == voice) hits.push_back(e);
    }
    return hits;
}

bool laneHas(const char* lane, int step, char c) {
    const size_t n = std::strlen(lane);
    // A lane repeats when the step runs past its end. The length test comes first because an empty
    // lane would otherwise mean a modulo by zero; it simply has no hits.
    return n > 0 && lane[static_cast<size_t>(step) % n] == c;
}

TEST(DrumTrack, EveryGenreWritesFourBarsOfDrumHits) {
    for (int32_t genre = 0; genre <= 11; ++genre) {
        for (uint32_t word = 1; word <= 10; ++word) {
            const Track track = drumsOf(genre, word);
            EXPECT_EQ(track.loopTicks, 384);
            EXPECT_EQ(track.styleIndex, genre);
            EXPECT_EQ(track.styleName, "Kit");
            ASSERT_FALSE(track.events.empty());
            for (const NoteEvent& e : track.events) {
                EXPECT_EQ(e.kind, eventDrumHit);
                EXPECT_GE(e.value, 0);
                EXPECT_LE(e.value, 6);
                EXPECT_GE(e.start, 0);
                EXPECT_LT(e.start, 384);
                EXPECT_EQ(e.octave, 0);
                EXPECT_EQ(e.flags, 0);
                // A hit is either certain, at exactly 0, or gated from 0.05 up to but not
                // including 0.95; nothing may lie between 0 and 0.05.
                EXPECT_TRUE(e.threshold == 0.0f || (e.threshold >= 0.05f && e.threshold < 0.95f));
            }
        }
    }
}

TEST(DrumTrack, DownbeatKicksAndBackbeatsAlwaysSound) {
    for (int32_t genre = 0; genre <= 11; ++genre) {
        const DrumPatternSet& set = drumPatternSet(genre);
        for (uint32_t word = 1; word <= 10; ++word) {
            const Track track = drumsOf(genre, word);
            int backbeats = 0;
            for (const NoteEvent& e : track.events) {
                const int step = (e.start % 96) / 6;
                // Genres whose kick lane does not open with a hit are left out, so a kick they
                // might get on the bar start is not held to this rule.
                if (e.value == drumKick && e.start % 96 == 0 && laneHas(set.kickLane, 0, 'x')) {
                    EXPECT_EQ(e.threshold, 0.0f) << "genre " << genre;
                }
                // Velocity 115 on the sixteenth grid is what singles out a backbeat here,
                // whichever voice the genre gives it.
                if (e.velocity == 115 && e.start % 6 == 0) {
                    ++backbeats;
                    EXPECT_EQ(e.value, set.backbeatVoice);
                    EXPECT_EQ(e.threshold, 0.0f);
                    EXPECT_TRUE(laneHas(set.snareLane, step, 'x'));
                }
            }
            int laneHits = 0;
            for (int j = 0; j < 16; ++j) laneHits += laneHas(set.snareLane, j, 'x') ? 1 : 0;
            // Counts as well as checks, so a missing backbeat fails too: a lane with two hits must
            // give 4 * 2 = 8 over the loop.
            EXPECT_EQ(backbeats, 4 * laneHits) << "genre " << genre;
        }
    }
}

TEST(DrumTrack, FillHitsUseTheSnareInFillGenresAndTheBackbeatVoiceElsewhere) {
    // Maps each genre to the voice number its fills must use: 1 is the snare and 6 the rim.
    const std::map<int32_t, int> fillVoice = {{0, 1}, {1, 1}, {2, 6}, {3, 1}, {4, 1},  {5, 1},
                                              {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 6}};
    // Genres 4, 5, 6 use the clap on the backbeat but fill on the snare; 2 and 11 fill on rim.
    for (const auto& [genre, voice] : fillVoice) {
        int fills = 0;
        for (uint32_t word = 1; word <= 40; ++word) {
            const Track track = drumsOf(genre, word);
            for (const NoteEvent& e : track.events) {
                const int j = (e.start % 96) / 6;
                // Fills are found by place and velocity: the last bar, from step 12 on, rising
                // from 80 + 2 * 12 = 104 to 110 on step 15. Perc and closed hats are excluded
                // because a perc hit can have one of these velocities by chance.
                if (e.start >= 288 && j >= 12 && e.start % 6 == 0 && e.velocity == 80 + 2 * j &&
                    e.value != drumPerc && e.value != drumClosedHat) {
                    ++fills;
                    EXPECT_EQ(e.value, voice) << "genre " << genre;
                    EXPECT_GE(e.threshold, 0.05f);
                }
            }
        }
        // Guards against a filter that matches nothing, which would let the voice check above pass
        // unused.
        EXPECT_GT(fills, 0) << "genre " << genre;
    }
}

TEST(DrumTrack, SoftHitsGetSoftGates) {
    for (int32_t genre : {1, 4, 11}) {
        for (uint32_t word = 1; word <= 20; ++word) {
            for (const NoteEvent& e : drumsOf(genre, word).events) {
                // Each soft hit has a velocity of its own: 60 for hats, 70 for perc and 100 for
                // kicks.
                const bool softHat = e.value == drumClosedHat && e.velocity == 60;
                const bool softPerc = e.value == drumPerc && e.velocity == 70;
                const bool softKick = e.value == drumKick && e.velocity == 100;
                if (softHat || softPerc || softKick) {
                    EXPECT_GE(e.threshold, 0.55f);
                }
            }
        }
    }
}

TEST(DrumTrack, BotanicaHasOnlyPercSoftHatsAndRimFills) {
    for (uint32_t word = 1; word <= 40; ++word) {
        const Track track = drumsOf(genreBotanica, word);
        int perc = 0;
        for (const NoteEvent& e : track.events) {
            const int j = (e.start % 96) / 6;
            ASSERT_EQ(e.start % 6, 0);
            if (e.value == drumPerc) {
                ++perc;
                // The lane has six hits, which is where the total of 24 over four bars comes from.
                EXPECT_TRUE(laneHas("x..x..x.x..x..x.", j, 'x'));
                EXPECT_GE(e.velocity, 80);
                EXPECT_LE(e.velocity, 110);
            } else if (e.value == drumClosedHat) {
                EXPECT_TRUE(j == 4 || j == 12);
                EXPECT_EQ(e.velocity, 50);
                EXPECT_EQ(e.length, 6);
            } else {
                EXPECT_EQ(e.value, drumRim) << "no kicks, snares or open hats";
                // The last beat of the loop starts at 288 + 72 = 360, so a rim hit can only belong
                // to the fill.
                EXPECT_GE(e.start, 288 + 72);
            }
        }
        EXPECT_EQ(perc, 24);
    }
}

TEST(DrumTrack, FifteenStepPercLaneRepeatsItsFirstCharacter) {
    // Future RnB perc "...o......x....": step 3 soft, step 10 a hit, step 15 reads step 0 (rest).
    for (uint32_t word = 1; word <= 20; ++word) {
        int soft = 0;
        int loud = 0;
        for (const NoteEvent& e : hitsOf(drumsOf(genreFutureRnb, word), drumPerc)) {
            const int j = (e.start % 96) / 6;
            if (j == 3) {
                ++soft;
                EXPECT_EQ(e.velocity, 70);
            } else {
                // A hit on step 15 would fail here, which is how the wrap to the resting first
                // character is checked.
                ASSERT_EQ(j, 10);
                ++loud;
                EXPECT_GE(e.velocity, 80);
            }
        }
        // One soft and one loud hit in each of the four bars; perc hits are always written, and
        // their gates show only in the threshold.
        EXPECT_EQ(soft, 4);
        EXPECT_EQ(loud, 4);
    }
}

TEST(DrumTrack, HatRollsAddShortHatsBetweenTheSixteenths) {
    int rolls = 0;
    for (uint32_t word = 1; word <= 60; ++word) {
        const Track track = drumsOf(genreDigicore, word);
        for (const NoteEvent& e : track.events) {
            // A length of 2 ticks is what identifies a roll hat; everything else is skipped.
            if (e.length != 2) continue;
            ++rolls;
            EXPECT_EQ(e.value, drumClosedHat);
            // Distance from the sixteenth the roll hangs on. A start of 100 has offset 4, so its
            // parent is at 96, step 0 of the second bar.
            const int offset = e.start % 6;
            EXPECT_TRUE(offset >= 2 && offset <= 4);
            EXPECT_EQ(e.velocity, offset == 4 ? 86 : 78);
            // Taking the offset off leads back to the parent step, which must be a hit in the hat
            // lane, so rolls never grow out of a rest.
            EXPECT_TRUE(laneHas("x.xxx.x.x.xxx.x.", ((e.start - offset) % 96) / 6, 'x'));
        }
    }
    EXPECT_GT(rolls, 0);
    // Genres without rolls, or with rollAmount 0, never get 2-tick hats.
    for (int32_t genre : {genreBotanica, genreNuDisco, genreSynthwave, genreSlushwave, genreNuwave}) {
        for (uint32_t word = 1; word <= 30; ++word) {
            for (const NoteEvent& e : drumsOf(genre, word).events) EXPECT_NE(e.length, 2);
        }
    }
}

TEST(DrumTrack, GenresAboveElevenPlayTheAnySet) {
    for (int32_t genre : {12, 99, -1}) {
        for (uint32_t word = 1; word <= 5; ++word) {
            const Track reference = drumsOf(0, word);
            const Track track = drumsOf(genre, word);
            // The track keeps the genre it was asked for, even though the pattern comes from set
            // 0.
            EXPECT_EQ(track.styleIndex, genre);
            // Stops on a size mismatch, since the loop indexes both event lists together.
            ASSERT_EQ(track.events.size(), reference.events.size());
            for (size_t i = 0; i < track.events.size(); ++i) {
                EXPECT_EQ(track.events[i].start, reference.events[i].start);
                EXPECT_EQ(track.events[i].value, reference.events[i].value);
                EXPECT_EQ(track.events[i].threshold, reference.events[i].threshold);
            }
        }
    }
}

TEST(DrumTrack, SynthwavePlaysEverySixteenthHatAndItsBeatKicks) {
    // Synthwave: a hat on every sixteenth (accented on the beats), four kicks a bar, and in the
    // last bar a fill kick may join on each of steps 13, 14 and 15.
    for (uint32_t word = 1; word <= 20; ++word) {
        const Track track = drumsOf(genreSynthwave, word);
        int kicks = 0;
        int hats = 0;
        for (const NoteEvent& e : track.events) {
            // Fill kicks share the velocity 120 with the beat kicks, so the count includes both,
            // giving a range from 16 to 19 and not a fixed number.
            if (e.value == drumKick && e.velocity == 120) ++kicks;
            if (e.value == drumClosedHat) {
                ++hats;
                // start / 6 is the sixteenth within the whole loop; as a bar has 16 of them, the
                // remainder by 4 finds the beats in each bar.
                EXPECT_EQ(e.velocity, ((e.start / 6) % 4 == 0) ? 105 : 82);
            }
        }
        EXPECT_EQ(hats, 64);
        EXPECT_GE(kicks, 16);
        EXPECT_LE(kicks, 19) << "the four beat kicks per bar plus at most three fill kicks";
    }
}

}  // namespace
}  // namespace mpc
