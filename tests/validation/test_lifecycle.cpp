// Open/close cycles as a host makes them when it scans, inserts and removes the plug-in: idle,
// after processing, with a roll being composed and with a loaded chunk waiting for the worker at
// the moment of effClose. Every close joins the worker (the process is back to its threads
// before the first open) and frees everything (the AddressSanitizer build reports leaks at exit).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tests/host/worker_rig.h"
#include "tests/validation/validation_rig.h"

using namespace mpc;
using namespace mpc::testhost;
using namespace mpc::validation;

namespace {

// A chunk whose request differs from the start-up song's, so loading it makes the worker compose.
std::vector<std::uint8_t> otherSongChunk() {
    TestHost source;
    EXPECT_TRUE(source.open());
    std::vector<std::uint8_t> chunk = source.getChunk();
    ChunkExtension extension;
    EXPECT_TRUE(readExtension(chunk, extension));
    extension.seed ^= 0x5A5A5A5Au;
    extension.patternSeeds[4] ^= 0x1234u;
    extension.genre = 4;
    EXPECT_TRUE(writeExtension(chunk, extension));
    return chunk;
}

struct Cycle {
    const char* what;
    bool process;         // resume and render a few blocks first
    bool rollInFlight;    // close while a roll is being composed
    bool chunkInFlight;   // close right after a chunk load
    int delayMs;          // between the last command and effClose
};

const Cycle kCycles[] = {
    {"idle", false, false, false, 0},
    {"after processing", true, false, false, 0},
    {"roll being composed", true, true, false, 0},
    {"chunk load just made", false, false, true, 0},
    {"chunk load being composed", true, false, true, 10},
};

TEST(Lifecycle, OpenCloseCyclesReturnToTheThreadsOfTheProcess) {
    const std::vector<std::uint8_t> chunk = otherSongChunk();
    ASSERT_TRUE(waitUntil([] { return threadCount() > 0; }));
    const int baseline = settledThreadCount();
    const int rounds = workFor(12, 3, 50);
    for (const Cycle& cycle : kCycles) {
        SCOPED_TRACE(cycle.what);
        for (int round = 0; round < rounds; ++round) {
            auto host = std::make_unique<TestHost>();
            ASSERT_TRUE(host->open());
            EXPECT_TRUE(waitUntil([&] { return threadCount() == baseline + 1; }, 2000))
                << "one worker per instance: " << threadCount() << " threads, " << baseline << " before";
            if (cycle.process) {
                host->resume(48000.0f, 256);
                const StereoBlock block = host->render(2048, 256);
                ASSERT_TRUE(allFinite(block.left) && allFinite(block.right));
            }
            if (cycle.rollInFlight) {
                host->setParameter(rollButton, 1.0f);
                // The button springs back just before the roll runs: close inside the command.
                ASSERT_TRUE(waitUntil([&] { return host->getParameter(rollButton) == 0.0f; }, workerWaitMs));
            }
            if (cycle.chunkInFlight) {
                ASSERT_EQ(host->setChunk(chunk), 1);
            }
            if (cycle.delayMs > 0) sleepMs(cycle.delayMs);
            host->close();
            EXPECT_FALSE(host->open());
            EXPECT_TRUE(waitUntil([&] { return threadCount() == baseline; }, 2000))
                << "round " << round << ": " << threadCount() << " threads, " << baseline << " before";
        }
    }
}

TEST(Lifecycle, InstancesOpenSideBySideAndCloseInAnyOrder) {
    const int baseline = settledThreadCount();
    const int count = workFor(8, 3, 16);
    std::vector<std::unique_ptr<TestHost>> hosts;
    for (int i = 0; i < count; ++i) {
        hosts.push_back(std::make_unique<TestHost>());
        ASSERT_TRUE(hosts.back()->open());
        hosts.back()->resume(44100.0f, 128);
    }
    EXPECT_TRUE(waitUntil([&] { return threadCount() == baseline + count; }, 2000))
        << threadCount() << " threads, " << baseline << " before " << count << " instances";
    for (int i = 0; i < count; ++i) {
        const StereoBlock block = hosts[static_cast<std::size_t>(i)]->render(1024, 128);
        EXPECT_TRUE(allFinite(block.left) && allFinite(block.right)) << i;
    }
    // Every other one first, then the rest from the back; the remaining ones keep playing.
    for (int i = 0; i < count; i += 2) hosts[static_cast<std::size_t>(i)]->close();
    for (int i = count - 1; i >= 0; --i) {
        TestHost& host = *hosts[static_cast<std::size_t>(i)];
        if (!host.open()) continue;
        const StereoBlock block = host.render(512, 128);
        EXPECT_TRUE(allFinite(block.left) && allFinite(block.right)) << i;
        host.close();
    }
    EXPECT_TRUE(waitUntil([&] { return threadCount() == baseline; }, 2000)) << threadCount() << " vs " << baseline;
}

}  // namespace
