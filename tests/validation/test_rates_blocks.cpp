// Every sample rate a host may set (8 kHz to 768 kHz) against block sizes from 1 to 16384
// frames: announced sizes, random sizes, and blocks larger than the host announced. Each block
// is finite and bounded, and nothing is written outside it (guard samples on both sides). The
// LV2 instrument walks the same matrix through lilv: an instance per rate, every block size, and
// random sizes, its mix outputs connected to guarded buffers for each run.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/lv2/lv2_host.h"
#include "tests/validation/validation_rig.h"

using namespace mpc;
using namespace mpc::testhost;
using namespace mpc::validation;

namespace {

// Renders blocks of the given sizes on a playing timeline; false at the first block that is
// not finite and bounded or writes past its ends.
struct BlockRun {
    bool clean = true;
    std::string failure;
    float peak = 0.0f;
};

BlockRun renderBlocks(TestHost& host, float rate, const std::vector<std::int32_t>& sizes) {
    BlockRun run;
    double sample = 0.0;
    for (std::size_t b = 0; b < sizes.size(); ++b) {
        const VstTimeInfo info = playingAt(sample, rate);
        host.setTimeInfo(&info);
        GuardedStereo block(sizes[b]);
        host.process(block.left(), block.right(), sizes[b]);
        if (!block.guardsIntact()) {
            run.clean = false;
            run.failure = "written outside the block of " + std::to_string(sizes[b]);
            return run;
        }
        if (!block.finiteWithin(kOutputBound, run.peak)) {
            run.clean = false;
            run.failure = "not finite or above the bound in the block of " + std::to_string(sizes[b]);
            return run;
        }
        sample += sizes[b];
    }
    return run;
}

// Enough blocks of `size` for `seconds` of audio, at least two.
std::vector<std::int32_t> blocksFor(std::int32_t size, float rate, double seconds) {
    const auto wanted = static_cast<std::int64_t>(rate * seconds);
    const std::int64_t count = std::max<std::int64_t>(2, (wanted + size - 1) / size);
    return std::vector<std::int32_t>(static_cast<std::size_t>(count), size);
}

double cellSeconds() { return workFor(10, 2, 50) / 100.0; }

TEST(RatesAndBlocks, AnnouncedBlockSizesAtEveryRate) {
    TestHost host;
    ASSERT_TRUE(host.open());
    for (float rate : kRates) {
        float ratePeak = 0.0f;
        for (std::int32_t size : kBlockSizes) {
            host.resume(rate, size);
            const BlockRun run = renderBlocks(host, rate, blocksFor(size, rate, cellSeconds()));
            ASSERT_TRUE(run.clean) << rate << " Hz, blocks of " << size << ": " << run.failure;
            ratePeak = std::max(ratePeak, run.peak);
        }
        // The song plays at every rate: the matrix checks real output, not silence.
        EXPECT_GT(ratePeak, 1e-3f) << rate << " Hz";
    }
}

TEST(RatesAndBlocks, BlocksLargerThanAnnounced) {
    TestHost host;
    ASSERT_TRUE(host.open());
    struct Case {
        std::int32_t announced;
        std::int32_t sent;
    };
    const Case cases[] = {{1, 64},     {32, 33},      {64, 4096},    {128, 16384},
                          {512, 1024}, {4096, 16384}, {16384, 16384}};
    for (float rate : {8000.0f, 44100.0f, 96000.0f, 768000.0f}) {
        for (const Case& c : cases) {
            host.resume(rate, c.announced);
            const BlockRun run = renderBlocks(host, rate, blocksFor(c.sent, rate, cellSeconds() / 2));
            ASSERT_TRUE(run.clean) << rate << " Hz, " << c.announced << " announced, " << c.sent
                                   << " sent: " << run.failure;
        }
    }
}

TEST(RatesAndBlocks, RandomBlockSizesAtEveryRate) {
    TestHost host;
    ASSERT_TRUE(host.open());
    std::mt19937 random(20240611u);
    const int blocks = workFor(40, 8, 400);
    for (float rate : kRates) {
        host.resume(rate, 512);
        std::vector<std::int32_t> sizes;
        for (int b = 0; b < blocks; ++b) {
            // Mostly short blocks, now and then a long one up to the largest size.
            const bool longBlock = random() % 8 == 0;
            sizes.push_back(1 + static_cast<std::int32_t>(random() % (longBlock ? 16384u : 700u)));
        }
        const BlockRun run = renderBlocks(host, rate, sizes);
        ASSERT_TRUE(run.clean) << rate << " Hz: " << run.failure;
    }
}

// The LV2 counterpart of renderBlocks: one run per size with a playing time:Position at its
// start, the mix outputs connected to fenced buffers (the part outputs stay on the host's own).
constexpr std::uint32_t kLv2MaxBlock = 16384;

BlockRun runBlocks(lv2test::Lv2Host& host, const std::vector<std::int32_t>& sizes) {
    BlockRun run;
    lv2test::Position transport;
    for (std::int32_t size : sizes) {
        GuardedStereo block(size);
        lilv_instance_connect_port(host.instance, 2, block.left());
        lilv_instance_connect_port(host.instance, 3, block.right());
        host.addPosition(0, transport);
        transport.beats += size * transport.bpm / (60.0 * host.rate);
        host.run(static_cast<std::uint32_t>(size));
        if (!block.guardsIntact()) {
            run.clean = false;
            run.failure = "written outside the run of " + std::to_string(size);
            return run;
        }
        if (!block.finiteWithin(kOutputBound, run.peak)) {
            run.clean = false;
            run.failure = "not finite or above the bound in the run of " + std::to_string(size);
            return run;
        }
    }
    return run;
}

TEST(Lv2RatesAndBlocks, EveryBlockSizeAtEveryRate) {
    ASSERT_NE(lv2test::plugin(), nullptr);
    for (float rate : kRates) {
        lv2test::Lv2Host host(rate, kLv2MaxBlock);
        ASSERT_TRUE(host.open()) << rate << " Hz";
        host.activate();
        float ratePeak = 0.0f;
        for (std::int32_t size : kBlockSizes) {
            const BlockRun run = runBlocks(host, blocksFor(size, rate, cellSeconds()));
            ASSERT_TRUE(run.clean) << rate << " Hz, runs of " << size << ": " << run.failure;
            ratePeak = std::max(ratePeak, run.peak);
        }
        // The song plays at every rate: the matrix checks real output, not silence.
        EXPECT_GT(ratePeak, 1e-3f) << rate << " Hz";
    }
}

TEST(Lv2RatesAndBlocks, RandomBlockSizesAtEveryRate) {
    ASSERT_NE(lv2test::plugin(), nullptr);
    std::mt19937 random(20240612u);
    const int blocks = workFor(40, 8, 400);
    for (float rate : kRates) {
        lv2test::Lv2Host host(rate, kLv2MaxBlock);
        ASSERT_TRUE(host.open()) << rate << " Hz";
        host.activate();
        std::vector<std::int32_t> sizes;
        for (int b = 0; b < blocks; ++b) {
            const bool longBlock = random() % 8 == 0;
            sizes.push_back(1 + static_cast<std::int32_t>(random() % (longBlock ? kLv2MaxBlock : 700u)));
        }
        const BlockRun run = runBlocks(host, sizes);
        ASSERT_TRUE(run.clean) << rate << " Hz: " << run.failure;
    }
}

}  // namespace
