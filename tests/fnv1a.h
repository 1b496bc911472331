// FNV-1a, 64 bits: the digest the golden files and the cross-target checks are written with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mpc::test {

struct Fnv1a {
    std::uint64_t hash = 0xCBF29CE484222325ull;

    void add(const std::uint8_t* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            hash ^= bytes[i];
            hash *= 0x100000001B3ull;
        }
    }
    void add(const std::string& text) {
        add(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
};

inline std::uint64_t fnv1a(const std::string& text) {
    Fnv1a digest;
    digest.add(text);
    return digest.hash;
}

}  // namespace mpc::test
