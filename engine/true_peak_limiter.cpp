// The output's true-peak limiter (see engine/true_peak_limiter.h).
#include "engine/true_peak_limiter.h"

#include <algorithm>
#include <cmath>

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

constexpr float releaseFloor = 0.01f;  // the straight share of the release, of the full swing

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
    float peak = std::fabs(history[interpolatorTaps - 1 - interpolatorDelay]);
    for (const float(&taps)[interpolatorTaps] : phaseTaps) {
        float y = 0.0f;
        for (int32_t k = 0; k < interpolatorTaps; ++k) y += taps[k] * history[interpolatorTaps - 1 - k];
        peak = std::max(peak, std::fabs(y));
    }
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
    if (limiter.attack <= 0 || limiter.gain.empty()) return;
    for (int32_t i = 0; i < n; ++i) takeFrame(limiter, slot + static_cast<uint64_t>(i), l[i], r[i]);
}

}  // namespace mpc
