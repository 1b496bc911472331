// The song history behind previous and next (worker/history.h).
#include "worker/history.h"

namespace mpc {

// Keeps a linear list with a cursor: a push cuts what lies after the cursor, and a step moves the
// cursor before copying out its entry, leaving request untouched on false.
void pushHistory(SongHistory& history, const SongRequest& request) {
    std::vector<SongRequest>& entries = history.entries;
    const auto size = static_cast<std::int32_t>(entries.size());
    if (history.position + 1 < size) {
        // A position below -1 would give a negative offset, so it clears the list instead.
        const std::int32_t keep = history.position + 1 < 0 ? 0 : history.position + 1;
        entries.erase(entries.begin() + keep, entries.end());
    }
    entries.push_back(request);
    if (static_cast<std::int32_t>(entries.size()) <= kHistoryLimit) {
        history.position = static_cast<std::int32_t>(entries.size()) - 1;
    } else {
        // Dropping the front shifts the rest down: 65 entries become 64, the newest at 63.
        entries.erase(entries.begin());
        history.position = kHistoryLimit - 1;
    }
}

bool stepBack(SongHistory& history, SongRequest& request) {
    // A position equal to the size passes, since the decrement lands on the last entry.
    if (history.position <= 0 || static_cast<std::int32_t>(history.entries.size()) < history.position)
        return false;
    history.position -= 1;
    request = history.entries[static_cast<std::size_t>(history.position)];
    return true;
}

bool stepForward(SongHistory& history, SongRequest& request) {
    if (history.position < -1 || history.position + 1 >= static_cast<std::int32_t>(history.entries.size())) {
        return false;
    }
    history.position += 1;
    request = history.entries[static_cast<std::size_t>(history.position)];
    return true;
}

}  // namespace mpc
