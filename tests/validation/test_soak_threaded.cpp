// A soak: one instance plays without pause while a host thread rolls, mutates, steps through
// the history, dices parts, changes the genre and parameters, saves and loads chunks, and MIDI
// arrives between blocks. Every block is finite and bounded; resident memory is sampled and
// printed, and must not keep growing. Short in the test runs; scripts/validate.sh runs it for
// VELDMOOR_SOAK_SECONDS (at least ten minutes).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "plugin/parameter_table.h"
#include "tests/plugin/worker_rig.h"
#include "tests/validation/validation_rig.h"

using namespace mpc;
using namespace mpc::testhost;
using namespace mpc::validation;

namespace {

double soakSeconds() {
    if (const char* value = std::getenv("VELDMOOR_SOAK_SECONDS")) return std::atof(value);
    return workFor(6, 4, 60);
}

TEST(Soak, PlaysThroughEveryKindOfChangeWithFlatMemory) {
    const double seconds = soakSeconds();
    ASSERT_GT(seconds, 0.0);
    TestHost host;
    ASSERT_TRUE(host.open());
    host.resume(48000.0f, 1024);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<long> badBlocks{0};
    std::atomic<long> silentBlocks{0};
    std::thread audio([&] {
        std::mt19937 random(1u);
        std::vector<float> left(1024);
        std::vector<float> right(1024);
        double sample = 0.0;
        while (!stop.load()) {
            const auto frames = static_cast<std::int32_t>(32 + random() % 993);
            if (random() % 200 == 0) sample = static_cast<double>(random() % 2000000);  // a loop or a jump
            const VstTimeInfo info = playingAt(sample, 48000.0, 90.0 + random() % 60);
            host.setTimeInfo(random() % 50 == 0 ? nullptr : &info);
            if (random() % 4 == 0) {
                const auto key = static_cast<std::uint8_t>(36 + random() % 48);
                host.sendMidi({midiEvent(static_cast<std::int32_t>(random() % static_cast<unsigned>(frames)),
                                         random() % 2 == 0 ? 0x90 : 0x80, key, 100)});
            }
            host.process(left.data(), right.data(), frames);
            bool bad = false;
            bool silent = true;
            for (std::int32_t i = 0; i < frames; ++i) {
                const float l = left[static_cast<std::size_t>(i)];
                const float r = right[static_cast<std::size_t>(i)];
                bad = bad || !std::isfinite(l) || !std::isfinite(r) || std::fabs(l) > kOutputBound ||
                      std::fabs(r) > kOutputBound;
                silent = silent && l == 0.0f && r == 0.0f;
            }
            badBlocks.fetch_add(bad ? 1 : 0);
            silentBlocks.fetch_add(silent ? 1 : 0);
            blocks.fetch_add(1);
            sample += frames;
        }
    });

    std::atomic<long> actions{0};
    std::atomic<long> loads{0};
    std::thread control([&] {
        std::mt19937 random(2u);
        std::vector<std::vector<std::uint8_t>> saved = {host.getChunk()};
        // Every control but those that silence the song by design (volume, play, run mode,
        // density, levels, mutes, drums on), so that a silent stretch means a fault.
        std::vector<std::int32_t> tweakable;
        for (std::int32_t i = 0; i < paramInfoName; ++i) {
            const bool silences = i == paramVolume || i == paramPlay || i == paramRun || i == paramDensity ||
                                  i == paramDrumsOn || (i >= paramLevel && i < paramLevel + trackCount) ||
                                  (i >= paramMute && i < paramMute + trackCount);
            if (!silences) tweakable.push_back(i);
        }
        const std::int32_t buttons[] = {rollButton, mutateButton,   prevButton,    nextButton,
                                        diceButton, diceButton + 2, diceButton + 4};
        while (!stop.load()) {
            switch (random() % 6) {
                case 0:
                case 1: host.setParameter(buttons[random() % std::size(buttons)], 1.0f); break;
                case 2:
                    host.setParameter(tweakable[random() % tweakable.size()],
                                      static_cast<float>(random() % 1001) / 1000.0f);
                    break;
                case 3: host.setParameter(genreParam, static_cast<float>(random() % 12) / 11.0f); break;
                case 4:
                    saved.push_back(host.getChunk());
                    if (saved.size() > 8) saved.erase(saved.begin());
                    break;
                default:
                    host.setChunk(saved[random() % saved.size()]);
                    loads.fetch_add(1);
                    break;
            }
            actions.fetch_add(1);
            sleepMs(static_cast<int>(5 + random() % 40));
        }
    });

    // Resident memory: one sample every twentieth of the run, printed as the memory curve.
    const auto start = std::chrono::steady_clock::now();
    const double interval = seconds / 20.0;
    std::vector<long> resident;
    for (int n = 1; n <= 20; ++n) {
        std::this_thread::sleep_until(start + std::chrono::duration<double>(interval * n));
        resident.push_back(residentKiB());
        std::printf("soak: t=%.1fs rss=%ld KiB blocks=%ld actions=%ld loads=%ld\n", interval * n,
                    resident.back(), blocks.load(), actions.load(), loads.load());
        std::fflush(stdout);
    }
    // The run counts only with enough blocks and changes in it: on a slow or loaded machine
    // (qemu, the sanitizers) it goes on until they are done, for ten minutes at the most.
    constexpr long minBlocks = 100;
    constexpr long minActions = 20;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while ((blocks.load() <= minBlocks || actions.load() <= minActions) &&
           std::chrono::steady_clock::now() < giveUp) {
        sleepMs(10);
    }
    stop.store(true);
    audio.join();
    control.join();

    EXPECT_EQ(badBlocks.load(), 0) << "blocks not finite or above " << kOutputBound;
    EXPECT_GT(blocks.load(), minBlocks);
    EXPECT_LT(silentBlocks.load(), blocks.load() / 2) << "the song should mostly be heard";
    EXPECT_GT(actions.load(), minActions);
    // Flat memory: from the fifth sample on, resident memory grows by no more than 32 MiB. The
    // sanitizers hold freed memory back on purpose, so there only the curve is printed.
    if (!sanitized()) {
        EXPECT_LT(resident.back() - resident[4], 32L * 1024) << "resident memory keeps growing";
    }
    EXPECT_EQ(host.paramName(0), "Volume");
}

}  // namespace
