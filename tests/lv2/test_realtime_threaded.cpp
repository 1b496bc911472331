// Real-time safety of run(): while songs change (rolls and mutations pressed through the
// trigger controls, the composer composing, levelling and handing over songs on its thread, the
// read-outs arriving), run() allocates nothing and locks no mutex, with MIDI, positions and
// patch:Get coming in and MIDI and read-outs going out (counted as tests/plugin/realtime_counters.h
// describes).
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "engine/parameters.h"
#include "tests/lv2/lv2_host.h"
#include "tests/plugin/realtime_counters.h"

namespace mpc::lv2test {
namespace {

TEST(LV2RealTime, CountersSeeAllocationsAndLocksOnTheCountingThread) {
    std::thread probe([] {
        counting = true;
        escaped.store(::operator new(16));  // kept visible, so the call cannot be elided
        std::mutex m;
        m.lock();
        m.unlock();
        counting = false;
        ::operator delete(escaped.exchange(nullptr));
    });
    probe.join();
    EXPECT_GE(allocations.load(), 1);
    if (countsLocks) {
        EXPECT_GE(locks.load(), 1);
    }
}

TEST(LV2RealTime, RunNeitherAllocatesNorLocksWhileSongsChange) {
    Lv2Host host(44100.0, 512);
    ASSERT_TRUE(host.open());
    host.controls[paramDelayMix] = 1.0f;  // the echo fully in play
    host.activate();
    ASSERT_TRUE(waitForSong(host, ""));
    host.aroundRun = [](bool entering) { counting = entering; };  // only the instrument's run counts

    allocations.store(0);
    locks.store(0);
    Position transport;
    int songs = 0;
    std::string last = songCode(host);
    long runs = 0;
    for (int i = 0; songs < 6 && runs < 20000; ++i, ++runs) {
        const uint32_t frames = 1 + static_cast<uint32_t>(i * 37) % 512;
        host.addPosition(0, transport);
        transport.beats += frames * transport.bpm / (60.0 * host.rate);
        if (i % 5 == 0) host.addMidi(frames / 2, 0x90, static_cast<uint8_t>(48 + i % 24), 100);
        if (i % 5 == 2) host.addMidi(0, 0x80, static_cast<uint8_t>(48 + (i - 2) % 24), 0);
        if (i % 50 == 0) host.addPatchGet(0);
        // A press every 200 runs: roll, and every third a mutate.
        const uint32_t button = (i / 200) % 3 == 2 ? paramMutate : paramRoll;
        host.controls[button] = i % 200 == 0 ? 1.0f : 0.0f;
        host.run(frames);
        if (songCode(host) != last) {
            last = songCode(host);
            ++songs;
        }
    }
    EXPECT_GE(songs, 3) << "songs changed while counting";
    EXPECT_EQ(allocations.load(), 0) << "allocations in run()";
    if (countsLocks) {
        EXPECT_EQ(locks.load(), 0) << "mutex locks in run()";
    }
}

}  // namespace
}  // namespace mpc::lv2test
