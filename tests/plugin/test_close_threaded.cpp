// effClose while the worker is busy: the destructor waits for the running command and the
// current pass, then frees everything (the sanitizer builds turn any late access into a failure).
#include <gtest/gtest.h>

#include <thread>

#include "tests/plugin/worker_rig.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

TEST(Close, WhileARollComposes) {
    for (int i = 0; i < 4; ++i) {
        TestHost host;
        ASSERT_TRUE(host.open());
        host.setParameter(rollButton, 1.0f);
        // The button springs back just before its command runs: close inside the command.
        ASSERT_TRUE(waitUntil([&] { return host.getParameter(rollButton) == 0.0f; }, workerWaitMs));
        host.close();
        EXPECT_FALSE(host.open());
    }
}

TEST(Close, RightAfterPressingEveryButtonAndLoadingAChunk) {
    std::vector<std::uint8_t> chunk;
    {
        TestHost source;
        ASSERT_TRUE(source.open());
        chunk = source.getChunk();
    }
    for (int delayMs : {0, 1, 7, 20}) {
        TestHost host;
        ASSERT_TRUE(host.open());
        ASSERT_EQ(host.setChunk(chunk), 1);
        for (std::int32_t b : {1, 3, 4, 5, 31, 32, 33, 34, 35}) host.setParameter(b, 1.0f);
        host.setParameter(genreParam, 7.0f / 11.0f);
        sleepMs(delayMs);
        host.close();
        EXPECT_FALSE(host.open());
    }
}

TEST(Close, WhileTheAudioThreadRendersAndTheWorkerComposes) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.resume(44100.0f, 64);
    host.setParameter(rollButton, 1.0f);
    // The host stops its audio calls before effClose, as hosts do; the worker is mid-command.
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        for (int block = 0; block < 400; ++block) host.process(left.data(), right.data(), 64);
    });
    audio.join();
    host.setParameter(mutateButton, 1.0f);
    host.close();
    EXPECT_FALSE(host.open());
}

}  // namespace
