// The song history behind previous and next, through the host: walking back and forth, composing
// after going back drops the forward entries, the ends do nothing but reset their buttons, and
// the history keeps the latest 64 songs.
#include <gtest/gtest.h>

#include <vector>

#include "tests/plugin/worker_rig.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

std::vector<std::uint32_t> rollTimes(TestHost& host, int count) {
    std::vector<std::uint32_t> seeds;
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(press(host, rollButton));
        seeds.push_back(inPlay(host).seed);
    }
    return seeds;
}

TEST(History, PreviousAndNextWalkTheSongsAndRollDropsTheForwardOnes) {
    TestHost host;
    ASSERT_TRUE(host.open());
    const ChunkExtension startup = inPlay(host);
    const std::vector<std::uint32_t> s = rollTimes(host, 3);  // history s0 s1 s2 s3, at 3

    ASSERT_TRUE(press(host, prevButton));
    EXPECT_EQ(inPlay(host).seed, s[1]);
    ASSERT_TRUE(press(host, prevButton));
    EXPECT_EQ(inPlay(host).seed, s[0]);  // at 1
    ASSERT_TRUE(press(host, nextButton));
    EXPECT_EQ(inPlay(host).seed, s[1]);  // at 2
    ASSERT_TRUE(press(host, prevButton));
    EXPECT_EQ(inPlay(host).seed, s[0]);  // at 1 again

    const std::vector<std::uint32_t> s4 = rollTimes(host, 1);  // drops s2 and s3, appends at 2
    EXPECT_EQ(pressExpectingNothing(host, nextButton), 1);     // nothing after the new song
    ASSERT_TRUE(press(host, prevButton));                      // back past the sentinel's dice
    EXPECT_EQ(inPlay(host).seed, s4[0]);
    ASSERT_TRUE(press(host, prevButton));
    EXPECT_EQ(inPlay(host).seed, s[0]);
    ASSERT_TRUE(press(host, prevButton));
    const ChunkExtension back = inPlay(host);
    EXPECT_TRUE(sameWords(toRequest(back), toRequest(startup)));  // the start-up song, whole
    EXPECT_EQ(pressExpectingNothing(host, prevButton), 1);        // at 0: nothing before it
}

TEST(History, PreviousRecomposesTheSameSongWithWriteBack) {
    TestHost host;
    ASSERT_TRUE(host.open());
    const ChunkExtension first = inPlay(host);
    const float delayMix = host.getParameter(60);
    rollTimes(host, 1);
    host.setParameter(60, 0.01f);  // the user turns the delay down
    host.setParameter(36, 0.9f);   // and the lead tone up
    ASSERT_TRUE(press(host, prevButton));
    const ChunkExtension again = inPlay(host);
    EXPECT_TRUE(sameWords(toRequest(again), toRequest(first)));
    EXPECT_EQ(again.heldKey, first.heldKey);
    EXPECT_FALSE(again.keyHeld);
    EXPECT_EQ(host.getParameter(60), delayMix);  // the song's own suggestion again
    EXPECT_EQ(host.getParameter(36), 0.5f);
}

TEST(History, KeepsTheLatest64Songs) {
    TestHost host;
    ASSERT_TRUE(host.open());
    const std::vector<std::uint32_t> s = rollTimes(host, 64);  // 65 entries: the start-up song goes
    for (int back = 62; back >= 0; --back) {
        ASSERT_TRUE(press(host, prevButton)) << back;
        ASSERT_EQ(inPlay(host).seed, s[back]) << back;
    }
    // At the oldest kept entry (position 0): the start-up song is no longer reachable.
    EXPECT_EQ(pressExpectingNothing(host, prevButton), 1);
    EXPECT_EQ(inPlay(host).seed, s[0]);
}

}  // namespace
