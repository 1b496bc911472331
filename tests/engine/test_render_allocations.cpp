// The audio path never allocates: the global allocation functions of this test binary count every
// allocation and release while render and reset run over generated songs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/playback.h"
#include "engine_rig.h"

namespace {

// Replaces the global operator new and delete of the binary with versions over malloc,
// aligned_alloc and free that count only while a flag is up. A CountScope zeroes the counters and
// raises the flag, and the test reads them before the scope ends. One test proves that the
// counting works at all, since a count of zero would mean nothing otherwise. The other does its
// own allocating first and then renders inside a scope. The counters are shared by the whole
// process, so scopes must not overlap.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> releases{0};

void* allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    // malloc(0) may return null, which would pass for a failure, while operator new must return a
    // non-null pointer even for size 0.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    const std::size_t a = static_cast<std::size_t>(alignment);
    // aligned_alloc expects a multiple of the alignment, so the size is rounded up: 100 bytes at
    // 64 become (100 + 63) / 64 * 64 = 128.
    void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void release(void* p) {
    // Deleting null is legal and frees nothing, so it is not counted.
    if (p != nullptr && counting.load(std::memory_order_relaxed)) releases.fetch_add(1);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // This form reports failure by null, and being noexcept it would end the program if bad_alloc
    // escaped.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
// free needs only the pointer, for plain and aligned memory alike, so every form of delete drops
// its extra arguments.
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace mpc {
namespace {

// Counts allocations and releases made while it is alive.
struct CountScope {
    CountScope() {
        allocations = 0;
        releases = 0;
        counting = true;
    }
    ~CountScope() { counting = false; }
};

TEST(RenderAllocations, TheCounterSeesAnAllocation) {
    long seen = 0;
    {
        CountScope scope;
        auto* p = new std::vector<float>(100);
        delete p;
        // Read before the scope ends and before the EXPECT, which may allocate itself. The vector
        // object and its storage make at least two.
        seen = allocations.load();
    }
    EXPECT_GE(seen, 2);
}

TEST(RenderAllocations, RenderAndResetNeverAllocateOverGeneratedSongs) {
    std::vector<std::unique_ptr<Song>> songs;
    for (int32_t genre = 1; genre <= 11; ++genre) {
        songs.push_back(test::generatedSong(0x1000u + static_cast<uint32_t>(genre) * 7919u, genre));
    }
    auto engine = test::makeEngine(44100.0);
    test::Values values = test::wetValues();
    values[paramDensity] = 1.0f;
    values[paramPump] = 0.6f;
    values[paramSwing] = 0.4f;
    // The sizes run from a single frame to the full length of the buffers, with some that are no
    // multiple of the 32-frame chunk.
    const int32_t blockSizes[] = {1, 13, 32, 100, 128, 1000, 8192};
    // Only 62 is released, so 69 stays down and keeps pad hold playing until allOff clears it.
    const MidiInEvent keys[] = {{0, 0x90, 62, 100, 3}, {5, 0x90, 69, 90, 3}, {9, 0x80, 62, 0, 3}};
    const MidiInEvent allOff = {0, 0xB0, 123, 0, 3};
    std::vector<float> left(8192);
    std::vector<float> right(8192);
    double beats = 0.0;

    CountScope scope;
    for (size_t s = 0; s < songs.size(); ++s) {
        engine->song.store(songs[s].get());
        values[paramRun] = static_cast<float>(s % 3);
        for (int32_t pass = 0; pass < 6; ++pass) {
            // Each song gets six of the seven sizes, starting one further along than the song
            // before, so all sizes and run modes come up.
            const int32_t n = blockSizes[(s + pass) % 7];
            const bool host = pass % 2 == 1;
            for (int64_t done = 0; done < 44100; done += n) {
                const bool first = done == 0;
                render(*engine, left.data(), right.data(), n, values.data(), host, first ? keys : nullptr,
                       first ? 3 : 0, 128.0, beats);
                // The host position advances by the samples per beat that the render call just set
                // from the tempo.
                beats += n / engine->samplesPerBeat;
            }
        }
        render(*engine, left.data(), right.data(), 64, values.data(), false, &allOff, 1, 128.0, beats);
        reset(*engine);
    }
    engine->song.store(nullptr);
    render(*engine, left.data(), right.data(), 512, values.data(), false, nullptr, 0, 128.0, beats);
    // Both counts are copied and counting is stopped before the EXPECTs, whose own allocations
    // would otherwise be added.
    const long allocated = allocations.load();
    const long released = releases.load();
    counting = false;
    EXPECT_EQ(allocated, 0);
    EXPECT_EQ(released, 0);
}

}  // namespace
}  // namespace mpc
