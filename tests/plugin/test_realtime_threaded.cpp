// Real-time safety through the host: while another thread presses roll again and again (and the
// worker composes, levels and hands over songs), the audio thread's processReplacing calls
// allocate nothing and lock no mutex. The counters are those of realtime_counters.h.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/plugin/realtime_counters.h"
#include "tests/plugin/worker_rig.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

// The counters see what they should: an allocation and a lock made on a counting thread.
TEST(RealTime, CountersSeeAllocationsAndLocksOnTheCountingThread) {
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
    allocations.store(0);
    locks.store(0);
}

struct AudioRun {
    long allocations = 0;
    long locks = 0;
    long blocks = 0;
};

// Renders on a new audio thread (stereo blocks of 1 to 128 frames, and every seventh block
// through the mono fold when asked) while this thread presses roll and mutate `rounds` times.
AudioRun renderWhileComposing(TestHost& host, bool monoBlocks, int rounds) {
    allocations.store(0);
    locks.store(0);
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        float left[128];
        float right[128];
        float mono[300];
        int i = 0;
        while (!stop.load() || blocks.load() < 2000) {
            counting = true;
            if (monoBlocks && i % 7 == 3) {
                host.process(mono, mono, 300);  // the same buffer for both outputs
            } else {
                host.process(left, right, 1 + (i * 37) % 128);
            }
            counting = false;
            ++i;
            blocks.fetch_add(1);
        }
    });
    for (int round = 0; round < rounds; ++round) {
        EXPECT_TRUE(press(host, round % 4 == 3 ? mutateButton : rollButton)) << round;
        host.setParameter(13, static_cast<float>(round % 9) / 8.0f);  // every picture style
    }
    stop.store(true);
    audio.join();
    return AudioRun{allocations.load(), locks.load(), blocks.load()};
}

void prepareHost(TestHost& host) {
    host.resume(44100.0f, 128);
    host.setParameter(60, 1.0f);  // the echo fully in play
    std::vector<float> warm(256);
    host.process(warm.data(), warm.data() + 128, 128);  // prepare has run; the lines are sized
}

TEST(RealTime, AudioThreadNeitherAllocatesNorLocksWhileSongsChange) {
    TestHost host;
    ASSERT_TRUE(host.open());
    prepareHost(host);
    const AudioRun run = renderWhileComposing(host, false, 12);
    EXPECT_GE(run.blocks, 2000);
    EXPECT_EQ(run.allocations, 0) << "allocations on the audio thread";
    if (countsLocks) {
        EXPECT_EQ(run.locks, 0) << "mutex locks on the audio thread";
    }
}

TEST(RealTime, MonoFoldAllocatesNothingOnAFreshAudioThread) {
    // Hosts that hand one buffer for both outputs get the mono fold and its scratch buffer.
    TestHost host;
    ASSERT_TRUE(host.open());
    prepareHost(host);
    const AudioRun run = renderWhileComposing(host, true, 4);
    EXPECT_EQ(run.allocations, 0) << "allocations on the audio thread";
    if (countsLocks) {
        EXPECT_EQ(run.locks, 0) << "mutex locks on the audio thread";
    }
}

// Hosts that never call effMainsChanged(1): the audio thread's first block after construction,
// after a rate or block-size change, or after a change made while resumed, allocates nothing,
// because the plug-in prepares where the rate and block size are set.
TEST(RealTime, FirstBlockAfterARateChangeAllocatesNothingWithoutAResume) {
    struct Case {
        const char* what;
        std::function<void(TestHost&)> setUp;
    };
    const Case cases[] = {
        {"rate and block size never set", [](TestHost&) {}},
        {"rate and block size set, no resume",
         [](TestHost& h) {
             h.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
             h.dispatch(effSetBlockSize, 0, 256);
         }},
        {"block size only", [](TestHost& h) { h.dispatch(effSetBlockSize, 0, 1024); }},
        {"rate changed after a resume",
         [](TestHost& h) {
             h.resume(44100.0f, 128);
             h.dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
         }},
    };
    for (const Case& c : cases) {
        TestHost host;
        ASSERT_TRUE(host.open());
        c.setUp(host);
        host.setParameter(60, 1.0f);  // the echo in play from the first block
        allocations.store(0);
        std::thread audio([&] {
            float left[256];
            float right[256];
            counting = true;
            for (int block = 0; block < 4; ++block) host.process(left, right, 256);
            counting = false;
        });
        audio.join();
        EXPECT_EQ(allocations.load(), 0) << c.what;
    }
}

}  // namespace
