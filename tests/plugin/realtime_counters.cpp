// The functions that feed the counters of realtime_counters.h: the program's own allocation
// functions and, outside the sanitizer builds, the C library's allocation and lock functions,
// forwarded to the C library.
#include "tests/plugin/realtime_counters.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <new>

namespace {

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
