// Host song positions and block sizes through the built library: two bounces of the start-up song
// in different block sizes are the same samples, and a position outside any sane range counts as
// no position, so one absurd block neither freezes the free-running song nor survives a resume. A
// host's loop, told with the cycle positions, reaches the engine and keeps every block size's samples.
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

// A host looping [0, loopEnd) beats at 120 beats per minute, in blocks of the given sizes (cycled)
// split at each wrap, telling the loop with `cycleFlags` (0: not at all) and the given ends.
StereoBlock loopBounce(float rate, double loopEnd, std::int32_t cycleFlags, double cycleStart,
                       double cycleEnd, const std::vector<std::int32_t>& sizes, std::int32_t frames) {
    TestHost host;
    EXPECT_TRUE(host.open());
    host.resume(rate, 4096);
    const double samplesPerBeat = rate / 2.0;
    const auto loopFrames = static_cast<std::int32_t>(loopEnd * samplesPerBeat);
    StereoBlock out;
    out.left.assign(static_cast<std::size_t>(frames), 0.0f);
    out.right.assign(static_cast<std::size_t>(frames), 0.0f);
    std::size_t call = 0;
    for (std::int32_t done = 0; done < frames; ++call) {
        const std::int32_t played = done % loopFrames;
        const std::int32_t n = std::min({sizes[call % sizes.size()], frames - done, loopFrames - played});
        VstTimeInfo info = {};
        info.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | cycleFlags;
        info.tempo = 120.0;
        info.samplePos = done;
        info.ppqPos = played / samplesPerBeat;
        info.cycleStartPos = cycleStart;
        info.cycleEndPos = cycleEnd;
        host.setTimeInfo(&info);
        host.process(out.left.data() + done, out.right.data() + done, n);
        done += n;
    }
    return out;
}

constexpr std::int32_t toldCycle = kVstTransportCycleActive | kVstCyclePosValid;

TEST(HostPositions, AToldLoopIsPlannedAcrossItsEnd) {
    // The same loop told and not told: the same samples until the mix, running ahead, reaches the
    // loop's end; from there the told one plays the loop's start where the other still plays what
    // lies beyond the end (and takes it back when the host wraps).
    for (const float rate : {44100.0f, 48000.0f}) {
        SCOPED_TRACE(rate);
        const auto end = static_cast<std::int32_t>(2.0 * rate);  // beat 4
        const StereoBlock told = loopBounce(rate, 4.0, toldCycle, 0.0, 4.0, {512}, end + 4096);
        const StereoBlock untold = loopBounce(rate, 4.0, 0, 0.0, 4.0, {512}, end + 4096);
        const StereoBlock flagless = loopBounce(rate, 4.0, kVstCyclePosValid, 0.0, 4.0, {512}, end + 4096);
        EXPECT_TRUE(untold.left == flagless.left) << "a loop the host does not play is no loop";
        const auto lead = static_cast<std::int32_t>(rate * 0.02);  // the run-ahead is well within
        for (std::int32_t i = 0; i < end - lead; ++i) {
            ASSERT_EQ(told.left[static_cast<std::size_t>(i)], untold.left[static_cast<std::size_t>(i)]) << i;
        }
        bool differs = false;
        for (std::int32_t i = end - lead; i < end + 4096; ++i) {
            differs =
                differs || told.left[static_cast<std::size_t>(i)] != untold.left[static_cast<std::size_t>(i)];
        }
        EXPECT_TRUE(differs) << "the told loop reaches the engine";
    }
}

TEST(HostPositions, AToldLoopPlaysTheSameSamplesInAnyBlockSizes) {
    const std::vector<std::vector<std::int32_t>> splits = {
        {1}, {64}, {441}, {4096}, {3, 700, 32, 1, 2047, 90}};
    for (const float rate : {44100.0f, 48000.0f}) {
        SCOPED_TRACE(rate);
        const auto frames = static_cast<std::int32_t>(3.5 * 2.0 * rate);  // three and a half passes
        const StereoBlock reference = loopBounce(rate, 4.0, toldCycle, 0.0, 4.0, {512}, frames);
        ASSERT_GT(peak(reference.left), 0.0f);
        for (const auto& sizes : splits) {
            SCOPED_TRACE(sizes[0]);
            const StereoBlock other = loopBounce(rate, 4.0, toldCycle, 0.0, 4.0, sizes, frames);
            EXPECT_TRUE(other.left == reference.left && other.right == reference.right);
        }
    }
}

TEST(HostPositions, ALoopWithoutSaneEndsIsNoLoop) {
    // the host loops [0, 4) but tells ends that make no loop: it plays as a loop not told
    const auto frames = static_cast<std::int32_t>(2.0 * 44100.0 + 8192);
    const StereoBlock untold = loopBounce(44100.0f, 4.0, 0, 0.0, 4.0, {512}, frames);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double ends[][2] = {{nan, 4.0}, {0.0, nan}, {4.0, 0.0}, {0.0, 0.0}, {0.0, 1e300}, {0.0, 0.001}};
    for (const auto& e : ends) {
        SCOPED_TRACE(testing::Message() << e[0] << ".." << e[1]);
        const StereoBlock told = loopBounce(44100.0f, 4.0, toldCycle, e[0], e[1], {512}, frames);
        EXPECT_TRUE(told.left == untold.left && told.right == untold.right);
    }
}

}  // namespace
