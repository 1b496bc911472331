// Real-time safety through the host: while another thread presses roll again and again (and the
// worker composes, levels and hands over songs), the audio thread's processReplacing calls
// allocate nothing and lock no mutex.
//
// How it counts: the plug-in carries its own copy of the C++ runtime, so its operator new
// cannot be replaced from here; every allocation still ends in the C library's malloc, and
// every std::mutex lock in pthread_mutex_lock. This program defines those functions itself
// (the dynamic linker binds the plug-in's calls to the program's definitions first), forwards
// them to the C library and counts the calls made on a thread that has raised the thread-local
// flag. Sanitizer builds own malloc and the pthread functions themselves; there the program
// replaces operator new and delete instead (the plug-in then uses the shared C++ runtime) and
// counts allocations only.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <functional>
#include <thread>

#include "tests/host/worker_rig.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELDMOOR_COUNT_THROUGH_NEW 1
#else
#define VELDMOOR_COUNT_THROUGH_NEW 0
#endif

namespace {

thread_local bool counting = false;  // raised by the audio thread around processReplacing
std::atomic<long> allocations{0};
std::atomic<long> locks{0};
std::atomic<void*> escaped{nullptr};

inline void countAllocation() {
    if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#if VELDMOOR_COUNT_THROUGH_NEW

// Out of line, so the compiler does not pair an inlined malloc with an inlined free and warn.
[[gnu::noinline]] static void* allocateCounted(std::size_t size) {
    countAllocation();
    return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] static void releaseCounted(void* p) { std::free(p); }

void* operator new(std::size_t size) {
    if (void* p = allocateCounted(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = allocateCounted(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateCounted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateCounted(size); }
void operator delete(void* p) noexcept { releaseCounted(p); }
void operator delete[](void* p) noexcept { releaseCounted(p); }
void operator delete(void* p, std::size_t) noexcept { releaseCounted(p); }
void operator delete[](void* p, std::size_t) noexcept { releaseCounted(p); }

#else

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
    countAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    countAllocation();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
    countAllocation();
    return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    countAllocation();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
void* memalign(std::size_t alignment, std::size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}
void free(void* p) { __libc_free(p); }

using MutexCall = int (*)(pthread_mutex_t*);
MutexCall realLock = nullptr;
MutexCall realTryLock = nullptr;

int pthread_mutex_lock(pthread_mutex_t* m) {
    if (counting) locks.fetch_add(1, std::memory_order_relaxed);
    return realLock(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    if (counting) locks.fetch_add(1, std::memory_order_relaxed);
    return realTryLock(m);
}
}  // extern "C"

namespace {
// Resolved before main, on the loading thread, before any lock is taken through them.
struct ResolveMutexCalls {
    ResolveMutexCalls() {
        realLock = reinterpret_cast<MutexCall>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        realTryLock = reinterpret_cast<MutexCall>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
    }
} resolveMutexCalls;
}  // namespace

#endif

using namespace mpc;
using namespace mpc::testhost;

namespace {

constexpr bool countsLocks = !VELDMOOR_COUNT_THROUGH_NEW;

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
