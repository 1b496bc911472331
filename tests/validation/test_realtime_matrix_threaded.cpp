// The audio thread over the whole rate x block-size matrix allocates nothing and locks no mutex
// while, on other threads, songs are rolled, chunks are loaded (each one resets the engine at the
// next block) and parameters move, and MIDI arrives between blocks. The counters are those of
// the host area's real-time test. The LV2 instrument's run() walks the same matrix through
// lilv while its composer composes the rolls pressed through its controls and the states
// restored between cells.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "plugin/parameter_table.h"
#include "tests/lv2/lv2_host.h"
#include "tests/plugin/realtime_counters.h"
#include "tests/plugin/worker_rig.h"
#include "tests/validation/validation_rig.h"

using namespace mpc;
using namespace mpc::testhost;
using namespace mpc::validation;

namespace {

// Two songs to load in turn, each with other settings.
std::vector<std::vector<std::uint8_t>> songChunks(TestHost& host) {
    std::vector<std::vector<std::uint8_t>> chunks;
    for (std::uint32_t seed : {0x0DDBA11u, 0xFEEDC0DEu}) {
        std::vector<std::uint8_t> chunk = host.getChunk();
        ChunkExtension e;
        EXPECT_TRUE(readExtension(chunk, e));
        e.seed = seed;
        e.harmonySeed ^= seed;
        e.genre = static_cast<std::int32_t>(seed % 11) + 1;
        EXPECT_TRUE(writeExtension(chunk, e));
        chunks.push_back(chunk);
    }
    return chunks;
}

struct Cell {
    float rate = 0.0f;
    std::int32_t block = 0;
    long allocations = 0;
    long locks = 0;
};

TEST(RealTimeMatrix, NoAllocationOrLockOnTheAudioThreadAtAnyRateAndBlockSize) {
    TestHost host;
    ASSERT_TRUE(host.open());
    host.setParameter(paramDelayMix, 1.0f);
    const std::vector<std::vector<std::uint8_t>> chunks = songChunks(host);

    // Host threads: rolls, chunk loads and parameter changes while the matrix plays.
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0};
    std::atomic<int> newSongs{0};  // info rebuilds seen (the pulse moves with every new song)
    std::thread control([&] {
        std::mt19937 random(99u);
        float pulse = pulseMark(host);
        for (int step = 0; !stop.load(); ++step) {
            if (pulseMark(host) != pulse) {
                pulse = pulseMark(host);
                newSongs.fetch_add(1);
            }
            switch (step % 4) {
                case 0: host.setParameter(rollButton, 1.0f); break;
                case 1:
                    host.setChunk(chunks[static_cast<std::size_t>(step / 4) % chunks.size()]);
                    loads.fetch_add(1);
                    break;
                default: {
                    // Any automatable parameter but the push buttons and the genre (its debounce
                    // would only add more songs).
                    std::int32_t index = static_cast<std::int32_t>(random() % paramInfoName);
                    if (index == rollButton || index == genreParam || (index >= 3 && index <= 5) ||
                        (index >= diceButton && index < diceButton + 5)) {
                        index = paramVolume;
                    }
                    host.setParameter(index, static_cast<float>(random() % 1001) / 1000.0f);
                    break;
                }
            }
            sleepMs(emulated() ? 60 : 15);
        }
    });

    const double seconds = workFor(5, 1, 20) / 100.0;
    std::vector<Cell> cells;
    std::thread audio([&] {
        std::mt19937 random(7u);
        std::vector<float> left(16384);
        std::vector<float> right(16384);
        for (float rate : kRates) {
            for (std::int32_t size : kBlockSizes) {
                // Suspend, new rate and size, resume: the host's own calls may allocate.
                host.suspend();
                host.resume(rate, size);
                Cell cell;
                cell.rate = rate;
                cell.block = size;
                allocations.store(0);
                locks.store(0);
                const auto frames = static_cast<std::int64_t>(rate * seconds);
                std::int64_t done = 0;
                for (int b = 0; b < 2 || done < frames; ++b) {
                    const VstTimeInfo info = playingAt(static_cast<double>(done), rate);
                    host.setTimeInfo(&info);
                    if (random() % 3 == 0) {
                        host.sendMidi(
                            {midiEvent(static_cast<std::int32_t>(random() % static_cast<unsigned>(size)),
                                       0x90, static_cast<std::uint8_t>(48 + random() % 24), 100),
                             midiEvent(0, 0x80, static_cast<std::uint8_t>(48 + random() % 24), 0)});
                    }
                    counting = true;
                    host.process(left.data(), right.data(), size);
                    counting = false;
                    done += size;
                }
                cell.allocations = allocations.load();
                cell.locks = locks.load();
                cells.push_back(cell);
            }
        }
    });
    audio.join();
    stop.store(true);
    control.join();

