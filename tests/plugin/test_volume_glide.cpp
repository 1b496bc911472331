// A volume change a host sets between two blocks reaches the output as a glide, not a jump:
// two instances play the start-up song bit for bit alike until one of them turns its volume down.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "tests/plugin/host_fixture.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

TEST(VolumeGlide, AVolumeStepSetBetweenBlocksGlidesOverMillisecondsInsteadOfJumping) {
    TestHost turned;
    TestHost held;
    ASSERT_TRUE(turned.open());
    ASSERT_TRUE(held.open());
    turned.resume(44100.0f, 512);
    held.resume(44100.0f, 512);
    const StereoBlock before = turned.render(44100, 512);
    ASSERT_EQ(before.left, held.render(44100, 512).left);
    turned.setParameter(0, 0.1f);  // volume 0.5 -> 0.1: the gain falls from 1 to 0.2
    const StereoBlock x = turned.render(22050, 512);
    const StereoBlock y = held.render(22050, 512);
    // Below the limiter's knee the turned output is the held one times its gain.
    double previous = -1.0;
    double largestJump = 0.0;
    std::size_t lastFull = 0;              // last measured frame still at the old gain
    std::size_t firstLow = x.left.size();  // first measured frame at the new gain
    for (std::size_t i = 0; i < x.left.size(); ++i) {
        if (std::fabs(y.left[i]) < 0.02f || std::fabs(y.left[i]) > 0.75f) {
            previous = -1.0;
            continue;
        }
        const double gain = double(x.left[i]) / y.left[i];
        if (previous >= 0.0) largestJump = std::max(largestJump, std::fabs(gain - previous));
        previous = gain;
        if (gain > 0.999) lastFull = i;
        if (gain < 0.201 && firstLow == x.left.size()) firstLow = i;
    }
    ASSERT_LT(firstLow, x.left.size()) << "the volume came down";
    EXPECT_LT(largestJump, 0.05) << "a step would jump by 0.8";
    EXPECT_GE(firstLow - lastFull, 300u) << "over about 8 ms";
    EXPECT_LE(firstLow - lastFull, 1000u);
}

}  // namespace
