// The output limiter: a look-ahead true-peak limiter on the finished mix. It takes the mix as the
// mixer writes it into the output lines and keeps, for every slot of the lines, the gain the
// output applies when it reads that slot (the lines' lead is its look-ahead, so the host sees no
// latency). The peak of every frame is read 4x oversampled (a 49-tap windowed-sinc
// interpolator, as a true-peak meter reads it), both channels linked; the gain falls in a straight
// line across the look-ahead to what the loudest peak ahead needs, and recovers with a release of
// tens of milliseconds. Single precision, no transcendental per frame, no allocation after sizing.
#pragma once

#include <cstdint>
#include <vector>

namespace mpc {

constexpr float limiterCeiling = 0.87f;       // about -1.2 dBTP: the level the gain keeps peaks at
constexpr float outputSafetyLevel = 0.8912f;  // just under -1 dBFS: no sample ever leaves the output above it
constexpr float limiterAttackSeconds = 0.0015f;
constexpr float limiterReleaseSeconds = 0.05f;
constexpr int32_t limiterMaxAttack = 256;      // frames; higher rates get a shorter attack
constexpr int32_t interpolatorTaps = 12;       // per phase of the 4x interpolator
constexpr int32_t interpolatorDelay = 6;       // frames from a frame to its reading
constexpr int32_t limiterMinimaSize = 512;     // a power of two above limiterMaxAttack + 1
constexpr int32_t limiterGainScale = 1 << 16;  // the gain's steps in the attack's running sum

struct TruePeakLimiter {
    int32_t attack = 0;  // frames the gain takes to fall (the running mean's length)
    int32_t lead = 0;    // frames a gain is final before its slot: attack + interpolatorDelay - 1
    float release = 0.0f;
    // the gain of each slot of the output lines (same length and mask)
    std::vector<float> gain;
    uint64_t mask = 0;
    // state
    uint64_t frames = 0;  // frames taken (a rewritten stretch of the lines counts again)
    float history[2][2 * interpolatorTaps] = {};  // each channel's latest frames, twice over
    int32_t historyAt = 0;
    float minimaValue[limiterMinimaSize] = {};  // the running minimum of the needed gain
    uint64_t minimaFrame[limiterMinimaSize] = {};
    uint32_t minimaFront = 0;
    uint32_t minimaBack = 0;
    float held = 1.0f;  // the gain after the release, before the mean
    int32_t steps[limiterMaxAttack] = {};
    int32_t stepAt = 0;
    int32_t stepSum = 0;
    int64_t silentFrames = 0;  // frames in a row in which both channels were exactly zero
};

// The frames the limiter needs ahead of the output at a rate (its lead), 0 for no rate.
int32_t truePeakLimiterLead(float sampleRate);

// Sizes the gain line (lineLength a power of two, that of the output lines) and resets.
void sizeTruePeakLimiter(TruePeakLimiter& limiter, float sampleRate, int32_t lineLength);

// At rest: every gain 1.
void resetTruePeakLimiter(TruePeakLimiter& limiter);

// Reads n frames the mixer writes at `slot` and makes the gains of the slots `lead` frames
// behind them final. A write elsewhere than where the last ended (the lead written afresh)
// carries on from what it held.
void truePeakLimiterTake(TruePeakLimiter& limiter, uint64_t slot, const float* l, const float* r, int32_t n);

// The last stage of the output: a sample held within the safety level (a not-a-number is 0).
inline float outputSafety(float x) {
    if (x > outputSafetyLevel) return outputSafetyLevel;
    if (x < -outputSafetyLevel) return -outputSafetyLevel;
    return x == x ? x : 0.0f;
}

// The 4x-oversampled peak of one channel's newest frames (history: the latest frames oldest first,
// interpolatorTaps of them), at the frame interpolatorDelay frames back and the three points after it.
float interpolatedPeak(const float* history);

}  // namespace mpc
