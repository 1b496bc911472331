// The state chunk's base layer: "MPCP", version, every parameter by key with its plain and
// normalized value, then the derived class's extension. Little-endian on every target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "worker/little_endian.h"

namespace mpc {

class ParameterStore;
class Plugin;

constexpr std::uint32_t kChunkVersion = 2;     // written; version 1 (no normalized values) is read
constexpr std::size_t kChunkHeaderBytes = 12;  // magic, version, count
constexpr std::size_t kMaxChunkKeyBytes = 255;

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
