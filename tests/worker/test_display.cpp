// The display's common path: note intake from the ring, style choice, new-song clearing,
// sparkles and publication of changed cells only.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "tests/worker/display_rig.h"

namespace mpc::test {
namespace {

TEST(DisplayNoteColumn, NotesMapOntoTheWidthAndClampAtBothEnds) {
    struct Case {
        int32_t note;
        int32_t column;
    };
    // trunc((32 k - 1152) / 60), clamped; 31 from 32 k - 1152 >= 1860 on.
    const Case cases[] = {{0, 0},   {35, 0},  {36, 0},  {37, 0},  {38, 1},  {65, 15},
                          {93, 30}, {94, 30}, {95, 31}, {96, 31}, {127, 31}};
    for (const Case& c : cases) EXPECT_EQ(noteColumn(c.note), c.column) << "note " << c.note;
}

TEST(DisplayNoteColumn, LowAndHighNotesLandInTheEdgeColumnsOfThePicture) {
    DisplayRig rig;
    rig.play(0, 20);  // far below the range
    rig.play(1, 35);
    rig.play(2, 127);  // far above
    rig.update(kStyleRain);
    EXPECT_EQ(rig.at(0, 0), 2);  // note 35 overwrote note 20 in column 0
    EXPECT_EQ(rig.at(31, 0), 3);
    EXPECT_EQ(countLit(rig.state.frame), 2);
}

// Of the entries written since the last update only the newest 256 are looked at, and of those
// only the first 64 are drawn.
TEST(DisplayNoteIntake, MoreThan256NotesDrawOnlyTheFirst64OfTheNewest256) {
    DisplayRig rig;
    const int32_t total = 300;  // newest 256 are entries 44..299; drawn: 44..107
    for (int32_t i = 0; i < total; ++i) {
        int32_t part = 4;
        int32_t column = i % 16;  // left half
        if (i < 44) part = 0;
        if (i >= 44 && i < 108) {
            part = 1;
            column = 16 + i % 16;  // right half
        }
        rig.play(part, noteForColumn(column));
    }
    rig.update(kStyleRain);
    EXPECT_EQ(rig.state.ringRead, static_cast<uint32_t>(total));
    EXPECT_EQ(rig.state.lastPart, 2);  // the last drawn entry (107) is a chords note
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(rig.at(x, 0), 0) << "column " << x;
    for (int32_t x = 16; x < 32; ++x) EXPECT_EQ(rig.at(x, 0), 2) << "column " << x;

    rig.update(kStyleRain);  // nothing new: the taken notes are not drawn again
    for (int32_t x = 0; x < 32; ++x) EXPECT_EQ(rig.state.canvas[x], 0) << "column " << x;
    EXPECT_EQ(rig.at(20, 1), 2);
}

TEST(DisplayNoteIntake, RingCountersWrapAroundWithoutLosingOrInventingNotes) {
    DisplayRig rig;
    const uint32_t start = 0xFFFFFFF8u;  // eight before the 32-bit counter wraps
    rig.engine.noteRingWrite.store(start);
    rig.state.ringRead = start;
    for (int32_t i = 0; i < 12; ++i) rig.play(i % 5, noteForColumn(2 * i));
    rig.update(kStyleRain);
    EXPECT_EQ(rig.state.ringRead, 4u);
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(rig.at(2 * i, 0), i % 5 + 1) << "note " << i;
    EXPECT_EQ(countLit(rig.state.frame), 12);
    EXPECT_EQ(rig.state.lastPart, 11 % 5 + 1);
}

TEST(DisplayNoteIntake, LastPartKeepsItsColourWhenNoNoteArrives) {
    DisplayRig rig;
    rig.play(3, 60);
    rig.update(kStyleRain);
    EXPECT_EQ(rig.state.lastPart, 4);
    rig.update(kStyleRain);
    EXPECT_EQ(rig.state.lastPart, 4);
}

// "Auto" follows the song's own style; the "visual" parameter takes effect at the next update.
TEST(DisplayStyleChoice, AutoFollowsTheSongStyleAndAnExplicitStyleWinsAtTheNextUpdate) {
    DisplayRig rig;
    displayNewSong(rig.state, kStyleBars);
    rig.meter(0, 1.0f);  // a full lead bar
    rig.update(kStyleAuto);
    for (int32_t y = 0; y < 12; ++y) EXPECT_NE(rig.at(1, y), 0) << "row " << y;
    EXPECT_EQ(rig.at(1, 11), 1);

    rig.play(2, 60);
    rig.update(kStyleRain);
    EXPECT_EQ(rig.at(1, 11), 0);
    EXPECT_EQ(rig.at(noteColumn(60), 0), 3);
    EXPECT_EQ(countLit(rig.state.frame), 1);
}

// Values outside 1..8, and a song style outside 1..8 under "Auto", show Steps; NaN counts as Auto.
TEST(DisplayStyleChoice, UnknownValuesShowSteps) {
    Song song;
    song.tracks[0].events.push_back(NoteEvent{});  // a lead step at tick 0: cell (0, 0)
    for (Track& track : song.tracks) track.loopTicks = 384;
    struct Case {
        float visual;
        int32_t songStyle;
    };
    const Case cases[] = {{8.0f, 1},
                          {9.0f, 1},
                          {-1.0f, 1},
                          {40.0f, 1},
                          {0.0f, 0},
                          {0.0f, 12},
                          {std::numeric_limits<float>::quiet_NaN(), 8}};
    for (const Case& c : cases) {
        DisplayRig rig;
        rig.engine.sounding = false;
        rig.engine.blockTick = 0.0f;
        displayNewSong(rig.state, c.songStyle);
        rig.update(c.visual, &song);
        // clang-format off
        EXPECT_PICTURE(rig.state.frame, {"1...............................",
                                         "................................",
                                         "................................",
                                         "................................",
                                         "................................",
                                         "................................",
                                         "................................",
                                         "................................",
                                         "................................",
                                         "................................",
                                         "................................",
                                         "................................"})
            << "visual " << c.visual << " song style " << c.songStyle;
        // clang-format on
    }
}

TEST(DisplayNewSong, NewSongClearsCanvasPeaksAndParticlesOnce) {
    DisplayRig rig;
    rig.update(kStyleRoll);
    rig.state.canvas[5 * 32 + 20] = 3;
    rig.state.peaks[2] = 9.0f;
    rig.state.particles.push_back(Particle{});

    rig.update(kStyleRoll);  // no new song: the canvas scrolls on
    EXPECT_EQ(rig.at(19, 5), 3);

    displayNewSong(rig.state, kStyleDust);
    EXPECT_TRUE(rig.state.newSong);
    EXPECT_EQ(rig.state.songStyle, kStyleDust);
    rig.update(kStyleRoll);
    EXPECT_FALSE(rig.state.newSong);
    EXPECT_EQ(countLit(rig.state.frame), 0);
    EXPECT_EQ(countLit(rig.state.canvas), 0);
    EXPECT_EQ(rig.state.peaks[2], 0.0f);
    EXPECT_TRUE(rig.state.particles.empty());
}

// While the engine is silent, Rain, Bars, Tunnel and Roll get three random cells drawn from the
// entropy generator; the other styles leave the generator alone.
TEST(DisplaySparkles, OnlyTheScrollingAndMeterStylesSparkleWhileSilent) {
    struct Case {
        int32_t style;
        bool sparkles;
    };
    const Case cases[] = {{kStyleLife, false},  {kStyleRain, true},  {kStyleBars, true},
                          {kStyleTunnel, true}, {kStyleRoll, true},  {kStyleScope, false},
                          {kStyleDust, false},  {kStyleSteps, false}};
    for (const Case& c : cases) {
        for (const bool sounding : {false, true}) {
            DisplayRig rig;
            DisplayRig other;  // the same update from another generator state
            other.random.seed(99u);
            rig.engine.sounding = other.engine.sounding = sounding;
            const std::vector<Sparkle> mine = nextSparkles(rig.random);
            const std::vector<Sparkle> theirs = nextSparkles(other.random);
            std::mt19937_64 expectedRandom = rig.random;
            rig.update(static_cast<float>(c.style));
            other.update(static_cast<float>(c.style));

            const bool draws = c.sparkles && !sounding;
            bool sparkleCell[kDisplayCells] = {};
            uint8_t sparkleColour[kDisplayCells] = {};
            if (draws) {
                for (int32_t i = 0; i < 9; ++i) expectedRandom();
                for (const Sparkle& s : mine) {
                    sparkleCell[s.y * 32 + s.x] = true;
                    sparkleColour[s.y * 32 + s.x] = s.colour;
                }
                for (const Sparkle& s : theirs) sparkleCell[s.y * 32 + s.x] = true;
            }
            for (int32_t n = 0; n < kDisplayCells; ++n) {
                if (!sparkleCell[n]) {
                    EXPECT_EQ(rig.state.frame[n], other.state.frame[n])
                        << "style " << c.style << " cell " << n;
                } else if (sparkleColour[n] != 0) {
                    EXPECT_EQ(rig.state.frame[n], sparkleColour[n]) << "style " << c.style << " cell " << n;
                }
            }
            EXPECT_TRUE(expectedRandom == rig.random) << "style " << c.style << " sounding " << sounding;
        }
    }
}

TEST(DisplayPublish, OnlyChangedCellsAreWrittenWithTheirColourOverFive) {
    DisplayRig rig;
    for (float& v : rig.values) v = -1.0f;  // untouched cells keep this mark
    rig.play(0, 36);                        // column 0
    rig.play(4, 127);                       // column 31
    rig.update(kStyleRain);

    ASSERT_EQ(rig.changes.size(), 2u);
    EXPECT_EQ(rig.changes[0], std::make_pair(kFirstPixelParam + 0, 1.0f));
    EXPECT_EQ(rig.changes[1], std::make_pair(kFirstPixelParam + 31, 5.0f));
    EXPECT_FLOAT_EQ(rig.values[0], 0.2f);
    EXPECT_FLOAT_EQ(rig.values[31], 1.0f);
    for (int32_t n = 1; n < 31; ++n) EXPECT_EQ(rig.values[n], -1.0f) << "cell " << n;
    for (int32_t n = 32; n < kDisplayCells; ++n) EXPECT_EQ(rig.values[n], -1.0f) << "cell " << n;

    // The drops fall one row: row 0 goes dark, row 1 lights, nothing else is written.
    rig.changes.clear();
    rig.update(kStyleRain);
    std::vector<int32_t> written;
    for (const auto& change : rig.changes) written.push_back(change.first - kFirstPixelParam);
    const int32_t trailColumn = rig.state.updateCount % 2 != 0 ? 0 : 31;  // checkerboard trail
    std::vector<int32_t> expected = {0, 31, 32, 63};
    expected.erase(std::find(expected.begin(), expected.end(), trailColumn));
    EXPECT_EQ(written, expected);
    EXPECT_EQ(rig.values[32], 0.2f);
    EXPECT_EQ(rig.values[63], 1.0f);
}

TEST(DisplayPublish, RepeatingTheSamePictureWritesNothing) {
    Song song;
    song.tracks[1].events.push_back(NoteEvent{});
    DisplayRig rig;
    rig.engine.blockTick = 30.0f;
    rig.update(kStyleSteps, &song);
    EXPECT_FALSE(rig.changes.empty());
    const std::vector<float> before(std::begin(rig.values), std::end(rig.values));
    rig.changes.clear();
    for (int32_t i = 0; i < 3; ++i) rig.update(kStyleSteps, &song);
    EXPECT_TRUE(rig.changes.empty());
    EXPECT_EQ(std::vector<float>(std::begin(rig.values), std::end(rig.values)), before);
}

// A table shorter than the grid, missing cells or no cells at all: the rest is still tracked.
TEST(DisplayPublish, MissingPixelParametersAreSkippedButTracked) {
    DisplayRig rig;
    rig.out.cellCount = 40;
    rig.cells[31] = nullptr;
    rig.play(0, 36);   // cell 0
    rig.play(1, 127);  // cell 31: null
    rig.update(kStyleRain);
    rig.update(kStyleRain);             // now cells 32 and 63: 63 is past the table
    ASSERT_EQ(rig.changes.size(), 3u);  // cell 0 on, cell 0 off, cell 32 on (trail aside)
    for (const auto& change : rig.changes) EXPECT_LT(change.first, kFirstPixelParam + 40);
    EXPECT_EQ(rig.state.published[63], 2);
    EXPECT_EQ(rig.state.published[32], 1);

    DisplayRig blind;
    blind.out = PixelCells{};
    blind.play(0, 36);
    blind.update(kStyleRain);
    EXPECT_EQ(blind.state.published[0], 1);
    EXPECT_TRUE(blind.changes.empty());
}

// A state load or a program writes the pixel parameters too (their defaults, 0): once the shell
// says so, the next update writes every cell again, in every style, and the one after writes
// only changes again.
TEST(DisplayPublish, CellsTheShellOverwroteAreAllWrittenAgain) {
    Song song;
    for (int32_t p = 0; p < trackCount; ++p) {
        song.tracks[p].active = true;
        song.tracks[p].loopTicks = 192;
        for (int32_t e = 0; e < 4; ++e) {
            NoteEvent event;
            event.start = 24 * e + 6 * p;
            event.value = e;
            song.tracks[p].events.push_back(event);
        }
    }
    for (float style = kStyleAuto; style <= kStyleSteps; style += 1.0f) {
        DisplayRig rig;
        std::atomic<uint32_t> overwrites{0};
        rig.out.overwrites = &overwrites;
        rig.engine.blockTick = 30.0f;
        for (int32_t i = 0; i < 6; ++i) {
            rig.play(i % trackCount, 40 + 9 * i);
            rig.meter(i % trackCount, 0.5f);
            rig.update(style, &song);
        }
        ASSERT_GT(countLit(rig.state.frame), 0) << "style " << style;

        for (float& v : rig.values) v = 0.0f;  // what a load of a saved state writes
        overwrites.fetch_add(1, std::memory_order_release);
        rig.changes.clear();
        rig.update(style, &song);
        EXPECT_EQ(rig.changes.size(), static_cast<size_t>(kDisplayCells)) << "style " << style;
        for (int32_t n = 0; n < kDisplayCells; ++n) {
            EXPECT_EQ(rig.values[n], std::min<float>(rig.state.frame[n], 5.0f) / 5.0f)
                << "style " << style << " cell " << n;
        }

        const std::vector<uint8_t> before(std::begin(rig.state.frame), std::end(rig.state.frame));
        rig.changes.clear();
        rig.update(style, &song);
        size_t changed = 0;
        for (int32_t n = 0; n < kDisplayCells; ++n)
            changed += rig.state.frame[n] != before[static_cast<size_t>(n)] ? 1 : 0;
        EXPECT_EQ(rig.changes.size(), changed) << "style " << style;
    }
}

}  // namespace
}  // namespace mpc::test
