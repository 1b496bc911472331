// Seeding of the entropy generator: monotonic clock XOR 32 bits of the system's entropy device.
#include "generator/entropy.h"

#include <chrono>
#include <cstdio>

namespace mpc {

// Each failure path returns the clock value taken at the start, so callers always get a seed and
// no error signal.
uint64_t entropySeedFrom(const char* devicePath) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const uint64_t clockNs =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    if (devicePath == nullptr) return clockNs;
    std::FILE* device = std::fopen(devicePath, "rb");
    if (device == nullptr) return clockNs;
    unsigned char bytes[4] = {};
    const size_t got = std::fread(bytes, 1, sizeof bytes, device);
    std::fclose(device);
    if (got != sizeof bytes) return clockNs;
    // Low byte first, whatever the host's byte order: bytes 01 02 03 04 give 0x04030201.
    const uint32_t word = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                          (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    // The device word alters only the high half; the low 32 bits stay pure clock and wrap about
    // every 4.3 seconds.
    return clockNs ^ (static_cast<uint64_t>(word) << 32);
}

uint64_t entropySeed() { return entropySeedFrom("/dev/urandom"); }

void seedEntropy(std::mt19937_64& random) { random.seed(entropySeed()); }

}  // namespace mpc
