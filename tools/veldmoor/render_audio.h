// What the render command does to a rendering before it is written: the exact length of the
// music, where the ring-out has died away, a loop's ring-out folded onto its start, and the
// loudness (ITU-R BS.1770, measured with libebur128) with the gain that reaches a target.
// Renderings are interleaved stereo floats.
#pragma once

#include <cstdint>
#include <vector>

namespace mpc {

// Frames of `beats` quarter notes at tempo and rate, rounded to the nearest frame: four bars
// at 128 BPM and 44100 Hz are 330750 frames.
int64_t musicFrameCount(double beats, double tempo, int32_t rate);

// The level the default tail waits for: -60 dBFS.
constexpr float ringOutThreshold = 0.001f;
// The longest default tail, in seconds.
constexpr double longestTailSeconds = 10.0;

// Frames to keep: at least musicFrames, and up to just after the last sample at or above
// threshold (in either channel). A rendering quieter than that after the music ends there.
int64_t ringOutEnd(const std::vector<float>& samples, int64_t musicFrames, float threshold);

// A seamless loop of loopFrames: every frame after the loop is added onto the loop's start
// (wrapping again when the ring-out is longer than the loop), then the rendering is cut there.
void foldRingOut(std::vector<float>& samples, int64_t loopFrames);

// Integrated loudness in LUFS and true peak in dBTP; -infinity for silence.
struct LoudnessReading {
    double integrated = 0.0;
    double truePeak = 0.0;
};

// Measures a rendering with libebur128. False when libebur128 cannot measure at this rate.
bool measureLoudness(const std::vector<float>& samples, int32_t rate, LoudnessReading& reading);

// The same measurement over a rendering that arrives in pieces, in order.
class LoudnessMeter {
public:
    explicit LoudnessMeter(int32_t rate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;
    void add(const float* interleaved, int64_t frames);
    // False when libebur128 could not measure.
    bool read(LoudnessReading& reading) const;

private:
    void* state_ = nullptr;  // ebur128_state*
    bool ok_ = false;
};

// The highest true peak a loudness target may reach, dBTP.
constexpr double truePeakCeiling = -1.0;

// The gain that brings `reading` to `target` LUFS with the true peak at or below the ceiling
// (a little below, so the 24-bit rounding cannot lift it over). `limited` tells that the
// ceiling, not the target, set the gain. Silence keeps gain 1.
struct LoudnessGain {
    double gain = 1.0;
    bool limited = false;
};
LoudnessGain loudnessGain(const LoudnessReading& reading, double target);

void applyGain(std::vector<float>& samples, double gain);

}  // namespace mpc
