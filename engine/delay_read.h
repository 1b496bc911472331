// Linear-interpolated reads of the effects' power-of-two delay lines at fractional positions.
// Positions are signed sample counts; the mask folds any position, even a negative one, into the line.
// Callers keep positions finite and within a few line lengths of the 64-bit write counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mpc {

// The value of a line at fractional position q: the sample at floor(q) plus the fraction of the
// step to the next one. For every position at or after the line's first write floor equals trunc.
inline float readDelayLine(const std::vector<float>& line, int32_t mask, double q) {
    int64_t i = static_cast<int64_t>(q);  // truncation, then one step down for negative q: floor
    if (static_cast<double>(i) > q) --i;
    const float fraction = static_cast<float>(q - static_cast<double>(i));
    const float a = line[static_cast<size_t>(i & mask)];
    const float b = line[static_cast<size_t>((i + 1) & mask)];
    return a + fraction * (b - a);
}

// The same read at position w - delay for a non-negative delay given in single precision: w - delay splits exactly into a whole part and a fraction, so this equals
// readDelayLine(line, mask, w - delay) without any double arithmetic.
inline float readDelayLineBehind(const std::vector<float>& line, int32_t mask, uint64_t w, float delay) {
    const int32_t whole = static_cast<int32_t>(delay);
    const float part = delay - static_cast<float>(whole);  // exact
    uint64_t i = w - static_cast<uint64_t>(whole);
    float fraction = 0.0f;
    if (part > 0.0f) {
        i -= 1;
        fraction = 1.0f - part;  // exact: part has at most 24 significant bits below the point
    }
    const uint64_t m = static_cast<uint64_t>(mask);
    const float a = line[static_cast<size_t>(i & m)];
    const float b = line[static_cast<size_t>((i + 1) & m)];
    return a + fraction * (b - a);
}

// A stereo line pair is usable when both lines hold exactly mask + 1 samples.
inline bool delayLinesSized(const std::vector<float> (&lines)[2], int32_t mask) {
    const size_t length = static_cast<size_t>(mask) + 1;
    return mask > 0 && lines[0].size() == length && lines[1].size() == length;
}

}  // namespace mpc
