// Rain, Bars, Tunnel, Roll and Scope drawn from controlled engine states.
#include "tests/worker/display_rig.h"

namespace mpc::test {
namespace {

TEST(DisplayRain, DropsFallOneRowPerUpdateWithACheckerboardTrail) {
    DisplayRig rig;
    rig.play(0, noteForColumn(4));
    rig.play(2, noteForColumn(5));
    rig.update(kStyleRain);  // update 1: drops enter row 0
    EXPECT_EQ(rig.at(4, 0), 1);
    EXPECT_EQ(rig.at(5, 0), 3);
    EXPECT_EQ(countLit(rig.state.frame), 2);

    for (int32_t update = 2; update <= 12; ++update) {
        rig.update(kStyleRain);
        const int32_t row = update - 1;
        EXPECT_EQ(rig.at(4, row), 1) << "update " << update;
        EXPECT_EQ(rig.at(5, row), 3) << "update " << update;
        // The cell above a drop shows its colour when column + update count is odd.
        EXPECT_EQ(rig.at(4, row - 1), update % 2 != 0 ? 1 : 0) << "update " << update;
        EXPECT_EQ(rig.at(5, row - 1), update % 2 != 0 ? 0 : 3) << "update " << update;
        EXPECT_EQ(countLit(rig.state.frame), 3) << "update " << update;
    }
    rig.update(kStyleRain);  // the drops fall off the bottom row, and their trails with them
    EXPECT_EQ(countLit(rig.state.canvas), 0);
    EXPECT_EQ(countLit(rig.state.frame), 0);
}

TEST(DisplayBars, MeterHeightsInDecibelsWithAFallingPeakHold) {
    DisplayRig rig;
    rig.meter(0, 1.0f);   // 0 dB: full height, peak on the top row
    rig.meter(1, 0.1f);   // -20 dB: trunc(22 / 42 * 12) = 6 rows
    rig.meter(2, 0.0f);   // silent: only the peak marker on the bottom row
    rig.meter(3, 0.01f);  // -40 dB: trunc(2 / 42 * 12) = 0 rows
    rig.meter(4, 0.05f);  // -26 dB: trunc(16 / 42 * 12) = 4 rows
    rig.update(kStyleBars);
    // clang-format off
    EXPECT_PICTURE(rig.state.frame, {".5555...........................",
                                     ".1111...........................",
                                     ".1111...........................",
                                     ".1111...........................",
                                     ".1111...........................",
                                     ".1111..5555.....................",
                                     ".1111..2222.....................",
                                     ".1111..2222..............5555...",
                                     ".1111..2222..............5555...",
                                     ".1111..2222..............5555...",
                                     ".1111..2222..............5555...",
                                     ".1111..2222..5555..5555..5555..."});
    // clang-format on

    // Silence: the bars vanish and each peak falls 0.6 rows per update.
    for (int32_t p = 0; p < 5; ++p) rig.meter(p, 0.0f);
    rig.update(kStyleBars);  // peaks 11.4, 5.4, 0, 0, 3.4
    // clang-format off
    EXPECT_PICTURE(rig.state.frame, {".5555...........................",
                                     "................................",
                                     "................................",
                                     "................................",
                                     "................................",
                                     "................................",
                                     ".......5555.....................",
                                     "................................",
                                     ".........................5555...",
                                     "................................",
                                     "................................",
                                     ".............5555..5555........."});
    // clang-format on
    EXPECT_FLOAT_EQ(rig.state.peaks[1], 5.4f);
    for (int32_t i = 0; i < 20; ++i) rig.update(kStyleBars);
    for (const float peak : rig.state.peaks) EXPECT_EQ(peak, 0.0f);
}

TEST(DisplayBars, NonFiniteOrNegativeMetersDrawNoBar) {
    DisplayRig rig;
    rig.meter(0, std::numeric_limits<float>::quiet_NaN());
    rig.meter(1, -0.5f);
    rig.meter(2, std::numeric_limits<float>::infinity());
    rig.update(kStyleBars);
    for (int32_t x = 1; x <= 10; ++x) {
        for (int32_t y = 0; y < 11; ++y) EXPECT_EQ(rig.at(x, y), 0) << x << "," << y;
    }
    EXPECT_EQ(rig.at(13, 0), 5);  // an infinite meter is a full bar
    EXPECT_EQ(rig.at(13, 11), 3);
}

// Beat position g = 0: rings 0, 3 and 6 are drawn (ring 6 clipped to its sides).
// clang-format off
const Picture tunnelAtZero = {"..2.........................2...",
                              "..2.........................2...",
                              "..2.....444444444444444.....2...",
                              "..2.....4.............4.....2...",
                              "..2.....4.............4.....2...",
                              "..2.....4.....111.....4.....2...",
                              "..2.....4.....111.....4.....2...",
                              "..2.....4.............4.....2...",
                              "..2.....4.............4.....2...",
                              "..2.....444444444444444.....2...",
                              "..2.........................2...",
                              "..2.........................2..."};
// clang-format on

// g = 1 with a bass note taken last: rings 0 (colour 3, the latest part), 1 and 4.
// clang-format off
const Picture tunnelAtOne = {"................................",
                             "......5555555555555555555.......",
                             "......5.................5.......",
                             "......5.................5.......",
                             "......5.....2222222.....5.......",
                             "......5.....2.333.2.....5.......",
                             "......5.....2.333.2.....5.......",
                             "......5.....2222222.....5.......",
                             "......5.................5.......",
                             "......5.................5.......",
                             "......5555555555555555555.......",
                             "................................"};
// clang-format on

TEST(DisplayTunnel, RingsPulseWithTheSixteenthSteps) {
    DisplayRig rig;
    rig.engine.blockTick = 5.0f;  // g = 0
    rig.update(kStyleTunnel);
    EXPECT_PICTURE(rig.state.frame, tunnelAtZero);

    rig.engine.blockTick = 11.0f;  // g = 1: rings 0, 1 (colour 2) and 4 (colour 5)
    rig.play(2, 12 * 5 + 3);       // k mod 4 = 3: no side cell, but ring 0 takes the part colour
    rig.update(kStyleTunnel);
    EXPECT_PICTURE(rig.state.frame, tunnelAtOne);
}

TEST(DisplayTunnel, StoppedEngineDriftsHalfARingPerUpdate) {
    DisplayRig rig;
    rig.engine.sounding = false;
    rig.engine.blockTick = 0.0f;
    rig.random.seed(1u);
    // Updates 1 and 2: g = floor(0.5) = 0, then floor(1.0) = 1; sparkles aside, the pictures
    // of a sounding engine at those steps.
    for (int32_t update = 1; update <= 2; ++update) {
        DisplayRig running;
        running.engine.blockTick = 6.0f * static_cast<float>(update - 1);
        running.update(kStyleTunnel);
        Picture expected = pictureOf(running.state.frame);
        for (const Sparkle& s : nextSparkles(rig.random))
            expected[s.y][s.x] = static_cast<char>('0' + s.colour);
        rig.update(kStyleTunnel);
        EXPECT_EQ(printed(expected), printed(pictureOf(rig.state.frame))) << "update " << update;
    }
}

TEST(DisplayTunnel, NoteSideCellsFollowTheNoteModuloFour) {
    struct Case {
        int32_t note;
        int32_t column;  // -1: nothing drawn
    };
    const Case cases[] = {{48, 0}, {49, 1}, {50, 31}, {51, -1}, {60, 0}, {62, 31}, {63, -1}, {0, 0}};
    for (const Case& c : cases) {
        DisplayRig rig;
        rig.play(3, c.note);
        rig.update(kStyleTunnel);
        Picture expected = tunnelAtZero;
        if (c.column >= 0) expected[c.note % 12][c.column] = '4';
        // Ring 0 shows the colour of the latest part.
        for (int32_t y = 5; y <= 6; ++y) {
            for (int32_t x = 14; x <= 16; ++x) expected[y][x] = '4';
        }
        EXPECT_EQ(printed(expected), printed(pictureOf(rig.state.frame))) << "note " << c.note;
    }
}

TEST(DisplayTunnel, PositionsBeforeTheSongStartKeepColoursInRange) {
    for (const float tick : {-6.0f, -60.0f, -1.0e6f}) {
        DisplayRig rig;
        rig.engine.blockTick = tick;
        rig.update(kStyleTunnel);
        EXPECT_GT(countLit(rig.state.frame), 6) << "tick " << tick;
        for (const uint8_t c : rig.state.frame) EXPECT_LE(c, 5) << "tick " << tick;
    }
}

TEST(DisplayRoll, NotesEnterAtTheRightByPitchAndScrollLeft) {
    struct Case {
        int32_t part;
        int32_t note;
        int32_t row;
    };
    // clang-format off
    const Case cases[] = {
        {4, 100, 11},  // drums stay on the bottom row
        {0, 20, 11},   // below the range
        {0, 36, 11},
        {1, 40, 11},   // 12 * 4 = 48 <= 58
        {2, 41, 10},   // 12 * 5 = 60: trunc(60 / 60) = 1
        {3, 65, 6},    // 12 * 29 = 348: trunc(5.8) = 5
        {0, 96, 0},    // 720 / 60 = 12, capped at 11
        {0, 127, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        DisplayRig rig;
        rig.play(c.part, c.note);
        rig.update(kStyleRoll);
        EXPECT_EQ(rig.at(31, c.row), c.part + 1) << "note " << c.note;
        EXPECT_EQ(countLit(rig.state.frame), 1) << "note " << c.note;
        rig.update(kStyleRoll);
        EXPECT_EQ(rig.at(30, c.row), c.part + 1) << "note " << c.note;
        EXPECT_EQ(countLit(rig.state.frame), 1) << "note " << c.note;
    }
}

TEST(DisplayRoll, ColumnsFallOffTheLeftEdge) {
    DisplayRig rig;
    rig.play(0, 60);
    for (int32_t i = 0; i < 32; ++i) rig.update(kStyleRoll);
    EXPECT_EQ(countLit(rig.state.frame), 1);
    EXPECT_NE(rig.at(0, 11 - 12 * 24 / 60), 0);
    rig.update(kStyleRoll);
    EXPECT_EQ(countLit(rig.state.frame), 0);
}

TEST(DisplayScope, TraceConnectsSamplesEightApartInTheBeatColour) {
    DisplayRig rig;
    rig.engine.scopeWrite = 250;  // column x reads value (250 + 8 x) mod 256
    for (float& v : rig.engine.scope) v = 0.0f;
    rig.engine.scope[250] = 0.5f;                // column 0: round(5.5 - 7) = -2, clamped to row 0
    rig.engine.scope[2] = -0.5f;                 // column 1: round(12.5) = 13, clamped to 11: fills 0..11
    rig.engine.scope[10] = 0.1f;                 // column 2: round(4.1) = 4: fills 4..11
    rig.engine.scope[18] = 0.1f;                 // column 3: row 4 alone
    rig.engine.scope[26] = -0.25f;               // column 4: row 9: fills 4..9; later columns: round(5.5) = 6
    rig.engine.blockTick = 2.0f * 24.0f + 3.0f;  // beat 2: colour 3
    rig.update(kStyleScope);
    // clang-format off
    EXPECT_PICTURE(rig.state.frame, {"33..............................",
                                     ".3..............................",
                                     ".3..............................",
                                     ".3..............................",
                                     ".3333...........................",
                                     ".33.3...........................",
                                     ".33.3333333333333333333333333333",
                                     ".33.33..........................",
                                     ".33.33..........................",
                                     ".33.33..........................",
                                     ".33.............................",
                                     ".33............................."});
    // clang-format on
}

TEST(DisplayScope, BeatColourCyclesAndNonFiniteSamplesStayInTheGrid) {
    DisplayRig rig;
    for (float& v : rig.engine.scope) v = std::numeric_limits<float>::quiet_NaN();
    for (int32_t beat = 0; beat < 7; ++beat) {
        rig.engine.blockTick = static_cast<float>(24 * beat);
        rig.update(kStyleScope);
        EXPECT_EQ(rig.at(0, 0), beat % 5 + 1) << "beat " << beat;
    }
    rig.engine.blockTick = -24.0f;  // before the song start: still a colour 1..5
    rig.update(kStyleScope);
    EXPECT_EQ(rig.at(0, 0), 5);
}

}  // namespace
}  // namespace mpc::test
