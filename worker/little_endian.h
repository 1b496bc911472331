// Words in little-endian byte order, whatever the host's: how every saved state of the
// instrument stores its numbers (the request record, the VST chunk, the LV2 state).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace mpc {

inline void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline void appendF32(std::vector<std::uint8_t>& out, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    appendU32(out, bits);
}

inline std::uint32_t readU32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

inline float readF32(const std::uint8_t* bytes) {
    const std::uint32_t bits = readU32(bytes);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace mpc
