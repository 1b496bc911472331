// The transport the shell reads from time:Position: the position in quarter notes from bar and
// beat in the bar or from the beat count, in the time signature's beat unit; tempo and speed;
// fields that are missing, of another type or not a usable number leave what was known.
#include <gtest/gtest.h>

#include <lv2/atom/forge.h>
#include <lv2/time/time.h>

#include <cmath>
#include <limits>
#include <vector>

#include "lv2/host_clock.h"
#include "tests/lv2/lv2_host.h"

namespace mpc {
namespace {

// Checks how a HostClock is filled, run forward and compared. Plain numbers are forged into a
// position atom, which readPosition turns into beats, tempo and a rolling flag; forging and
// reading share one URID map, so their keys agree. Advancing and jump detection are tested on
// clocks set by hand, without atoms. NaN stands for a field that is left out of the atom.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A position object: every field given as a number (NaN: left out).
struct Fields {
    double bpm = nan, speed = nan, bar = nan, barBeat = nan, beat = nan, beatsPerBar = nan, beatUnit = nan;
};

// The last three members are what a new clock must hold after reading the fields, so a case about
// a rejected or missing field expects the clock's starting value there.
struct ClockCase {
    const char* what;
    Fields fields;
    double beats, tempo;
    bool rolling;
};

// Writes the object header, then a key and a value for each field present, and closes the frame
// before returning. The caller reads the returned storage as an LV2_Atom_Object, so it must
// outlive that use.
std::vector<uint64_t> forgePosition(const Fields& f) {
    // 64-bit elements give the storage the 8-byte alignment atoms need. All seven fields take 16 +
    // 7 * 24 = 184 of the 512 bytes.
    std::vector<uint64_t> buffer(64, 0);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, lv2test::uridMap());
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(buffer.data()), buffer.size() * 8);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, lv2test::urid(LV2_TIME__Position));
    const auto number = [&](const char* key, double v, bool asLong = false) {
        // Only NaN is skipped; infinity is written as a real value, which the cases with infinite
        // input depend on.
        if (std::isnan(v)) return;
        lv2_atom_forge_key(&forge, lv2test::urid(key));
        if (asLong) {
            lv2_atom_forge_long(&forge, static_cast<int64_t>(v));
        } else {
            lv2_atom_forge_float(&forge, static_cast<float>(v));
        }
    };
    number(LV2_TIME__beatsPerMinute, f.bpm);
    number(LV2_TIME__speed, f.speed);
    number(LV2_TIME__bar, f.bar, true);
    number(LV2_TIME__barBeat, f.barBeat);
    // The beat count goes out as a double and the beat unit below as an int, beside the float and
    // long fields, so the reader meets four number types in one object.
    if (!std::isnan(f.beat)) {
        lv2_atom_forge_key(&forge, lv2test::urid(LV2_TIME__beat));
        lv2_atom_forge_double(&forge, f.beat);
    }
    number(LV2_TIME__beatsPerBar, f.beatsPerBar);
    if (!std::isnan(f.beatUnit)) {
        lv2_atom_forge_key(&forge, lv2test::urid(LV2_TIME__beatUnit));
        lv2_atom_forge_int(&forge, static_cast<int32_t>(f.beatUnit));
    }
    lv2_atom_forge_pop(&forge, &frame);
    return buffer;
}

TEST(HostClock, PositionsInQuarterNotes) {
    // clang-format off
    const ClockCase cases[] = {
        // what                                  bpm    speed bar  barBeat beat  perBar unit   beats  tempo  rolling
        {"4/4, bar and beat",                    {140,  1,    3,   1.5,    nan,  4,     4},    13.5,  140,   true},
        {"the beat count alone",                 {90,   1,    nan, nan,    22.25, nan,  nan},  22.25, 90,    true},
        {"6/8: eighth-note beats",               {120,  1,    2,   3,      nan,  6,     8},    7.5,   120,   true},
        {"2/2: half-note beats",                 {100,  0,    1,   1,      nan,  2,     2},    6.0,   100,   false},
        {"tempo 0 keeps the tempo",              {0,    1,    nan, nan,    4,    nan,   nan},  4.0,   120,   true},
        {"a negative tempo keeps the tempo",     {-60,  1,    nan, nan,    4,    nan,   nan},  4.0,   120,   true},
        {"an infinite tempo keeps the tempo",    {std::numeric_limits<double>::infinity(), 1, nan, nan, 4, nan, nan}, 4.0, 120, true},
        {"an infinite position keeps the place", {120,  1,    nan, nan,    std::numeric_limits<double>::infinity(), nan, nan}, 0.0, 120, true},
        {"beat unit 0 counts quarters",          {120,  1,    1,   0,      nan,  4,     0},    4.0,   120,   true},
        {"no speed: stopped as before",          {120,  nan,  nan, nan,    8,    nan,   nan},  8.0,   120,   false},
    };
    // clang-format on
    Urids urids{};
    mapUrids(*lv2test::uridMap(), urids);
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new clock for each case keeps values from leaking between rows; the kept values in the
        // table (tempo 120, beat 0, stopped) are its starting ones.
        HostClock clock;
        const std::vector<uint64_t> atom = forgePosition(c.fields);
        readPosition(clock, urids, reinterpret_cast<const LV2_Atom_Object*>(atom.data()));
        // Holds for the infinite position too: the object still makes the clock known although its
        // place is not taken.
        EXPECT_TRUE(clock.known);
        EXPECT_DOUBLE_EQ(clock.beats, c.beats);
        EXPECT_DOUBLE_EQ(clock.tempo, c.tempo);
        EXPECT_EQ(clock.rolling, c.rolling);
    }
}

