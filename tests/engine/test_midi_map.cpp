// The velocity rule of the MIDI the instrument plays: amplitude times 127, halves away from zero,
// held to 1..127, the same on every target for any amplitude.
#include <gtest/gtest.h>

#include <limits>

#include "engine/midi_map.h"

namespace mpc {
namespace {

TEST(MidiMap, VelocityRoundsAndStaysInRangeForAnyAmplitude) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // clang-format off
    const struct { float amplitude; int32_t velocity; } cases[] = {
        {1.0f, 127}, {0.5f, 64},  // 63.5 rounds up
        {62.5f / 127.0f, 63}, {100.0f / 127.0f, 100},
        {0.0f, 1}, {0.001f, 1}, {-0.5f, 1}, {2.0f, 127}, {1e30f, 127},
        {inf, 127}, {-inf, 1}, {std::numeric_limits<float>::quiet_NaN(), 1},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(midiVelocityOf(c.amplitude), c.velocity) << c.amplitude;
}

}  // namespace
}  // namespace mpc
