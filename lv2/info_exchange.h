// The song's read-outs from the composer's thread to the audio thread without a lock: a triple
// buffer (one writer, one reader), so run() sends new texts as patch:Set messages.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "lv2/urids.h"

namespace mpc {

constexpr int32_t infoTextBytes = 256;  // each text, terminator included (longer ones are cut)

struct InfoSnapshot {
    char text[lv2InfoCount][infoTextBytes] = {};
};

struct InfoExchange {
    InfoSnapshot slots[3];
    std::atomic<uint32_t> middle{1};  // slot index, plus freshBit when the writer left a new one
    uint32_t back = 0;                // the writer's slot
    uint32_t front = 2;               // the reader's slot
    static constexpr uint32_t freshBit = 4;

    // Writer: the new texts.
    void publish(const std::string (&texts)[lv2InfoCount]) {
        InfoSnapshot& slot = slots[back];
        for (int i = 0; i < lv2InfoCount; ++i) {
            const std::size_t n = std::min<std::size_t>(texts[i].size(), infoTextBytes - 1);
            std::memcpy(slot.text[i], texts[i].data(), n);
            slot.text[i][n] = '\0';
        }
        back = middle.exchange(back | freshBit, std::memory_order_acq_rel) & 3u;
    }

    // Reader: the newest texts when the writer left some since the last take, else null.
    const InfoSnapshot* take() {
        if ((middle.load(std::memory_order_relaxed) & freshBit) == 0) return nullptr;
        front = middle.exchange(front, std::memory_order_acq_rel) & 3u;
        return &slots[front];
    }
};

}  // namespace mpc
