// The twelve genre programs: names and order, selection resetting every parameter to the
// program's values and out-of-range selections.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/host_fixture.h"

using namespace mpc;
using namespace mpc::testhost;

// Each test opens its own TestHost and drives the plug-in through dispatcher calls and parameter
// access, so no state passes from one test to the next. Selecting program p sets the genre,
// parameter 2, to ((p + 1) % 12) / 11, because genre 0 is "Any" and its program comes last in the
// list. The tests first move parameters off the program's values, then select, so that a reset, or
// its absence, shows in the read-back.
TEST(Programs, TwelveNamedProgramsInGenreOrder) {
    TestHost host;
    ASSERT_TRUE(host.open());
    const char* names[] = {"Hyperpop Roll",    "Botanica Roll", "RnB Roll",        "Nu Disco Roll",
                           "Future Bass Roll", "Trap Roll",     "Digicore Roll",   "Synthwave Roll",
                           "Slushwave Roll",   "Nuwave Roll",   "Future RnB Roll", "Any Genre Roll"};
    for (int i = 0; i < 12; ++i) {
        VstIntPtr result = 0;
        const HostString name = host.readString(effGetProgramNameIndexed, i, 25, &result);
        EXPECT_EQ(result, 1) << i;
        EXPECT_EQ(name.text, names[i]) << i;
        EXPECT_TRUE(name.guardIntact) << i;
    }
    // Starts at 1 so that the 0 expected below has to be written by the call.
    VstIntPtr result = 1;
    const HostString beyond = host.readString(effGetProgramNameIndexed, 12, 25, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(beyond.untouched);
    EXPECT_EQ(host.readString(effGetProgramNameIndexed, -1, 25, &result).untouched, true);
    EXPECT_EQ(result, 0);
}

TEST(Programs, SelectingAProgramAppliesItsGenreAndEveryDefault) {
    TestHost host;
    ASSERT_TRUE(host.open());
    EXPECT_EQ(host.dispatch(effGetProgram), 0);
    EXPECT_EQ(host.readString(effGetProgramName, 0, 25).text, "Hyperpop Roll");
    // These four values all differ from the ones expected after the selection, so a parameter the
    // program skipped would fail its check.
    host.setParameter(0, 0.9f);   // volume
    host.setParameter(6, 0.0f);   // play off
    host.setParameter(21, 1.0f);  // lead mute on
    host.setParameter(61, 0.0f);  // delay time
    host.dispatch(effSetProgram, 0, 3);
    EXPECT_EQ(host.dispatch(effGetProgram), 3);
    EXPECT_EQ(host.readString(effGetProgramName, 0, 25).text, "Nu Disco Roll");
    // Program 3 is genre 4 of 0 to 11, hence 4/11.
    EXPECT_FLOAT_EQ(host.getParameter(2), 4.0f / 11.0f);
    EXPECT_EQ(host.paramDisplay(2), "Nu Disco");
    EXPECT_FLOAT_EQ(host.getParameter(0), 0.5f);
    EXPECT_FLOAT_EQ(host.getParameter(6), 1.0f);
    EXPECT_FLOAT_EQ(host.getParameter(21), 0.0f);
    EXPECT_FLOAT_EQ(host.getParameter(61), 0.4f);
    EXPECT_FLOAT_EQ(host.getParameter(62), 0.45f);
    EXPECT_FLOAT_EQ(host.getParameter(14), 0.5f);
}

TEST(Programs, AnyGenreProgramSelectsGenreZero) {
    TestHost host;
    ASSERT_TRUE(host.open());
    // Program 11 wraps round: (11 + 1) % 12 = 0.
    host.dispatch(effSetProgram, 0, 11);
    EXPECT_FLOAT_EQ(host.getParameter(2), 0.0f);
    EXPECT_EQ(host.paramDisplay(2), "Any");
}

TEST(Programs, OutOfRangeSelectionsChangeNothing) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.dispatch(effSetProgram, 0, 5);
    // Off the program's 0.5, so a rejected selection that still reapplied program 5 would be
    // noticed.
    host.setParameter(0, 0.8f);
    // 12 and -1 are the nearest values outside the valid 0 to 11.
    const VstIntPtr bad[] = {12, -1, 1000, static_cast<VstIntPtr>(INT32_MIN)};
    for (VstIntPtr v : bad) {
        host.dispatch(effSetProgram, 0, v);
        EXPECT_EQ(host.dispatch(effGetProgram), 5) << v;
        EXPECT_FLOAT_EQ(host.getParameter(0), 0.8f) << v;
    }
}

TEST(Programs, SelectingTheCurrentProgramAgainStillResetsTheValues) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.dispatch(effSetProgram, 0, 2);
    host.setParameter(0, 0.1f);
    host.setParameter(2, 0.0f);
    // Selecting the same number must not be skipped as no change: volume returns from 0.1 to 0.5
    // and genre from 0 to 3/11.
    host.dispatch(effSetProgram, 0, 2);
    EXPECT_FLOAT_EQ(host.getParameter(0), 0.5f);
    EXPECT_FLOAT_EQ(host.getParameter(2), 3.0f / 11.0f);
}

TEST(Programs, ProgramNameCannotBeChangedByTheHost) {
    TestHost host;
    ASSERT_TRUE(host.open());
    char name[32] = "Renamed";
    EXPECT_EQ(host.dispatch(effSetProgramName, 0, 0, name), 0);
    EXPECT_EQ(host.readString(effGetProgramName, 0, 25).text, "Hyperpop Roll");
}
