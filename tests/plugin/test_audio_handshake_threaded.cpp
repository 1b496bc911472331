// Hosts that set the sample rate or block size, or resume, on their own threads while the audio
// thread renders (instead of suspending first), several of them at once, or while an audio call
// takes longer than the plug-in waits for: nothing a render reads is changed under it, the audio
// thread never waits for a host thread, and no audio call allocates, whatever the host does. The
// thread-sanitizer build turns a write under a running render into a failure; the counters of
// realtime_counters.h see an audio call that prepares for a rate itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/plugin/host_fixture.h"
#include "tests/plugin/realtime_counters.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

constexpr std::int32_t kFrames = 256;

// What an audio thread saw over its run.
struct AudioRun {
    long allocations = 0;
    long blocks = 0;
    bool finite = true;
    float peak = 0.0f;
};

// A host's audio thread: 256-frame blocks, a key pressed and released now and then, counting
// allocations inside every audio call. It renders until stopped and at least `minBlocks` blocks.
class AudioThread {
public:
    AudioThread(TestHost& host, long minBlocks) : host_(host), minBlocks_(minBlocks) {
        allocations.store(0);
        thread_ = std::thread([this] { run(); });
    }
    ~AudioThread() {
        if (thread_.joinable()) finish();
    }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    long blocks() const { return blocks_.load(); }

    // Stops the thread and reports its run. An audio thread that does not come back is stuck in
    // a render for good: the program ends here rather than hang.
    AudioRun finish() {
        stop_.store(true);
        const bool ended = waitUntil([this] { return done_.load(); }, 120000);
        if (!ended) {
            std::fprintf(stderr, "the audio thread is stuck inside an audio call\n");
            std::fflush(stderr);
            std::_Exit(1);
        }
        thread_.join();
        AudioRun run;
        run.allocations = allocations.load();
        run.blocks = blocks_.load();
        run.finite = finite_.load();
        run.peak = peak_.load();
        return run;
    }

private:
    void run() {
        std::vector<float> left(kFrames), right(kFrames);
        for (long i = 0; !stop_.load() || i < minBlocks_; ++i) {
            const auto key = static_cast<std::uint8_t>(60 + (i / 16) % 12);
            if (i % 16 == 0) host_.sendMidi({midiEvent(3, 0x90, key, 100)});
            if (i % 16 == 8) host_.sendMidi({midiEvent(0, 0x80, key, 0)});
            counting = true;
            host_.process(left.data(), right.data(), kFrames);
            counting = false;
            if (!allFinite(left) || !allFinite(right)) finite_.store(false);
            const float p = std::max(peak(left), peak(right));
            if (p > peak_.load()) peak_.store(p);
            blocks_.fetch_add(1);
        }
        done_.store(true);
    }

    TestHost& host_;
    const long minBlocks_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::atomic<long> blocks_{0};
    std::atomic<bool> finite_{true};
    std::atomic<float> peak_{0.0f};
    std::thread thread_;
};

// A resumed host with the echo and the reverb in play, past its first blocks.
void startPlaying(TestHost& host) {
    host.resume(44100.0f, kFrames);
    host.setParameter(60, 1.0f);  // echo
    host.setParameter(63, 1.0f);  // reverb
    host.render(8192, kFrames);
}

// After whatever the host did, the instrument still plays from a fresh audio thread, and its
// first calls allocate nothing.
void expectPlaysOn(TestHost& host, const char* what) {
    AudioThread audio(host, 400);  // about two seconds at 44.1 kHz
    const AudioRun run = audio.finish();
    EXPECT_EQ(run.allocations, 0) << what << ": allocations in the audio calls afterwards";
    EXPECT_TRUE(run.finite) << what;
    EXPECT_GT(run.peak, 0.0f) << what << ": silent afterwards";
}

