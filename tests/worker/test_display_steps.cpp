// Steps: the two bars around the playhead as a step grid, rows by part and value parity or drum
// voice, the density threshold, loop wrapping, and the playhead of a sounding engine.
#include "tests/worker/display_rig.h"

namespace mpc::test {
namespace {

NoteEvent event(int32_t start, int32_t value, float threshold = 0.0f) {
    NoteEvent e;
    e.start = start;
    e.value = static_cast<int8_t>(value);
    e.threshold = threshold;
    e.velocity = 100;
    return e;
}

// Every part once or twice, each track looping over 384 ticks.
Song bandSong() {
    Song song;
    for (Track& track : song.tracks) track.loopTicks = 384;
    song.tracks[0].events = {event(0, 0), event(6, 1), event(12, -1), event(18, -2), event(200, 0)};
    song.tracks[1].events = {event(24, 2), event(30, 3)};
    song.tracks[2].events = {event(36, 0), event(42, 5)};
    song.tracks[3].events = {event(48, 0), event(55, 1)};
    for (int32_t voice = 0; voice < 7; ++voice) song.tracks[4].events.push_back(event(60 + 6 * voice, voice));
    return song;
}

TEST(DisplaySteps, PartsDrawInTheirRowsByValueParityAndDrumVoice) {
    // Rows: lead 0/1, chords 3/4, bass 6/7, texture 9; drums kick 11, snare and clap 10, hats 9,
    // perc and rim 10.
    // clang-format off
    const Picture expected = {"1..1............................",
                              ".11.............................",
                              "................................",
                              "....2...........................",
                              ".....2..........................",
                              "................................",
                              "......3.........................",
                              ".......3........................",
                              "................................",
                              "........44...55.................",
                              "...........55..55...............",
                              "..........5....................."};
    // clang-format on
    const Song song = bandSong();
    DisplayRig rig;
    rig.engine.sounding = false;
    rig.update(kStyleSteps, &song);
    EXPECT_PICTURE(rig.state.frame, expected);
}

TEST(DisplaySteps, WithoutASongTheGridStaysDarkAndNothingIsDrawn) {
    for (const bool sounding : {false, true}) {
        DisplayRig rig;
        rig.engine.sounding = sounding;
        rig.engine.blockTick = 50.0f;
        rig.play(0, 60);
        std::mt19937_64 untouched = rig.random;
        rig.update(kStyleSteps);
        EXPECT_EQ(countLit(rig.state.frame), 0) << "sounding " << sounding;
        EXPECT_TRUE(untouched == rig.random);  // no sparkles either
    }
}

TEST(DisplaySteps, PlayheadFillsTheEmptyCellsOfItsColumnOnlyWhileSounding) {
    const Song song = bandSong();
    DisplayRig stopped;
    stopped.engine.sounding = false;
    stopped.engine.blockTick = 26.0f;
    stopped.update(kStyleSteps, &song);
    EXPECT_EQ(countLit(stopped.state.frame), 17);

    DisplayRig rig;
    rig.engine.blockTick = 26.0f;  // step 4 of the window
    rig.update(kStyleSteps, &song);
    for (int32_t y = 0; y < 12; ++y) EXPECT_EQ(rig.at(4, y), y == 3 ? 2 : 5) << "row " << y;
    EXPECT_EQ(countLit(rig.state.frame), 17 + 11);

    rig.engine.blockTick = 192.0f + 191.0f;  // second window, last step
    rig.update(kStyleSteps, &song);
    for (int32_t y = 0; y < 12; ++y) EXPECT_EQ(rig.at(31, y), 5) << "row " << y;
}

TEST(DisplaySteps, EventsAboveTheDensityAreLeftOut) {
    Song song;
    song.tracks[0].loopTicks = 384;
    song.tracks[0].events = {event(0, 0, 0.0f), event(6, 0, 0.5f), event(12, 0, 0.50001f),
                             event(18, 0, 1.0f)};
    struct Case {
        float density;
        std::string row;
    };
    const Case cases[] = {{0.0f, "1..............................."},
                          {0.5f, "11.............................."},
                          {1.0f, "1111............................"}};
    for (const Case& c : cases) {
        DisplayRig rig;
        rig.engine.sounding = false;
        rig.density = c.density;
        rig.update(kStyleSteps, &song);
        EXPECT_EQ(pictureOf(rig.state.frame)[0], c.row) << "density " << c.density;
    }
}

TEST(DisplaySteps, InactiveTracksAreNotShown) {
    Song song = bandSong();
    song.tracks[1].active = false;
    song.tracks[4].active = false;
    DisplayRig rig;
    rig.engine.sounding = false;
    rig.update(kStyleSteps, &song);
    for (int32_t y : {3, 4, 10, 11}) {
        for (int32_t x = 0; x < 32; ++x) EXPECT_EQ(rig.at(x, y), 0) << x << "," << y;
    }
    EXPECT_EQ(countLit(rig.state.frame), 8);  // lead 4, bass 2, texture 2
}

// The window starts at the two-bar boundary below the position; each event shows where its loop
// repetitions fall inside the window.
TEST(DisplaySteps, EventsRepeatWithTheirLoopInsideTheTwoBarWindow) {
    struct Case {
        float tick;
        int32_t loopTicks;
        int32_t start;
        std::vector<int32_t> columns;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {200.0f, 384, 200, {1}},     // window 192..383
        {200.0f, 384, 10, {}},       // before the window, and its repeat after it
        {200.0f, 384, 383, {31}},    // the last tick of the window
        {200.0f, 96, 10, {1, 17}},   // a one-bar loop shows twice
        {0.0f, 96, 95, {15, 31}},
        {191.9f, 384, 0, {0}},
        {400.0f, 128, 0, {0, 21}},   // window 384..575, loop phase 0
        {0.0f, 0, 30, {5}},          // an empty loop length counts as 1
        {-10.0f, 384, 200, {1}},     // before the song start: window -192..-1, phase 192
    };
    // clang-format on
    for (const Case& c : cases) {
        Song song;
        song.tracks[0].loopTicks = c.loopTicks;
        song.tracks[0].events = {event(c.start, 0)};
        DisplayRig rig;
        rig.engine.sounding = false;
        rig.engine.blockTick = c.tick;
        rig.update(kStyleSteps, &song);
        std::string row(32, '.');
        for (const int32_t x : c.columns) row[x] = '1';
        EXPECT_EQ(pictureOf(rig.state.frame)[0], row)
            << "tick " << c.tick << " loop " << c.loopTicks << " start " << c.start;
        EXPECT_EQ(countLit(rig.state.frame), static_cast<int32_t>(c.columns.size()));
    }
}

TEST(DisplaySteps, DrumValuesOutsideTheKitDrawNothing) {
    Song song;
    song.tracks[4].loopTicks = 384;
    song.tracks[4].events = {event(0, 7), event(6, -1), event(12, 127), event(18, 0)};
    DisplayRig rig;
    rig.engine.sounding = false;
    rig.update(kStyleSteps, &song);
    EXPECT_EQ(countLit(rig.state.frame), 1);
    EXPECT_EQ(rig.at(3, 11), 5);
}

}  // namespace
}  // namespace mpc::test
