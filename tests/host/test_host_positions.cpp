// Host song positions through the built library: a position outside any sane range counts as no
// position, so one absurd block neither freezes the free-running song nor survives a resume.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/host/host_fixture.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

// The quietest of the windows of a render: zero when the song has stopped sounding anywhere.
float quietestWindow(const StereoBlock& block, size_t window) {
    float quietest = std::numeric_limits<float>::infinity();
    for (size_t at = 0; at + window <= block.left.size(); at += window) {
        const std::vector<float> part(block.left.begin() + static_cast<long>(at),
                                      block.left.begin() + static_cast<long>(at + window));
        quietest = std::min(quietest, peak(part));
    }
    return quietest;
}

TEST(HostPositions, AnAbsurdPositionNeverFreezesTheFreeRunningSong) {
    const double positions[] = {1e15, 1e18, 1e300, -1e15, 1.0e9,
                                std::numeric_limits<double>::infinity()};
    for (double ppq : positions) {
        SCOPED_TRACE(ppq);
        TestHost host;
        ASSERT_TRUE(host.open());
        host.resume();
        host.setTimeInfo(nullptr);
        ASSERT_GT(quietestWindow(host.render(44100, 512), 22050), 0.0f) << "the start-up song plays";

        VstTimeInfo info = {};
        info.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid;
        info.tempo = 120.0;
        info.ppqPos = ppq;
        host.setTimeInfo(&info);
        host.render(512, 512);
        host.setTimeInfo(nullptr);
        // every half second of the next four still sounds: the song runs on
        EXPECT_GT(quietestWindow(host.render(4 * 44100, 512), 22050), 0.0f);
        host.suspend();
        host.resume();
        EXPECT_GT(quietestWindow(host.render(4 * 44100, 512), 22050), 0.0f) << "after a resume";
    }
}

}  // namespace
