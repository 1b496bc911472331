// One worker pass at a time on a composer whose thread has stopped: the buttons pressed before a
// pass run in table order within it, each springing back, so what lands in one pass is judged
// without depending on when a running worker happens to scan.
#include <gtest/gtest.h>

#include <cstdint>

#include "generator/info_texts.h"
#include "tests/worker/plain_values.h"
#include "worker/composer.h"

namespace mpc {
namespace {

struct PassRig {
    test::PlainValues values;
    SoundEngine engine;
    Composer composer{engine, values.port()};
    PassRig() {
        startComposer(composer);  // the start-up song, first in the history
        stopComposer(composer);   // from here on the passes are the test's
    }
    std::uint32_t seed() { return composer.inPlay.request.seed; }
    // Presses the buttons, runs one pass and returns how many songs it composed.
    int pass(std::initializer_list<std::int32_t> buttons) {
        for (std::int32_t b : buttons) values.plain[b].store(1.0f);
        const float before = composer.infoPulse;
        workerPass(composer);
        for (std::int32_t b : buttons) EXPECT_EQ(values.plain[b].load(), 0.0f) << "button " << b;
        int rebuilds = 0;
        for (float p = before; p != composer.infoPulse && rebuilds < 8; p = advanceInfoPulse(p)) ++rebuilds;
        return rebuilds;
    }
};

TEST(WorkerPass, RollAndNextInOnePassRunRollFirst) {
    PassRig rig;
    const std::uint32_t s0 = rig.seed();
    ASSERT_EQ(rig.pass({paramRoll}), 1);
    const std::uint32_t s1 = rig.seed();
    ASSERT_EQ(rig.pass({paramRoll}), 1);
    const std::uint32_t s2 = rig.seed();
    ASSERT_EQ(rig.pass({paramPrev}), 1);
    ASSERT_EQ(rig.seed(), s1);  // history s0 s1 s2, at s1

    // Roll drops s2 and appends s3; next then finds nothing after s3 and composes nothing. Had
    // next run first, it would have gone to s2 and roll would have appended after it.
    EXPECT_EQ(rig.pass({paramRoll, paramNext}), 1);
    const std::uint32_t s3 = rig.seed();
    EXPECT_NE(s3, s1);
    EXPECT_NE(s3, s2);
    EXPECT_EQ(rig.pass({paramPrev}), 1);
    EXPECT_EQ(rig.seed(), s1);  // s2 is gone
    EXPECT_EQ(rig.pass({paramPrev}), 1);
    EXPECT_EQ(rig.seed(), s0);
    EXPECT_EQ(rig.pass({paramPrev}), 0);  // nothing before the start-up song
    EXPECT_EQ(rig.seed(), s0);
}

}  // namespace
}  // namespace mpc
