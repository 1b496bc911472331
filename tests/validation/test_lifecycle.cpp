// Open/close cycles as a host makes them when it scans, inserts and removes the plug-in: idle,
// after processing, with a roll being composed and with a loaded chunk waiting for the worker at
// the moment of effClose. Every close joins the worker (the process is back to its threads
// before the first open) and frees everything (the AddressSanitizer build reports leaks at exit).
// The LV2 instrument goes through the same cycles through lilv: instantiate, run, a roll or a
// restored state in flight, and free.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "tests/lv2/lv2_host.h"
#include "tests/plugin/worker_rig.h"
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
    bool process;        // resume and render a few blocks first (LV2: activate and run)
    bool rollInFlight;   // close while a roll is being composed
    bool chunkInFlight;  // close right after a chunk load (LV2: a state restore)
    int delayMs;         // between the last command and effClose (LV2: freeing the instance)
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
    EXPECT_TRUE(waitUntil([&] { return threadCount() == baseline; }, 2000))
        << threadCount() << " vs " << baseline;
}

// The request record of otherSongChunk() as the LV2 state carries it.
std::vector<std::uint8_t> otherSongRecord() {
    const std::vector<std::uint8_t> chunk = otherSongChunk();
    const std::size_t at = extensionLengthOffset(chunk);
    EXPECT_GT(at, 0u);
    return std::vector<std::uint8_t>(chunk.begin() + static_cast<std::ptrdiff_t>(at + 4), chunk.end());
}

constexpr const char* lv2RequestKey = "urn:veldmoor:instrument#request";
constexpr const char* lv2ChunkType = "http://lv2plug.in/ns/ext/atom#Chunk";

// A few runs on a playing transport into the mix outputs; false at a sample that is not finite.
bool runPlaying(lv2test::Lv2Host& host, std::int64_t frames, std::uint32_t block) {
    lv2test::Position transport;
    for (std::int64_t done = 0; done < frames; done += block) {
        host.addPosition(0, transport);
        transport.beats += block * transport.bpm / (60.0 * host.rate);
        host.run(block);
        for (std::uint32_t i = 0; i < block; ++i) {
            if (!std::isfinite(host.audio[0][i]) || !std::isfinite(host.audio[1][i])) return false;
        }
    }
    return true;
}

TEST(Lv2Lifecycle, InstantiateFreeCyclesReturnToTheThreadsOfTheProcess) {
    const std::vector<std::uint8_t> record = otherSongRecord();
    ASSERT_EQ(record.size(), 76u);
    ASSERT_NE(lv2test::plugin(), nullptr);
    const int baseline = settledThreadCount();
    const int rounds = workFor(12, 3, 50);
    for (const Cycle& cycle : kCycles) {
        SCOPED_TRACE(cycle.what);
        for (int round = 0; round < rounds; ++round) {
            auto host = std::make_unique<lv2test::Lv2Host>(48000.0, 256);
            ASSERT_TRUE(host->open());
            EXPECT_TRUE(waitUntil([&] { return threadCount() == baseline + 1; }, 2000))
                << "one worker per instance: " << threadCount() << " threads, " << baseline << " before";
            if (cycle.process) {
                host->activate();
                ASSERT_TRUE(runPlaying(*host, 2048, 256));
            }
            if (cycle.rollInFlight) {
                // The worker sees the button at its next pass; free while it composes.
                host->controls[rollButton] = 1.0f;
                host->run(16);
                sleepMs(20);
            }
            if (cycle.chunkInFlight) {
                ASSERT_EQ(host->restoreProperties({{lv2RequestKey, lv2ChunkType, record}}), 0);
            }
            if (cycle.delayMs > 0) sleepMs(cycle.delayMs);
            host.reset();
            EXPECT_TRUE(waitUntil([&] { return threadCount() == baseline; }, 2000))
                << "round " << round << ": " << threadCount() << " threads, " << baseline << " before";
        }
    }
}

TEST(Lv2Lifecycle, InstancesRunSideBySideAndAreFreedInAnyOrder) {
    ASSERT_NE(lv2test::plugin(), nullptr);
    const int baseline = settledThreadCount();
    const int count = workFor(8, 3, 16);
    std::vector<std::unique_ptr<lv2test::Lv2Host>> hosts;
    for (int i = 0; i < count; ++i) {
        hosts.push_back(std::make_unique<lv2test::Lv2Host>(44100.0, 128));
        ASSERT_TRUE(hosts.back()->open());
        hosts.back()->activate();
    }
    EXPECT_TRUE(waitUntil([&] { return threadCount() == baseline + count; }, 2000))
        << threadCount() << " threads, " << baseline << " before " << count << " instances";
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(runPlaying(*hosts[static_cast<std::size_t>(i)], 1024, 128)) << i;
    // Every other one first, then the rest from the back; the remaining ones keep playing.
    for (int i = 0; i < count; i += 2) hosts[static_cast<std::size_t>(i)].reset();
    for (int i = count - 1; i >= 0; --i) {
        std::unique_ptr<lv2test::Lv2Host>& host = hosts[static_cast<std::size_t>(i)];
        if (!host) continue;
        EXPECT_TRUE(runPlaying(*host, 512, 128)) << i;
        host.reset();
    }
    EXPECT_TRUE(waitUntil([&] { return threadCount() == baseline; }, 2000))
        << threadCount() << " vs " << baseline;
}

}  // namespace