TEST(HostClock, RunsOnAtTheTempoWhileRolling) {
    HostClock clock;
    clock.rolling = true;
    clock.tempo = 150.0;
    // 48000 frames at 48000 Hz are one second, and 150 beats a minute give 150 / 60 = 2.5 beats.
    // The second call runs the same length while stopped and must add nothing.
    advanceClock(clock, 48000, 48000.0);
    EXPECT_DOUBLE_EQ(clock.beats, 2.5);
    clock.rolling = false;
    advanceClock(clock, 48000, 48000.0);
    EXPECT_DOUBLE_EQ(clock.beats, 2.5);
}

// What counts as the host moving the song (its notes end there) and what does not.
TEST(HostClock, JumpsAreMovesOfARollingTransport) {
    const auto clock = [](bool known, bool rolling, double beats, double tempo) {
        HostClock c;
        c.known = known;
        c.rolling = rolling;
        c.beats = beats;
        c.tempo = tempo;
        return c;
    };
    struct JumpCase {
        const char* what;
        HostClock before, after;
        bool jumped;
    };
    // The rows at 0.9 and 1.1 ticks, about 0.038 and 0.046 beats, bracket the distance at which a
    // move starts to count.
    const double tick = 1.0 / 24.0;
    // Each row pairs the clock as it ran on with the one the host then reports. The reported clock
    // must be rolling for a jump, so a stop or a locate while stopped is none. A tempo change from
    // 120 to 90 counts at the same beat, but one to 120.1 does not.
    const JumpCase cases[] = {
        {"the place the clock ran to", clock(true, true, 8.0, 120.0), clock(true, true, 8.0, 120.0), false},
        {"less than a tick away", clock(true, true, 8.0, 120.0), clock(true, true, 8.0 + 0.9 * tick, 120.0),
         false},
        {"a tick and more away", clock(true, true, 8.0, 120.0), clock(true, true, 8.0 + 1.1 * tick, 120.0),
         true},
        {"a loop back", clock(true, true, 16.0, 120.0), clock(true, true, 0.0, 120.0), true},
        {"a tempo step", clock(true, true, 8.0, 120.0), clock(true, true, 8.0, 90.0), true},
        {"a ramp's step", clock(true, true, 8.0, 120.0), clock(true, true, 8.0, 120.1), false},
        {"tempos beyond the range alike", clock(true, true, 8.0, 400.0), clock(true, true, 8.0, 500.0),
         false},
        {"a start", clock(true, false, 8.0, 120.0), clock(true, true, 8.0, 120.0), true},
        {"the first position, rolling", clock(false, false, 0.0, 120.0), clock(true, true, 32.0, 120.0),
         true},
        {"a stop", clock(true, true, 8.0, 120.0), clock(true, false, 8.0, 120.0), false},
        {"a locate while stopped", clock(true, false, 8.0, 120.0), clock(true, false, 40.0, 120.0), false},
        {"to a place beyond any song", clock(true, true, 8.0, 120.0), clock(true, true, 1.0e12, 120.0),
         false},
        {"back from a place beyond any song", clock(true, true, 1.0e12, 120.0), clock(true, true, 8.0, 120.0),
         true},
    };
    for (const JumpCase& c : cases) {
        EXPECT_EQ(positionJumped(c.before, c.after, 48000.0), c.jumped) << c.what;
    }
}

TEST(HostClock, OtherObjectsAreNotPositions) {
    Urids urids{};
    mapUrids(*lv2test::uridMap(), urids);
    std::vector<uint64_t> atom = forgePosition({120, 1, nan, nan, 9, nan, nan});
    // Only the object's type changes; its fields stay readable, so a reader that skipped the type
    // check would set the beat to 9 and fail below.
    reinterpret_cast<LV2_Atom_Object*>(atom.data())->body.otype = lv2test::urid("urn:veldmoor:test#other");
    HostClock clock;
    readPosition(clock, urids, reinterpret_cast<const LV2_Atom_Object*>(atom.data()));
    EXPECT_FALSE(clock.known);
    EXPECT_DOUBLE_EQ(clock.beats, 0.0);
}

}  // namespace
}  // namespace mpc
