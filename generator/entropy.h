// Seeding of the per-instance entropy generator that invents new seeds for roll, mutate, dice
// and the visual display. Nothing in a song's generation reads it.
#pragma once

#include <cstdint>
#include <random>

namespace mpc {

// The monotonic clock in nanoseconds XOR (32 bits read from devicePath << 32); the clock alone
// when the device cannot be opened or read.
uint64_t entropySeedFrom(const char* devicePath);

// entropySeedFrom("/dev/urandom").
uint64_t entropySeed();

// Re-seeds random with entropySeed().
void seedEntropy(std::mt19937_64& random);

}  // namespace mpc
