// Linear-interpolated reads of the effects' power-of-two delay lines at fractional positions.
// Positions are signed sample counts; the mask folds any position, even a negative one, into the line.
// Callers keep positions finite and within a few line lengths of the 64-bit write counter.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/dsp.h"

namespace mpc {

// Where a fractional position falls: the slot at floor(q) and the fraction of the step to the next.
struct DelayTap {
    int64_t index;
    float fraction;
};

// Splits position q. For every position at or after the line's first write floor equals trunc.
inline DelayTap delayTapAt(double q) {
    int64_t i = static_cast<int64_t>(q);  // truncation, then one step down for negative q: floor
    if (static_cast<double>(i) > q) --i;
    return {i, static_cast<float>(q - static_cast<double>(i))};
}

// Splits position w - delay for a non-negative delay given in single precision: w - delay splits
// exactly into a whole part and a fraction, so this equals delayTapAt(w - delay) without any
// double arithmetic.
inline DelayTap delayTapBehind(uint64_t w, float delay) {
    const int32_t whole = static_cast<int32_t>(delay);
    const float part = delay - static_cast<float>(whole);  // exact
    uint64_t i = w - static_cast<uint64_t>(whole);
    float fraction = 0.0f;
    if (part > 0.0f) {
        i -= 1;
        fraction = 1.0f - part;  // exact: part has at most 24 significant bits below the point
    }
    return {static_cast<int64_t>(i), fraction};
}

// delayTapBehind for four delays at once, as the samples to step back from the write counter (one
// more when there is a fraction) and the fraction: the tap of delay l at counter w is
// {w - back[l], fraction[l]}.
inline void delayTapsBehind(Lanes delay, LaneInts& back, Lanes& fraction) {
    const LaneInts whole = __builtin_convertvector(delay, LaneInts);
    const Lanes part = delay - __builtin_convertvector(whole, Lanes);  // exact
    const LaneInts hasPart = part > splat(0.0f);
    fraction = hasPart ? 1.0f - part : splat(0.0f);
    back = whole - hasPart;  // a true lane is -1
}

// The value of a line at a tap: line[i AND mask] + fraction (line[(i + 1) AND mask] - line[i AND mask]).
inline float readDelayTap(const float* line, uint64_t mask, DelayTap tap) {
    const uint64_t i = static_cast<uint64_t>(tap.index);
    const float a = line[i & mask];
    const float b = line[(i + 1) & mask];
    return a + tap.fraction * (b - a);
}

// The value of a line at fractional position q.
inline float readDelayLine(const std::vector<float>& line, int32_t mask, double q) {
    return readDelayTap(line.data(), static_cast<uint64_t>(mask), delayTapAt(q));
}

// The same read at position w - delay for a non-negative single-precision delay.
inline float readDelayLineBehind(const std::vector<float>& line, int32_t mask, uint64_t w, float delay) {
    return readDelayTap(line.data(), static_cast<uint64_t>(mask), delayTapBehind(w, delay));
}

// A stereo line pair is usable when both lines hold exactly mask + 1 samples.
// Stores n samples x into the line (mask + 1 long) from counter w on, wrapping at its end: one
// or two straight copies instead of a fold per sample.
inline void writeLineRun(float* line, uint64_t mask, uint64_t w, const float* x, int n) {
    while (n > 0) {
        const uint64_t at = w & mask;
        const int run = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(n), mask + 1 - at));
        std::copy_n(x, run, line + at);
        x += run;
        w += static_cast<uint64_t>(run);
        n -= run;
    }
}

// Reads n samples of the line from counter q on into y, wrapping as writeLineRun does.
inline void readLineRun(const float* line, uint64_t mask, uint64_t q, float* y, int n) {
    while (n > 0) {
        const uint64_t at = q & mask;
        const int run = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(n), mask + 1 - at));
        std::copy_n(line + at, run, y);
        y += run;
        q += static_cast<uint64_t>(run);
        n -= run;
    }
}

inline bool delayLinesSized(const std::vector<float> (&lines)[2], int32_t mask) {
    const size_t length = static_cast<size_t>(mask) + 1;
    return mask > 0 && lines[0].size() == length && lines[1].size() == length;
}

}  // namespace mpc
