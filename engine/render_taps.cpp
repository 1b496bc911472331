// The part lines of the render taps: written with the mix at the slots it is mixed at, read out
// with the mix's output, so each part's signal lines up with the mix frame for frame.
#include "engine/render_taps.h"

#include <algorithm>

#include "engine/sound_engine.h"

namespace mpc {

void sizeRenderTaps(RenderTaps& taps, const SoundEngine& engine) {
    const std::size_t size = engine.wobbleLine[0].size();  // a power of two, like the output lines
    for (auto& part : taps.partLine) {
        for (auto& line : part) line.assign(size, 0.0f);
    }
    taps.partMask = size > 0 ? size - 1 : 0;
}

void writePartTaps(const SoundEngine& engine, RenderTaps& taps, const float (*level)[chunkFrames],
                   int32_t n) {
    if (taps.partMask == 0) return;
    for (int32_t j = 0; j < trackCount; ++j) {
        for (int32_t c = 0; c < 2; ++c) {
            float* line = taps.partLine[j][c].data();
            for (int32_t i = 0; i < n; ++i) {
                line[(engine.wobbleWrite + static_cast<uint64_t>(i)) & taps.partMask] =
                    engine.bus[j][c][i] * level[j][i];
            }
        }
    }
}

void readPartTaps(RenderTaps& taps, uint64_t slot, int32_t at, int32_t n) {
    for (int32_t j = 0; j < trackCount; ++j) {
        for (int32_t c = 0; c < 2; ++c) {
            float* out = taps.partOut[j][c];
            if (out == nullptr) continue;
            if (taps.partMask == 0) {
                std::fill(out + at, out + at + n, 0.0f);
                continue;
            }
            const float* line = taps.partLine[j][c].data();
            for (int32_t i = 0; i < n; ++i)
                out[at + i] = line[(slot + static_cast<uint64_t>(i)) & taps.partMask];
        }
    }
}

void handOutHeldNotes(RenderTaps& taps, uint64_t slot) {
    int32_t count = 0;
    for (int32_t i = 0; i < taps.heldCount; ++i) {
        if (static_cast<int64_t>(startedAt(taps.held[i]) - slot) < 0) count = i + 1;
    }
    for (int32_t i = 0; i < count; ++i) handOutNote(taps, taps.held[i]);
    std::copy(taps.held + count, taps.held + taps.heldCount, taps.held);
    taps.heldCount -= count;
}

void dropHeldNotesFrom(RenderTaps& taps, uint64_t slot) {
    int32_t kept = 0;
    for (int32_t i = 0; i < taps.heldCount; ++i) {
        if (static_cast<int64_t>(startedAt(taps.held[i]) - slot) < 0) taps.held[kept++] = taps.held[i];
    }
    taps.heldCount = kept;
}

void clearPartTaps(RenderTaps& taps) {
    taps.heldCount = 0;
    for (auto& part : taps.partLine) {
        for (auto& line : part) std::fill(line.begin(), line.end(), 0.0f);
    }
}

}  // namespace mpc
