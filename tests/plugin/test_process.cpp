// Audio through the host: the start-up song plays, outputs are overwritten, the host is asked
// for its time once per block, the transport decides playback in "Transport" mode only with a
// valid position, and a host passing one buffer for both outputs gets the mono fold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/plugin/host_fixture.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

VstTimeInfo transport(std::int32_t flags, double ppq = 0.0, double tempo = 120.0) {
    VstTimeInfo info = {};
    info.flags = flags;
    info.ppqPos = ppq;
    info.tempo = tempo;
    info.sampleRate = 44100.0;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    return info;
}

}  // namespace

TEST(Process, StartUpSongPlaysFiniteAudioFromTheFirstBlocks) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.resume(44100.0f, 512);
    StereoBlock block = host.render(44100 * 2, 512);
    EXPECT_TRUE(allFinite(block.left) && allFinite(block.right));
    EXPECT_GT(peak(block.left), 0.001f);
    EXPECT_GT(peak(block.right), 0.001f);
    EXPECT_LE(peak(block.left), 1.0f);
}

TEST(Process, OutputsAreOverwrittenWhenNothingPlays) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.setParameter(6, 0.0f);  // play off from the start: the engine stays silent
    host.resume();
    std::vector<float> left(512, 7.0f), right(512, -7.0f);
    host.process(left.data(), right.data(), 512);
    EXPECT_EQ(left, std::vector<float>(512, 0.0f));
    EXPECT_EQ(right, std::vector<float>(512, 0.0f));
}

TEST(Process, HostTimeIsAskedOncePerBlockAndNeverForEmptyBlocks) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.resume();
    const int before = host.timeQueries.load();
    host.render(512 * 5, 512);
    EXPECT_EQ(host.timeQueries.load(), before + 5);
    std::vector<float> left(16), right(16);
    host.process(left.data(), right.data(), 0);
    EXPECT_EQ(host.timeQueries.load(), before + 5);
}

TEST(Process, TransportModePlaysOnlyWithAPlayingHostAndAValidPosition) {
    struct Case {
        const char* what;
        bool timeInfo;
        std::int32_t flags;
        bool sounds;
    };
    const Case cases[] = {
        {"no time information", false, 0, false},
        {"stopped host", true, kVstPpqPosValid | kVstTempoValid, false},
        {"playing without a position", true, kVstTransportPlaying | kVstTempoValid, false},
        {"playing with a position", true, kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid, true},
    };
    for (const Case& c : cases) {
        TestHost host;
        ASSERT_TRUE(host.open());
        host.setParameter(7, 0.5f);  // run: "Transport"
        VstTimeInfo info = transport(c.flags);
        host.setTimeInfo(c.timeInfo ? &info : nullptr);
        host.resume();
        float loudest = 0.0f;
        for (int b = 0; b < 172; ++b) {  // two seconds, the position advancing with the blocks
            info.ppqPos = b * 512.0 / 22050.0;
            info.samplePos = b * 512.0;
            if (c.timeInfo) host.setTimeInfo(&info);
            StereoBlock block = host.render(512, 512);
            loudest = std::max(loudest, std::max(peak(block.left), peak(block.right)));
        }
        EXPECT_EQ(loudest > 0.001f, c.sounds) << c.what << " peak " << loudest;
    }
}

TEST(Process, OneBufferForBothOutputsGetsTheAverageOfBothChannels) {
    // Two fresh instances play the same start-up song: one renders stereo, the other is handed
    // the same 10000-sample buffer for both outputs.
    TestHost stereo;
    TestHost mono;
    ASSERT_TRUE(stereo.open() && mono.open());
    stereo.resume(44100.0f, 10000);
    mono.resume(44100.0f, 10000);
    // Skip the first second so the comparison sees sound, in the same blocks on both.
    stereo.render(44100, 4410);
    mono.render(44100, 4410);

    std::vector<float> left(10000, 3.0f), right(10000, 3.0f);
    stereo.process(left.data(), right.data(), 10000);
    std::vector<float> shared(10000, 3.0f);
    mono.process(shared.data(), shared.data(), 10000);

    float loudest = 0.0f;
    for (int i = 0; i < 8192; ++i) {
        ASSERT_EQ(shared[static_cast<std::size_t>(i)],
                  (left[static_cast<std::size_t>(i)] + right[static_cast<std::size_t>(i)]) * 0.5f)
            << i;
        loudest = std::max(loudest, std::fabs(shared[static_cast<std::size_t>(i)]));
    }
    EXPECT_GT(loudest, 0.0f);
    for (int i = 8192; i < 10000; ++i) ASSERT_EQ(shared[static_cast<std::size_t>(i)], 0.0f) << i;
}