    ASSERT_EQ(cells.size(), std::size(kRates) * std::size(kBlockSizes));
    for (const Cell& cell : cells) {
        EXPECT_EQ(cell.allocations, 0) << cell.rate << " Hz, blocks of " << cell.block;
        if (countsLocks) {
            EXPECT_EQ(cell.locks, 0) << cell.rate << " Hz, blocks of " << cell.block;
        }
    }
    // Songs really changed under the audio thread.
    EXPECT_GE(loads.load(), 2);
    EXPECT_GE(newSongs.load(), 2);
}

TEST(RealTimeMatrix, Lv2RunNeitherAllocatesNorLocksAtAnyRateAndBlockSize) {
    ASSERT_NE(lv2test::plugin(), nullptr);
    // Two songs' request records, restored in turn as a host restores state: between runs.
    std::vector<std::vector<std::uint8_t>> records;
    {
        TestHost source;
        ASSERT_TRUE(source.open());
        for (const std::vector<std::uint8_t>& chunk : songChunks(source)) {
            const std::size_t at = extensionLengthOffset(chunk);
            ASSERT_GT(at, 0u);
            records.emplace_back(chunk.begin() + static_cast<std::ptrdiff_t>(at + 4), chunk.end());
        }
    }

    const double seconds = workFor(5, 1, 20) / 100.0;
    std::vector<Cell> cells;
    int restores = 0;
    int newSongs = 0;
    std::thread audio([&] {
        std::mt19937 random(11u);
        for (float rate : kRates) {
            // A new instance per rate (LV2 fixes it at instantiation), made outside the count.
            lv2test::Lv2Host host(rate, 16384);
            if (!host.open()) continue;  // counted below: every cell must be there
            host.controls[paramDelayMix] = 1.0f;
            host.activate();
            host.aroundRun = [](bool entering) { counting = entering; };  // only run() counts
            std::string code = lv2test::songCode(host);
            lv2test::Position transport;
            for (std::int32_t size : kBlockSizes) {
                if (host.restoreProperties(
                        {{"urn:veldmoor:instrument#request", "http://lv2plug.in/ns/ext/atom#Chunk",
                          records[static_cast<std::size_t>(restores) % records.size()]}}) == 0) {
                    ++restores;
                }
                Cell cell;
                cell.rate = rate;
                cell.block = size;
                allocations.store(0);
                locks.store(0);
                const auto frames = static_cast<std::int64_t>(rate * seconds);
                std::int64_t done = 0;
                for (int b = 0; b < 2 || done < frames; ++b) {
                    host.addPosition(0, transport);
                    transport.beats += size * transport.bpm / (60.0 * host.rate);
                    if (random() % 3 == 0) {
                        host.addMidi(random() % static_cast<unsigned>(size), 0x90,
                                     static_cast<std::uint8_t>(48 + random() % 24), 100);
                        host.addMidi(0, 0x80, static_cast<std::uint8_t>(48 + random() % 24), 0);
                    }
                    if (b % 16 == 0) host.addPatchGet(0);
                    host.controls[rollButton] = b == 1 ? 1.0f : 0.0f;  // a roll in every cell
                    host.run(static_cast<std::uint32_t>(size));
                    done += size;
                    if (lv2test::songCode(host) != code) {
                        code = lv2test::songCode(host);
                        ++newSongs;
                    }
                }
                cell.allocations = allocations.load();
                cell.locks = locks.load();
                cells.push_back(cell);
            }
            host.aroundRun = nullptr;
        }
    });
    audio.join();

    ASSERT_EQ(cells.size(), std::size(kRates) * std::size(kBlockSizes));
    for (const Cell& cell : cells) {
        EXPECT_EQ(cell.allocations, 0) << cell.rate << " Hz, runs of " << cell.block;
        if (countsLocks) {
            EXPECT_EQ(cell.locks, 0) << cell.rate << " Hz, runs of " << cell.block;
        }
    }
    // Songs really changed under the audio thread.
    EXPECT_GE(restores, 2);
    EXPECT_GE(newSongs, 2);
}

}  // namespace
