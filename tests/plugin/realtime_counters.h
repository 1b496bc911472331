// Counters of what the audio thread does that it must not: allocations and mutex locks, seen on
// a thread that raised the flag `counting`. realtime_counters.cpp feeds them: it defines the C
// library's allocation and lock functions; the test build links it into each program whose
// tests include this header, and into no other.
//
// How it counts: the plug-in carries its own copy of the C++ runtime, so its operator new
// cannot be replaced from here; every allocation still ends in the C library's malloc, and
// every std::mutex lock in pthread_mutex_lock. realtime_counters.cpp defines those functions (the dynamic
// linker binds the plug-in's calls to the program's definitions first), forwards them to the C
// library and counts the calls made on a thread that has raised the thread-local flag.
// Sanitizer builds own malloc and the pthread functions themselves; there the program replaces
// operator new and delete instead (the plug-in then uses the shared C++ runtime) and counts
// allocations only.
#pragma once

#include <atomic>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELDMOOR_COUNT_THROUGH_NEW 1
#else
#define VELDMOOR_COUNT_THROUGH_NEW 0
#endif

inline thread_local bool counting = false;  // raised by the audio thread around processReplacing
inline std::atomic<long> allocations{0};
inline std::atomic<long> locks{0};
inline std::atomic<void*> escaped{nullptr};

// Locks are counted only where the program owns pthread_mutex_lock.
constexpr bool countsLocks = !VELDMOOR_COUNT_THROUGH_NEW;
