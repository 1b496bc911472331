// Life: gliders seeded by notes, Conway's rule on the 12 x 32 torus with colour inheritance, and
// when a generation runs (each new sixteenth step, or every third update while stopped).
#include "tests/worker/display_rig.h"

namespace mpc::test {
namespace {

struct Cell {
    int32_t x;
    int32_t y;
    uint8_t colour;
};

Picture pictureWith(const std::vector<Cell>& cells) {
    uint8_t grid[kDisplayCells] = {};
    for (const Cell& c : cells) grid[c.y * kDisplayColumns + c.x] = c.colour;
    return pictureOf(grid);
}

void paint(DisplayState& state, const std::vector<Cell>& cells) {
    for (const Cell& c : cells) state.canvas[c.y * kDisplayColumns + c.x] = c.colour;
}

// First update, engine stopped: no generation runs yet, so the glider shows as placed at row
// (1 + 7 k) mod 12 and column col(k), wrapping on the torus.
TEST(DisplayLife, NotesPlaceGlidersThatWrapAroundTheEdges) {
    struct Case {
        int32_t part;
        int32_t note;
        std::vector<Cell> cells;  // {column, row, colour}
    };
    // clang-format off
    const std::vector<Case> cases = {
        {0, 60, {{13, 1, 1}, {14, 2, 1}, {12, 3, 1}, {13, 3, 1}, {14, 3, 1}}},  // row 1, column 12
        {3, 127, {{0, 2, 4}, {1, 3, 4}, {31, 4, 4}, {0, 4, 4}, {1, 4, 4}}},    // column 31: wraps right
        {4, 58, {{12, 11, 5}, {13, 0, 5}, {11, 1, 5}, {12, 1, 5}, {13, 1, 5}}},  // row 11: wraps down
    };
    // clang-format on
    for (const Case& c : cases) {
        DisplayRig rig;
        rig.engine.sounding = false;
        rig.play(c.part, c.note);
        rig.update(kStyleLife);
        EXPECT_EQ(printed(pictureWith(c.cells)), printed(pictureOf(rig.state.frame))) << "note " << c.note;
    }
}

// One generation from a painted canvas: survival keeps the colour, a birth takes the colour
// most frequent among its three parents (the lower one on a tie).
TEST(DisplayLife, OneGenerationFollowsConwaysRuleOnTheTorus) {
    struct Case {
        const char* name;
        std::vector<Cell> before;
        std::vector<Cell> after;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"blinker", {{10, 5, 2}, {11, 5, 2}, {12, 5, 2}}, {{11, 4, 2}, {11, 5, 2}, {11, 6, 2}}},
        {"blinker across the corner", {{31, 0, 1}, {0, 0, 1}, {1, 0, 1}}, {{0, 11, 1}, {0, 0, 1}, {0, 1, 1}}},
        {"majority colour is born", {{10, 5, 1}, {11, 5, 3}, {12, 5, 3}}, {{11, 4, 3}, {11, 5, 3}, {11, 6, 3}}},
        {"three colours: lowest", {{10, 5, 4}, {11, 5, 5}, {12, 5, 2}}, {{11, 4, 2}, {11, 5, 5}, {11, 6, 2}}},
        {"majority of the outer two", {{10, 5, 5}, {11, 5, 1}, {12, 5, 5}}, {{11, 4, 5}, {11, 5, 1}, {11, 6, 5}}},
        {"block stays", {{3, 3, 1}, {4, 3, 2}, {3, 4, 3}, {4, 4, 4}}, {{3, 3, 1}, {4, 3, 2}, {3, 4, 3}, {4, 4, 4}}},
        {"lonely cells die", {{3, 3, 1}, {20, 8, 2}, {21, 8, 2}}, {}},
        {"crowded centre dies",
         {{10, 5, 1}, {11, 5, 1}, {12, 5, 1}, {10, 6, 1}, {11, 6, 1}},
         {{11, 4, 1}, {10, 5, 1}, {12, 5, 1}, {10, 6, 1}, {12, 6, 1}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        DisplayRig rig;
        rig.engine.blockTick = 0.0f;
        rig.update(kStyleLife);  // steps the empty canvas and clears the new-song flag
        paint(rig.state, c.before);
        rig.engine.blockTick = 6.0f;  // the next sixteenth: one generation
        rig.update(kStyleLife);
        EXPECT_EQ(printed(pictureWith(c.after)), printed(pictureOf(rig.state.frame))) << c.name;
    }
}

TEST(DisplayLife, StoppedEngineStepsEveryThirdUpdateAndADyingPatternGoesDark) {
    DisplayRig rig;
    rig.engine.sounding = false;
    rig.update(kStyleLife);  // update 1
    const std::vector<Cell> horizontal = {{10, 5, 2}, {11, 5, 2}, {12, 5, 2}};
    const std::vector<Cell> vertical = {{11, 4, 2}, {11, 5, 2}, {11, 6, 2}};
    paint(rig.state, horizontal);
    paint(rig.state, {{25, 9, 4}});  // a lone cell that dies at the first generation

    const std::vector<Cell> withLone = {{10, 5, 2}, {11, 5, 2}, {12, 5, 2}, {25, 9, 4}};
    const std::vector<const std::vector<Cell>*> expected = {&withLone,   &vertical,   &vertical,   &vertical,
                                                            &horizontal, &horizontal, &horizontal, &vertical};
    for (size_t i = 0; i < expected.size(); ++i) {
        rig.update(kStyleLife);  // updates 2 .. 9: generations at 3, 6 and 9
        EXPECT_EQ(printed(pictureWith(*expected[i])), printed(pictureOf(rig.state.frame)))
            << "update " << rig.state.updateCount;
    }

    std::fill(std::begin(rig.state.canvas), std::end(rig.state.canvas), 0);
    paint(rig.state, {{0, 0, 1}, {1, 0, 1}});                // a pair dies too
    for (int32_t i = 0; i < 3; ++i) rig.update(kStyleLife);  // updates 10 .. 12
    EXPECT_EQ(countLit(rig.state.frame), 0);
}

TEST(DisplayLife, SoundingEngineStepsOncePerNewSixteenthStep) {
    DisplayRig rig;
    rig.engine.blockTick = 0.0f;
    rig.update(kStyleLife);
    EXPECT_EQ(rig.state.lastStep, 0.0);
    paint(rig.state, {{10, 5, 2}, {11, 5, 2}, {12, 5, 2}});

    struct Step {
        float tick;
        bool vertical;  // the blinker's phase after the update
        double lastStep;
    };
    // clang-format off
    const Step steps[] = {
        {5.0f, false, 0.0},   // update 2, same step: no generation
        {6.0f, true, 1.0},    // update 3, next step
        {6.0f, true, 1.0},    // unchanged step: none
        {11.9f, true, 1.0},
        {11.9f, true, 1.0},   // update 6: a multiple of three steps only a stopped engine
        {12.0f, false, 2.0},
        {30.0f, true, 5.0},   // a jump of several steps is still one generation
        {0.0f, false, 0.0},   // jumping back is a change too
    };
    // clang-format on
    for (const Step& s : steps) {
        rig.engine.blockTick = s.tick;
        rig.update(kStyleLife);
        EXPECT_EQ(rig.at(11, 4) != 0, s.vertical) << "tick " << s.tick;
        EXPECT_EQ(rig.at(10, 5) != 0, !s.vertical) << "tick " << s.tick;
        EXPECT_EQ(rig.state.lastStep, s.lastStep) << "tick " << s.tick;
    }
}

}  // namespace
}  // namespace mpc::test
