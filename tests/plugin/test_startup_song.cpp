// The start-up song through the host: composed before VSTPluginMain returns, audible and finite
// from the first blocks, the same song in every instance, and the same audio bit for bit.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/worker_rig.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

TEST(StartupSong, IsTheStartupRequestInTheDefaultGenre) {
    TestHost host;
    ASSERT_TRUE(host.open());
    const ChunkExtension e = inPlay(host);
    const SongRequest expected = deriveRequest(0x3C7A91D6u, 1, nullptr, false, SongRequest{});
    EXPECT_TRUE(sameWords(toRequest(e), expected));
    EXPECT_EQ(e.genre, 1);
    EXPECT_FALSE(e.keyHeld);
    const std::string name = host.paramDisplay(71);
    EXPECT_NE(name.find("Hyperpop"), std::string::npos) << name;
    EXPECT_EQ(host.paramDisplay(72), "SEED 3C7A91D6");
}

TEST(StartupSong, PlaysFromTheFirstBlocks) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.resume(44100.0f, 512);
    const StereoBlock first = host.render(44100 / 4, 512);  // the first quarter second
    EXPECT_TRUE(allFinite(first.left));
    EXPECT_TRUE(allFinite(first.right));
    EXPECT_GT(peak(first.left) + peak(first.right), 0.001f);
    const StereoBlock more = host.render(44100 * 2, 512);
    EXPECT_TRUE(allFinite(more.left) && allFinite(more.right));
    EXPECT_GT(peak(more.left), 0.01f);
    EXPECT_LE(peak(more.left), 1.0f);
    EXPECT_LE(peak(more.right), 1.0f);
}

TEST(StartupSong, TwoInstancesRenderBitIdenticalAudio) {
    TestHost a;
    TestHost b;
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    a.resume(44100.0f, 256);
    b.resume(44100.0f, 256);
    // Ten seconds, in one-second pieces so a difference shows where it starts.
    for (int second = 0; second < 10; ++second) {
        const StereoBlock x = a.render(44100, 256);
        const StereoBlock y = b.render(44100, 256);
        ASSERT_EQ(x.left, y.left) << "left differs in second " << second;
        ASSERT_EQ(x.right, y.right) << "right differs in second " << second;
    }
}

}  // namespace
