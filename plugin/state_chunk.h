// The state chunk's base layer: "MPCP", version, every parameter by key with its plain and
// normalized value, then the derived class's extension. Little-endian on every target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mpc {

class Plugin;

constexpr std::uint32_t kChunkVersion = 2;     // written; version 1 (no normalized values) is read
constexpr std::size_t kChunkHeaderBytes = 12;  // magic, version, count
constexpr std::size_t kMaxChunkKeyBytes = 255;

// Little-endian byte order, whatever the host's.
void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v);
void appendF32(std::vector<std::uint8_t>& out, float v);
std::uint32_t readU32(const std::uint8_t* bytes);
float readF32(const std::uint8_t* bytes);

// Rebuilds plugin.chunk (its capacity is kept) and returns its size in bytes.
std::size_t buildStateChunk(Plugin& plugin);

// Loads a block from the host. Returns false (and leaves the entries already applied, calls no
// extension and sets no reset flag) for a null, short, foreign or truncated block.
bool loadStateChunk(Plugin& plugin, const void* data, std::size_t size);

}  // namespace mpc
