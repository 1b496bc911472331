// Bounces through the built library as a host makes them, in "Transport" run mode: a bounce from
// a position gives the same samples every time, whatever the instance played before and however
// long the transport stood still, once everything that sounded has died away; and the same
// samples as a fresh instance that bounces from there at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/parameters.h"
#include "tests/plugin/host_fixture.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

constexpr float rate = 44100.0f;
constexpr double samplesPerBeat = 22050.0;  // 120 beats per minute
constexpr std::int32_t hostBlock = 512;

// frames in host blocks with the transport playing from `fromBeats`, or stopped there.
StereoBlock transport(TestHost& host, double fromBeats, std::int32_t frames, bool playing) {
    StereoBlock out;
    out.left.assign(static_cast<std::size_t>(frames), 0.0f);
    out.right.assign(static_cast<std::size_t>(frames), 0.0f);
    for (std::int32_t done = 0; done < frames;) {
        const std::int32_t n = std::min(hostBlock, frames - done);
        VstTimeInfo info = {};
        info.flags = kVstPpqPosValid | kVstTempoValid | (playing ? kVstTransportPlaying : 0);
        info.tempo = 120.0;
        info.sampleRate = rate;
        info.ppqPos = playing ? fromBeats + done / samplesPerBeat : fromBeats;
        info.samplePos = info.ppqPos * samplesPerBeat;
        host.setTimeInfo(&info);
        host.process(out.left.data() + done, out.right.data() + done, n);
        done += n;
    }
    return out;
}

bool silent(const StereoBlock& block) { return peak(block.left) == 0.0f && peak(block.right) == 0.0f; }

// The transport stands at atBeats until a second comes out as exact silence, then half a minute
// more (the tails of long repeats end in silence a line length before the echo is at rest).
void waitForSilence(TestHost& host, double atBeats) {
    const std::int32_t second = static_cast<std::int32_t>(rate);
    std::int32_t seconds = 0;
    while (seconds < 120 && !silent(transport(host, atBeats, second, false))) ++seconds;
    ASSERT_LT(seconds, 120) << "the tails never end";
    transport(host, atBeats, 30 * second, false);
}

void openInTransportMode(TestHost& host) {
    ASSERT_TRUE(host.open());
    host.resume(rate, hostBlock);
    host.setParameter(paramRun, 0.5f);  // "Transport"
}

bool sameSamples(const StereoBlock& a, const StereoBlock& b) {
    return a.left == b.left && a.right == b.right;
}

TEST(RepeatableBounces, BouncesFromAPositionAreTheSameAfterAnythingAndAsFromAFreshInstance) {
    constexpr std::int32_t frames = static_cast<std::int32_t>(rate * 4.0f);
    for (double from : {0.0, 8.0}) {
        SCOPED_TRACE(testing::Message() << "from beat " << from);
        TestHost fresh;
        openInTransportMode(fresh);
        const StereoBlock reference = transport(fresh, from, frames, true);
        ASSERT_GT(peak(reference.left), 0.0f);

        TestHost host;
        openInTransportMode(host);
        transport(host, from, static_cast<std::int32_t>(rate * 1.7f), false);  // stopped a while
        EXPECT_TRUE(sameSamples(transport(host, from, frames, true), reference)) << "after standing still";
        transport(host, 3.0, static_cast<std::int32_t>(rate * 2.5f), true);  // elsewhere in the song
        waitForSilence(host, 8.0);
        EXPECT_TRUE(sameSamples(transport(host, from, frames, true), reference)) << "after a stop";
    }
}

}  // namespace
