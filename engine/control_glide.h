// Glides of the continuous controls that scale or blend signal (volume, part levels and sends,
// effect amounts): a new value is reached in a straight line over glideSeconds, rounded to whole
// chunks of the engine's own frame count, so a step or a host's block-wise automation neither
// clicks nor zips, and the samples do not depend on the host's block sizes. A glide that has
// never been set (a fresh engine, after a reset) takes its first value at once; a settled glide
// holds its value exactly, so a control that does not move gives the bits of no glide at all.
#pragma once

#include <cstdint>

#include "engine/dsp.h"

namespace mpc {

constexpr float glideSeconds = 0.008f;  // 8 ms: 11 chunks (352 frames) at 44.1 kHz
// The wobble's amount scales a swept delay: its glide moves the read position, and over 8 ms a
// full amount's 4 ms would bend the pitch by half. Over 100 ms the bend stays near the wobble's own.
constexpr float wobbleGlideSeconds = 0.1f;

// The chunks a glide of `seconds` takes at a rate: rounded to whole chunks, at least one.
inline int32_t glideChunks(float rate, int32_t chunk, float seconds = glideSeconds) {
    const float chunks = rate * seconds / static_cast<float>(chunk) + 0.5f;
    if (!(chunks >= 1.0f)) return 1;
    if (chunks > 1.0e6f) return 1000000;
    return static_cast<int32_t>(chunks);
}

struct ControlGlide {
    float value = 0.0f;   // reached at the end of the latest chunk
    float target = 0.0f;  // the value being glided to
    float step = 0.0f;    // per chunk
    int32_t left = 0;     // chunks until the target
    bool set = false;     // false: the next value is taken at once
};

// The glide's value at the start and at the end of one chunk.
struct GlideSpan {
    float from;
    float to;
    bool moving() const { return !sameBits(from, to); }
};

// Advances the glide by one chunk toward target (a new target starts a new straight line from
// where the glide stands, over `chunks` chunks; the last chunk lands on the target exactly).
inline GlideSpan advanceGlide(ControlGlide& g, float target, int32_t chunks) {
    if (!g.set) {
        g = ControlGlide{target, target, 0.0f, 0, true};
        return {target, target};
    }
    const float from = g.value;
    if (!sameBits(target, g.target)) {
        g.target = target;
        g.left = chunks;
        g.step = (target - from) / static_cast<float>(chunks);
    }
    if (g.left > 0) {
        g.left -= 1;
        g.value = g.left == 0 ? g.target : g.value + g.step;
    }
    return {from, g.value};
}

// The per-frame values of a span over n frames: a straight line from `from` (before the first
// frame) to `to` (at the last frame); a span that stays put is `to` on every frame.
inline void fillGlide(GlideSpan span, int32_t n, float* out) {
    if (!span.moving()) {
        for (int32_t i = 0; i < n; ++i) out[i] = span.to;
        return;
    }
    const float step = (span.to - span.from) / static_cast<float>(n > 0 ? n : 1);
    for (int32_t i = 0; i + 1 < n; ++i) out[i] = span.from + step * static_cast<float>(i + 1);
    if (n > 0) out[n - 1] = span.to;
}

}  // namespace mpc
