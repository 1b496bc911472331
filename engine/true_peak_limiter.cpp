// The output's true-peak limiter (see engine/true_peak_limiter.h).
#include "engine/true_peak_limiter.h"

#include <algorithm>
#include <cmath>

#include "engine/lanes.h"

namespace mpc {

namespace {

// The three in-between phases of a 4x interpolator: a 49-tap sinc with a Hann window, cut at the
// original Nyquist frequency; its fourth phase is the original frame (interpolatorDelay back).
// Tap k weighs the frame k frames back.
constexpr float phaseTaps[3][interpolatorTaps] = {
    {-0.000167441976f, 0.00489598314f, -0.0185260059f, 0.0462650535f, -0.103456726f, 0.288683356f,
     0.896465151f, -0.161458527f, 0.0691584697f, -0.0301077483f, 0.010359955f, -0.00163172616f},
    {-0.000986013305f, 0.0103589786f, -0.0337036036f, 0.0801389094f, -0.181129655f, 0.625773626f,
     0.625773626f, -0.181129655f, 0.0801389094f, -0.0337036036f, 0.0103589786f, -0.000986013305f},
    {-0.00163172616f, 0.010359955f, -0.0301077483f, 0.0691584697f, -0.161458527f, 0.896465151f, 0.288683356f,
     -0.103456726f, 0.0462650535f, -0.0185260059f, 0.00489598314f, -0.000167441976f},
};

// The largest gain of a phase, the sum of its taps' magnitudes (rounded up).
constexpr float phaseReach = 1.87f;

constexpr float releaseFloor = 0.01f;  // the straight share of the release, of the full swing

// The taps by frame back, the four points side by side.
struct TapTable {
    Lanes taps[interpolatorTaps];
};
constexpr TapTable tapTable() {
    TapTable t{};
    for (int32_t k = 0; k < interpolatorTaps; ++k)
        t.taps[k] =
            Lanes{k == interpolatorDelay ? 1.0f : 0.0f, phaseTaps[0][k], phaseTaps[1][k], phaseTaps[2][k]};
    return t;
}
const TapTable tapsByFrame = tapTable();
const Lanes* const tapLanes = tapsByFrame.taps;

int32_t attackFrames(float sampleRate) {
    if (!(sampleRate > 0.0f) || !(sampleRate < 1.0e8f)) return 0;
    const auto frames = static_cast<int32_t>(std::ceil(sampleRate * limiterAttackSeconds));
    return std::clamp(frames, 1, limiterMaxAttack);
}

// Starts the running minimum, the release and the mean at a gain of 1.
void settle(TruePeakLimiter& limiter) {
    limiter.minimaFront = limiter.minimaBack = 0;
    limiter.held = 1.0f;
    std::fill(limiter.steps, limiter.steps + limiterMaxAttack, limiterGainScale);
    limiter.stepAt = 0;
    limiter.stepSum = limiter.attack * limiterGainScale;
}

// One frame at `slot`: its reading, the gain needed from it, and the final gain of the slot
// `lead` frames back.
void takeFrame(TruePeakLimiter& limiter, uint64_t slot, float l, float r) {
    const uint64_t frame = limiter.frames++;
    const int32_t at = limiter.historyAt;
    limiter.history[0][at] = limiter.history[0][at + interpolatorTaps] = l;
    limiter.history[1][at] = limiter.history[1][at + interpolatorTaps] = r;
    limiter.historyAt = at + 1 == interpolatorTaps ? 0 : at + 1;
    const float peak = std::max(interpolatedPeak(limiter.history[0] + limiter.historyAt),
                                interpolatedPeak(limiter.history[1] + limiter.historyAt));
    // the gain the frame needs, 1 when it stays within the ceiling (also for a not-a-number)
    const float needed = peak > limiterCeiling ? limiterCeiling / peak : 1.0f;

    // The running minimum over this frame and the attack's frames before it: values that can no
    // longer be the minimum leave from the back, values too old from the front.
    constexpr uint32_t wrap = limiterMinimaSize - 1;
    while (limiter.minimaBack != limiter.minimaFront &&
           limiter.minimaValue[(limiter.minimaBack - 1u) & wrap] >= needed)
        --limiter.minimaBack;
    limiter.minimaValue[limiter.minimaBack & wrap] = needed;
    limiter.minimaFrame[limiter.minimaBack & wrap] = frame;
    ++limiter.minimaBack;
    while (frame - limiter.minimaFrame[limiter.minimaFront & wrap] > static_cast<uint64_t>(limiter.attack))
        ++limiter.minimaFront;
    const float least = limiter.minimaValue[limiter.minimaFront & wrap];

    // The release toward 1, never above what the frames ahead need: exponential, with a small
    // straight share that takes it all the way to 1 (not ever closer to it) within a few time
    // constants.
    float held = limiter.held + limiter.release * (1.0f - limiter.held) + limiter.release * releaseFloor;
    held = std::min(std::min(held, 1.0f), least);
    // After a silence longer than everything the limiter holds, it is at rest: the gains it
    // still hands out fall on silent frames.
    limiter.silentFrames = l == 0.0f && r == 0.0f ? limiter.silentFrames + 1 : 0;
    if (limiter.silentFrames > limiter.lead + interpolatorTaps) held = 1.0f;
    limiter.held = held;

    // The mean over the attack's frames in whole steps of 1/65536 (rounded down, so never above
    // the gains it averages): exact sums, and exactly 1 while every gain is 1.
    const auto step = static_cast<int32_t>(held * static_cast<float>(limiterGainScale));
    limiter.stepSum += step - limiter.steps[limiter.stepAt];
    limiter.steps[limiter.stepAt] = step;
    limiter.stepAt = limiter.stepAt + 1 == limiter.attack ? 0 : limiter.stepAt + 1;
    const int32_t full = limiter.attack * limiterGainScale;
    const float gain =
        limiter.stepSum == full ? 1.0f : static_cast<float>(limiter.stepSum) / static_cast<float>(full);
    limiter.gain[(slot - static_cast<uint64_t>(limiter.lead)) & limiter.mask] = gain;
}

}  // namespace

float interpolatedPeak(const float* history) {
    // the four points side by side: lane 0 the frame itself (taps 0 and a 1), lanes 1-3 the
    // phases, each summed tap by tap in the same order
    Lanes y = splat(0.0f);
    for (int32_t k = 0; k < interpolatorTaps; ++k)
        y = y + tapLanes[k] * splat(history[interpolatorTaps - 1 - k]);
    const Lanes a = absLanes(y);
    float peak = a[0];
    for (int32_t lane = 1; lane < 4; ++lane) peak = std::max(peak, a[lane]);
    return peak;
}

int32_t truePeakLimiterLead(float sampleRate) {
    const int32_t attack = attackFrames(sampleRate);
    return attack > 0 ? attack + interpolatorDelay - 1 : 0;
}

void sizeTruePeakLimiter(TruePeakLimiter& limiter, float sampleRate, int32_t lineLength) {
    limiter.attack = attackFrames(sampleRate);
    limiter.lead = truePeakLimiterLead(sampleRate);
    limiter.release = limiter.attack > 0 ? 1.0f / (sampleRate * limiterReleaseSeconds) : 0.0f;
    limiter.gain.assign(static_cast<size_t>(std::max(lineLength, 1)), 1.0f);
    limiter.mask = static_cast<uint64_t>(std::max(lineLength, 1) - 1);
    resetTruePeakLimiter(limiter);
}

void resetTruePeakLimiter(TruePeakLimiter& limiter) {
    std::fill(limiter.gain.begin(), limiter.gain.end(), 1.0f);
    for (auto& channel : limiter.history) std::fill(channel, channel + 2 * interpolatorTaps, 0.0f);
    limiter.historyAt = 0;
    limiter.silentFrames = 0;
    settle(limiter);
}

void truePeakLimiterTake(TruePeakLimiter& limiter, uint64_t slot, const float* l, const float* r, int32_t n) {
    if (limiter.attack <= 0 || limiter.gain.empty() || n <= 0) return;
    // Frames whose every reading stays within the ceiling (the interpolator's gain at most
    // phaseReach times the largest frame it reads) need gain 1; at rest the limiter then only
    // moves them into its history and hands out 1, as the frame-by-frame pass would.
    float most = 0.0f;
    for (const auto& channel : limiter.history) {
        for (int32_t k = 0; k < interpolatorTaps; ++k) most = std::max(most, std::fabs(channel[k]));
    }
    bool silent = true;
    for (int32_t i = 0; i < n; ++i) {
        most = std::max(most, std::max(std::fabs(l[i]), std::fabs(r[i])));
        silent = silent && l[i] == 0.0f && r[i] == 0.0f;
    }
    const bool atRest = limiter.held == 1.0f && limiter.stepSum == limiter.attack * limiterGainScale &&
                        limiter.minimaValue[limiter.minimaFront & (limiterMinimaSize - 1u)] == 1.0f;
    if (atRest && most * phaseReach <= limiterCeiling) {
        for (int32_t i = 0; i < n; ++i) {
            const int32_t at = limiter.historyAt;
            limiter.history[0][at] = limiter.history[0][at + interpolatorTaps] = l[i];
            limiter.history[1][at] = limiter.history[1][at + interpolatorTaps] = r[i];
            limiter.historyAt = at + 1 == interpolatorTaps ? 0 : at + 1;
            limiter.gain[(slot + static_cast<uint64_t>(i) - static_cast<uint64_t>(limiter.lead)) &
                         limiter.mask] = 1.0f;
        }
        limiter.frames += static_cast<uint64_t>(n);
        limiter.minimaFront = 0;  // the running minimum holds the latest frame's 1 alone
        limiter.minimaBack = 1;
        limiter.minimaValue[0] = 1.0f;
        limiter.minimaFrame[0] = limiter.frames - 1u;
        limiter.stepAt = static_cast<int32_t>((limiter.stepAt + n) % limiter.attack);
        limiter.silentFrames = silent ? limiter.silentFrames + n : 0;
        if (!silent) {  // the zeros at the chunk's end still count
            int32_t tail = 0;
            while (tail < n && l[n - 1 - tail] == 0.0f && r[n - 1 - tail] == 0.0f) ++tail;
            limiter.silentFrames = tail;
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i) takeFrame(limiter, slot + static_cast<uint64_t>(i), l[i], r[i]);
}

}  // namespace mpc
