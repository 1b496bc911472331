// The profile table is built exactly once even when the first lookups race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "generator/genre_profiles.h"

namespace mpc {
namespace {

// Eight threads spin on one atomic flag so that their lookups start close together, and they note
// the profile addresses they see, which the main thread compares after joining them.
TEST(GenreProfileThreaded, ConcurrentFirstLookupsSeeOneCompleteTable) {
    constexpr int threadCount = 8;
    std::atomic<bool> go{false};
    std::vector<const GenreProfile*> seen(threadCount * genreCount, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            for (int g = 1; g <= genreCount; ++g) {
                const GenreProfile& p = genreProfile(g);
                // A slot stays null if the profile looks incomplete, which fails the later
                // comparison. The index gives each thread its own run of genreCount slots, so no
                // two threads write the same element.
                if (p.genreId == g && p.nameFirstWords.size() == 7) seen[t * genreCount + g - 1] = &p;
            }
        });
    }
    go.store(true, std::memory_order_release);
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < threadCount; ++t) {
        for (int g = 1; g <= genreCount; ++g) {
            EXPECT_EQ(seen[t * genreCount + g - 1], &genreProfile(g)) << "thread " << t << " genre " << g;
        }
    }
}

}  // namespace
}  // namespace mpc
