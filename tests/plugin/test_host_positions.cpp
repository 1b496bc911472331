// Host song positions and block sizes through the built library: two bounces of the start-up song
// in different block sizes are the same samples, and a position outside any sane range counts as
// no position, so one absurd block neither freezes the free-running song nor survives a resume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/plugin/host_fixture.h"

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

// A bounce of the start-up song by a fresh instance in blocks of the given sizes (cycled), with the
// transport playing from 0 or without time information.
StereoBlock bounce(const std::vector<std::int32_t>& sizes, bool transport, std::int32_t frames) {
    TestHost host;
    EXPECT_TRUE(host.open());
    host.resume(44100.0f, 4096);
    StereoBlock out;
    out.left.assign(static_cast<std::size_t>(frames), 0.0f);
    out.right.assign(static_cast<std::size_t>(frames), 0.0f);
    std::size_t call = 0;
    for (std::int32_t done = 0; done < frames; ++call) {
        const std::int32_t n = std::min(sizes[call % sizes.size()], frames - done);
        VstTimeInfo info = {};
        info.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid;
        info.tempo = 120.0;
        info.samplePos = done;
        info.ppqPos = done / 22050.0;
        host.setTimeInfo(transport ? &info : nullptr);
        host.process(out.left.data() + done, out.right.data() + done, n);
        done += n;
    }
    return out;
}

TEST(HostPositions, BouncesInAnyBlockSizesAreTheSameSamples) {
    const std::vector<std::vector<std::int32_t>> splits = {{1},    {64},   {441},
                                                           {1000}, {4096}, {3, 700, 32, 1, 2047, 90}};
    constexpr std::int32_t frames = 30000;
    for (bool transport : {true, false}) {
        SCOPED_TRACE(transport ? "transport from 0" : "no time information");
        const StereoBlock reference = bounce({512}, transport, frames);
        ASSERT_GT(peak(reference.left), 0.0f);
        for (const auto& sizes : splits) {
            SCOPED_TRACE(sizes[0]);
            const StereoBlock other = bounce(sizes, transport, frames);
            EXPECT_TRUE(other.left == reference.left && other.right == reference.right);
        }
    }
}

TEST(HostPositions, AnAbsurdPositionNeverFreezesTheFreeRunningSong) {
    const double positions[] = {1e15, 1e18, 1e300, -1e15, 1.0e9, std::numeric_limits<double>::infinity()};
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
