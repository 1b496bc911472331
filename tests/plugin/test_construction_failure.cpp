// Construction that runs out of memory part-way: for allocation failures injected at many
// points of the constructor, the exception reaches the caller and every allocation made so
// far is released again (nothing leaks, no worker is left running).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "plugin/veldmoor.h"

namespace {

// Blocks live across all threads while tracking (the worker frees what the constructor made
// for it); failures are injected on the constructing thread only.
std::atomic<bool> tracking{false};
std::atomic<long> liveBlocks{0};
thread_local bool constructing = false;
thread_local long allocations = 0;  // allocations of the constructing thread
thread_local long failAt = -1;      // allocation number that throws, -1 for none

void* allocate(std::size_t size, std::size_t alignment = 0) {
    if (constructing) {
        if (allocations++ == failAt) throw std::bad_alloc();
    }
    if (size == 0) size = 1;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    if (p == nullptr) throw std::bad_alloc();
    if (tracking.load(std::memory_order_relaxed)) liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void release(void* p) {
    if (p == nullptr) return;
    if (tracking.load(std::memory_order_relaxed)) liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

// Every form of the global allocation functions goes through the same accounting.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) {
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, static_cast<std::size_t>(a));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t& tag) noexcept {
    return operator new(size, a, tag);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }

namespace {

// Constructs and destroys one instance while counting; returns whether construction succeeded.
bool attempt(long failure, long& made, long& leaked) {
    allocations = 0;
    liveBlocks.store(0);
    failAt = failure;
    tracking.store(true);
    constructing = true;
    bool built = false;
    try {
        mpc::Veldmoor* plugin = new mpc::Veldmoor();
        built = true;
        constructing = false;
        delete plugin;  // joins the worker: every thread's blocks are back by then
    } catch (const std::bad_alloc&) {
    }
    constructing = false;
    tracking.store(false);
    made = allocations;
    leaked = liveBlocks.load();
    return built;
}

}  // namespace

TEST(ConstructionFailure, EveryInjectedAllocationFailureReleasesWhatWasBuilt) {
    long total = 0, leaked = 0;
    // A first instance warms up the process-wide tables; it must itself leave nothing behind.
    ASSERT_TRUE(attempt(-1, total, leaked));
    ASSERT_TRUE(attempt(-1, total, leaked));
    EXPECT_EQ(leaked, 0);
    ASSERT_GT(total, 100);

    // Failures at the first allocations, spread over the whole constructor, and at each of the
    // last ones (after the start-up song is installed). A failure inside the entropy device's
    // stream is absorbed by the stream itself (the clock alone seeds then), so only the ends
    // are required to throw; no point may leak.
    std::vector<long> mustThrow;
    for (long k = 0; k < 30; ++k) mustThrow.push_back(k);
    for (long k = std::max(30L, total - 30); k < total; ++k) mustThrow.push_back(k);
    for (long k : mustThrow) {
        long made = 0;
        EXPECT_FALSE(attempt(k, made, leaked))
            << "failure at allocation " << k << " of " << total << " was swallowed";
        EXPECT_EQ(leaked, 0) << "failure at allocation " << k << " of " << total;
    }
    for (int i = 1; i <= 40; ++i) {
        const long k = 30 + (total - 60) * i / 40;
        long made = 0;
        attempt(k, made, leaked);
        EXPECT_EQ(leaked, 0) << "failure at allocation " << k << " of " << total;
    }
}
