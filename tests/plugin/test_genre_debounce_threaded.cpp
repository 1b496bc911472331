// The genre parameter through the host: a change composes one new song in the new genre once
// the value has rested 300 ms; a change undone before then composes nothing.
#include <gtest/gtest.h>

#include "tests/plugin/worker_rig.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

float genreValue(int genre) { return static_cast<float>(genre) / 11.0f; }

TEST(GenreDebounce, RestingValueComposesOneSongInThatGenre) {
    TestHost host;
    ASSERT_TRUE(host.open());
    const float mark = pulseMark(host);
    const ChunkExtension before = inPlay(host);
    host.setParameter(genreParam, genreValue(4));
    ASSERT_TRUE(waitForSong(host, mark, [](const ChunkExtension& e) { return e.genre == 4; }));
    sleepMs(700);  // well past another debounce period: no second song follows
    EXPECT_EQ(rebuildsBetween(mark, pulseMark(host)), 1);
    const ChunkExtension after = inPlay(host);
    EXPECT_NE(after.seed, before.seed);  // composed as a roll
    EXPECT_FALSE(after.anyLocked);
}

TEST(GenreDebounce, ChangeUndoneWithinTheRestComposesNothing) {
    TestHost host;
    ASSERT_TRUE(host.open());
    const float first = pulseMark(host);
    host.setParameter(genreParam, genreValue(3));
    ASSERT_TRUE(waitForSong(host, first, [](const ChunkExtension& e) { return e.genre == 3; }));
    const float mark = pulseMark(host);
    const std::uint32_t seed = inPlay(host).seed;

    // 3 -> 4 -> 3, the 4 held for about one worker pass.
    host.setParameter(genreParam, genreValue(4));
    sleepMs(40);
    host.setParameter(genreParam, genreValue(3));
    sleepMs(900);
    EXPECT_EQ(rebuildsBetween(mark, pulseMark(host)), 0);
    EXPECT_EQ(inPlay(host).seed, seed);

    // Left at 4, it composes once.
    host.setParameter(genreParam, genreValue(4));
    ASSERT_TRUE(waitForSong(host, mark, [](const ChunkExtension& e) { return e.genre == 4; }));
    sleepMs(700);
    EXPECT_EQ(rebuildsBetween(mark, pulseMark(host)), 1);
}

TEST(GenreDebounce, AnyGenreRollsAGenreFromTheSeed) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.setParameter(genreParam, 0.0f);
    const std::uint32_t seed = inPlay(host).seed;
    ASSERT_TRUE(waitUntil([&] { return inPlay(host).seed != seed; }, workerWaitMs));
    const ChunkExtension after = inPlay(host);
    EXPECT_GE(after.genre, 1);
    EXPECT_LE(after.genre, 11);
    EXPECT_EQ(after.genre, deriveRequest(after.seed, 0, nullptr, false, SongRequest{}).genre);
}

}  // namespace
