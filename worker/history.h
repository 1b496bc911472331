// The song history behind previous and next: at most 64 requests, the song in play at
// `position`; composing after going back discards the forward entries.
#pragma once

#include <cstdint>
#include <vector>

#include "generator/request.h"

namespace mpc {

constexpr std::int32_t kHistoryLimit = 64;  // songs kept for previous/next

struct SongHistory {
    std::vector<SongRequest> entries;  // oldest first, at most kHistoryLimit
    std::int32_t position = -1;        // entry of the song in play; -1 while empty
};

// Records the request of a newly composed song: drops the entries after `position`, appends,
// and pushes out the oldest entry beyond the limit. `position` is then the new entry.
void pushHistory(SongHistory& history, const SongRequest& request);

// Previous: moves one entry back and gives its request; false (nothing moves) at the start.
bool stepBack(SongHistory& history, SongRequest& request);

// Next: moves one entry forward and gives its request; false (nothing moves) at the end.
bool stepForward(SongHistory& history, SongRequest& request);

}  // namespace mpc
