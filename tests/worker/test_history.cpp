// The song history as a record of its own: composing appends and discards the forward entries,
// previous and next walk it without changing it, and the oldest of 65 entries is pushed out.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "worker/history.h"

namespace mpc {
namespace {

// Drives a SongHistory through pushHistory, stepBack and stepForward and checks what a caller can
// see of it: the list of entries, the position in that list and the request a step hands back.
// Requests are told apart by seed alone, which requestWithSeed sets and seedsOf reads back in list
// order. Each test makes its own history, so they share no state and can run in any order.
SongRequest requestWithSeed(std::uint32_t seed) {
    SongRequest request;
    request.seed = seed;
    return request;
}

std::vector<std::uint32_t> seedsOf(const SongHistory& history) {
    std::vector<std::uint32_t> seeds;
    for (const SongRequest& r : history.entries) seeds.push_back(r.seed);
    return seeds;
}

TEST(SongHistory, ComposingAfterGoingBackDiscardsTheForwardEntries) {
    SongHistory history;
    for (std::uint32_t seed = 0; seed < 4; ++seed)
        pushHistory(history, requestWithSeed(seed));  // start-up + 3 rolls
    EXPECT_EQ(history.position, 3);

    SongRequest request;
    ASSERT_TRUE(stepBack(history, request));
    ASSERT_TRUE(stepBack(history, request));
    // The position was 3, so two steps back lead over seed 2 to seed 1 at index 1.
    EXPECT_EQ(request.seed, 1u);
    EXPECT_EQ(history.position, 1);
    EXPECT_EQ(seedsOf(history), (std::vector<std::uint32_t>{0, 1, 2, 3}));  // walking changes nothing

    // Pushing at position 1 keeps indexes 0 and 1, drops seeds 2 and 3, and puts seed 9 at index
    // 2.
    pushHistory(history, requestWithSeed(9));
    EXPECT_EQ(seedsOf(history), (std::vector<std::uint32_t>{0, 1, 9}));
    EXPECT_EQ(history.position, 2);
}

TEST(SongHistory, PreviousAtTheStartAndNextAtTheEndDoNothing) {
    SongHistory history;
    SongRequest request = requestWithSeed(77);
    EXPECT_FALSE(stepBack(history, request));
    EXPECT_FALSE(stepForward(history, request));
    EXPECT_EQ(history.position, -1);

    pushHistory(history, requestWithSeed(1));
    pushHistory(history, requestWithSeed(2));
    EXPECT_FALSE(stepForward(history, request));
    EXPECT_EQ(history.position, 1);
    ASSERT_TRUE(stepBack(history, request));
    EXPECT_FALSE(stepBack(history, request));
    EXPECT_EQ(history.position, 0);
    EXPECT_EQ(request.seed, 1u);
    ASSERT_TRUE(stepForward(history, request));
    EXPECT_EQ(request.seed, 2u);
}

TEST(SongHistory, TheSixtyFifthEntryPushesOutTheOldest) {
    SongHistory history;
    // The bound is inclusive: seeds 0 to 64 make 65 pushes.
    for (std::uint32_t seed = 0; seed <= 64; ++seed) pushHistory(history, requestWithSeed(seed));
    ASSERT_EQ(history.entries.size(), static_cast<std::size_t>(kHistoryLimit));
    EXPECT_EQ(history.entries.front().seed, 1u);
    EXPECT_EQ(history.entries.back().seed, 64u);
    EXPECT_EQ(history.position, 63);
}

}  // namespace
}  // namespace mpc
