// Song hand-over through the host: one host thread rolls and mutates continuously while the
// audio thread renders tiny blocks. The audio stays finite and bounded, and no song is ever
// freed while a render call reads it (the address-sanitizer build checks every access).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "tests/plugin/worker_rig.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

TEST(HandOver, RollingWhileRenderingTinyBlocks) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.resume(44100.0f, 17);

    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::atomic<long> blocks{0};
    float worst = 0.0f;
    std::thread audio([&] {
        float left[17];
        float right[17];
        int size = 1;
        while (!stop.load()) {
            host.process(left, right, size);
            for (int i = 0; i < size; ++i) {
                if (!std::isfinite(left[i]) || !std::isfinite(right[i])) finite.store(false);
                worst = std::max(worst, std::max(std::fabs(left[i]), std::fabs(right[i])));
            }
            size = size % 17 + 1;  // 1 to 17 frames, every block boundary inside a chunk
            blocks.fetch_add(1);
        }
    });

    const std::int32_t buttons[] = {rollButton, mutateButton, diceButton + 1, rollButton, prevButton};
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(press(host, buttons[i % 5])) << i;
    stop.store(true);
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_LE(worst, 1.0f);
    EXPECT_GT(blocks.load(), 30);
}

}  // namespace
