// The state chunk's base layer: "MPCP", version, every parameter by key with its plain and
// normalized value, then the derived class's extension. Little-endian on every target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mpc {

class ParameterStore;
class Plugin;

constexpr std::uint32_t kChunkVersion = 2;     // written; version 1 (no normalized values) is read
constexpr std::size_t kChunkHeaderBytes = 12;  // magic, version, count
constexpr std::size_t kMaxChunkKeyBytes = 255;

// Little-endian byte order, whatever the host's.
void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v);
void appendF32(std::vector<std::uint8_t>& out, float v);
std::uint32_t readU32(const std::uint8_t* bytes);
float readF32(const std::uint8_t* bytes);

// Rebuilds `out` (its capacity is kept) from the store and returns its size in bytes.
std::size_t buildStateChunk(ParameterStore& store, std::vector<std::uint8_t>& out);
// The same into plugin.chunk, the buffer lent to the host.
std::size_t buildStateChunk(Plugin& plugin);

// Loads a block into the store. Returns false (and leaves the entries already applied and calls
// no extension) for a null, short, foreign or truncated block.
bool loadStateChunk(ParameterStore& store, const void* data, std::size_t size);
// The same from the host; a loaded block also marks the plug-in's state changed.
bool loadStateChunk(Plugin& plugin, const void* data, std::size_t size);

}  // namespace mpc
