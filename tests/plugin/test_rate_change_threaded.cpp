// A host that changes the sample rate or block size while its audio thread keeps processing
// (outside the suspend the interface asks for): preparing happens where the rate is set, and it
// must never resize what a running audio call is rendering into. The address-sanitizer build
// turns a line freed under the audio call into a failure; here the output stays finite.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/plugin/host_fixture.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

TEST(RateChange, ChangesDuringProcessingNeverPullLinesFromUnderTheAudioCall) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.resume(44100.0f, 256);
    host.setParameter(60, 1.0f);  // the echo line in play
    host.setParameter(63, 1.0f);  // the reverb too

    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        while (!stop.load() || blocks.load() < 200) {
            host.process(left.data(), right.data(), 256);
            if (!allFinite(left) || !allFinite(right)) finite.store(false);
            blocks.fetch_add(1);
        }
    });
    const float rates[] = {48000.0f, 96000.0f, 22050.0f, 44100.0f};
    for (int round = 0; round < 120; ++round) {
        host.dispatch(effSetSampleRate, 0, 0, nullptr, rates[round % 4]);
        host.dispatch(effSetBlockSize, 0, 64 + 64 * (round % 3));
        std::this_thread::yield();
    }
    stop.store(true);
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_GE(blocks.load(), 200);

    // Settled at the last rate, it plays.
    const StereoBlock block = host.render(44100, 256);
    EXPECT_GT(peak(block.left) + peak(block.right), 0.0f);
}

}  // namespace
