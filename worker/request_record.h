// The 76-byte "VDM1" record of a song's request and held key, as every shell saves it: the VST
// chunk's extension and the LV2 state carry the same bytes, so either opens the same song.
// Little-endian on every target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "worker/composer.h"

namespace mpc {

constexpr std::size_t requestRecordBytes = 76;

// Appends the record of state.
void appendRequestRecord(std::vector<std::uint8_t>& out, const RequestState& state);

// Reads a record; false (state untouched) when bytes is null, shorter than the record or not
// "VDM1". The genre is clamped to 1..11; a held key or mode out of range holds nothing.
bool readRequestRecord(const std::uint8_t* bytes, std::size_t length, RequestState& state);

}  // namespace mpc
