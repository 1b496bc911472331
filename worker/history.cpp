// The song history behind previous and next: at most 64 requests, the song in play at
// historyPos; composing after going back discards the forward entries.
#include "plugin/veldmoor.h"

namespace mpc {

void Veldmoor::pushHistory(const SongRequest& request) {
    const auto size = static_cast<std::int32_t>(history.size());
    if (historyPos + 1 < size) {
        const std::int32_t keep = historyPos + 1 < 0 ? 0 : historyPos + 1;
        history.erase(history.begin() + keep, history.end());
    }
    history.push_back(request);
    if (static_cast<std::int32_t>(history.size()) <= kHistoryLimit) {
        historyPos = static_cast<std::int32_t>(history.size()) - 1;
    } else {
        history.erase(history.begin());
        historyPos = kHistoryLimit - 1;
    }
}

}  // namespace mpc