TEST(AudioHandshake, ResumesWithoutASuspendWhileTheAudioThreadRenders) {
    TestHost host;
    ASSERT_TRUE(host.open());
    startPlaying(host);
    {
        AudioThread audio(host, 300);
        for (int round = 0; round < 200; ++round) {
            host.dispatch(effMainsChanged, 0, 1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        const AudioRun run = audio.finish();
        EXPECT_EQ(run.allocations, 0) << "allocations in the audio calls";
        EXPECT_TRUE(run.finite);
        EXPECT_GE(run.blocks, 300);
    }
    expectPlaysOn(host, "after the resumes");
}

TEST(AudioHandshake, TwoHostThreadsChangeTheRateAtOnceWhileTheAudioThreadRenders) {
    TestHost host;
    ASSERT_TRUE(host.open());
    startPlaying(host);
    {
        AudioThread audio(host, 300);
        const auto changer = [&host](const float(&rates)[3], const std::int32_t(&sizes)[3]) {
            for (int round = 0; round < 60; ++round) {
                host.dispatch(effSetSampleRate, 0, 0, nullptr, rates[round % 3]);
                host.dispatch(effSetBlockSize, 0, sizes[round % 3]);
                if (round % 10 == 9) host.dispatch(effMainsChanged, 0, 1);
            }
        };
        const float ratesA[3] = {48000.0f, 96000.0f, 22050.0f};
        const float ratesB[3] = {88200.0f, 32000.0f, 44100.0f};
        const std::int32_t sizesA[3] = {64, 512, 256};
        const std::int32_t sizesB[3] = {1024, 128, 256};
        std::thread a([&] { changer(ratesA, sizesA); });
        std::thread b([&] { changer(ratesB, sizesB); });
        a.join();
        b.join();
        const AudioRun run = audio.finish();
        EXPECT_EQ(run.allocations, 0) << "allocations in the audio calls";
        EXPECT_TRUE(run.finite);
        EXPECT_GE(run.blocks, 300);
    }
    expectPlaysOn(host, "after the rate changes");
}

// An audio call that outlasts the plug-in's wait: the host keeps it inside its time callback
// until the change it makes meanwhile has returned, or makes the change from that callback
// itself. The change must not be made under the running call nor left to the audio thread;
// it is made by a later host call that finds no audio call running.
TEST(AudioHandshake, AChangeThatCannotWaitForTheAudioCallIsMadeLaterByTheHostSide) {
    struct Case {
        const char* what;
        std::int32_t opcode;
        VstIntPtr value;
        float opt;
        bool fromTheAudioCall;  // the host makes the change inside the audio call's callback
    };
    const Case cases[] = {
        {"rate while a long audio call runs", effSetSampleRate, 0, 48000.0f, false},
        {"block size while a long audio call runs", effSetBlockSize, 1024, 0.0f, false},
        {"resume while a long audio call runs", effMainsChanged, 1, 0.0f, false},
        {"rate set from inside the audio call", effSetSampleRate, 0, 96000.0f, true},
        {"resume from inside the audio call", effMainsChanged, 1, 0.0f, true},
    };
    for (const Case& c : cases) {
        TestHost host;
        ASSERT_TRUE(host.open());
        startPlaying(host);
        // 0 plain calls, 1 the next call is to be long, 2 it is running, 3 the change returned.
        // Relaxed throughout, as unsynchronised as a host's own threads: the test orders nothing
        // the plug-in does not order itself.
        std::atomic<int> phase{0};
        const auto at = [&phase] { return phase.load(std::memory_order_relaxed); };
        const auto to = [&phase](int value) { phase.store(value, std::memory_order_relaxed); };
        host.duringTimeQuery = [&] {
            int expected = 1;
            if (!phase.compare_exchange_strong(expected, 2, std::memory_order_relaxed)) return;
            if (c.fromTheAudioCall) {
                host.dispatch(c.opcode, 0, c.value, nullptr, c.opt);
                to(3);
                return;
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (at() != 3 && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        {
            AudioThread audio(host, 64);
            ASSERT_TRUE(waitUntil([&] { return audio.blocks() >= 8; })) << c.what;
            to(1);
            ASSERT_TRUE(waitUntil([&] { return at() >= 2; })) << c.what;
            if (!c.fromTheAudioCall) {
                host.dispatch(c.opcode, 0, c.value, nullptr, c.opt);  // returns while the call runs
                to(3);
            }
            ASSERT_TRUE(waitUntil([&] { return at() == 3; })) << c.what;
            const long after = audio.blocks();
            ASSERT_TRUE(waitUntil([&] { return audio.blocks() >= after + 32; })) << c.what;
            const AudioRun run = audio.finish();
            EXPECT_EQ(run.allocations, 0) << c.what << ": allocations in the audio calls";
            EXPECT_TRUE(run.finite) << c.what;
        }
        // A host call with no audio call running makes the change that was left.
        host.dispatch(effGetProgram);
        expectPlaysOn(host, c.what);
    }
}

}  // namespace
