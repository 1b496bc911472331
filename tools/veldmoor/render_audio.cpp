// Length, ring-out, loop folding and loudness of a rendering.
#include "tools/veldmoor/render_audio.h"

#include <ebur128.h>

#include <cmath>
#include <limits>

namespace mpc {

namespace {

// Headroom under the true-peak ceiling for the rounding of 24-bit samples.
constexpr double ceilingMarginDb = 0.005;

// Zero maps to minus infinity, which loudnessGain recognises as silence.
double decibels(double linear) {
    return linear > 0.0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

}  // namespace

// Rounds to the nearest frame: 4 beats at tempo 128 and 44100 Hz are 82687.5 frames, giving 82688.
int64_t musicFrameCount(double beats, double tempo, int32_t rate) {
    return std::llround(beats * 60.0 * static_cast<double>(rate) / tempo);
}

// Scans backwards for the last frame where either channel reaches the threshold and returns the
// frame after it. If the tail is quiet throughout, the music's end is returned, or the buffer's
// end if that comes first.
int64_t ringOutEnd(const std::vector<float>& samples, int64_t musicFrames, float threshold) {
    const auto frames = static_cast<int64_t>(samples.size() / 2);
    for (int64_t f = frames - 1; f >= musicFrames; --f) {
        const auto i = static_cast<size_t>(2 * f);
        if (std::fabs(samples[i]) >= threshold || std::fabs(samples[i + 1]) >= threshold) return f + 1;
    }
    return std::min(musicFrames, frames);
}

void foldRingOut(std::vector<float>& samples, int64_t loopFrames) {
    const auto loop = static_cast<size_t>(2 * loopFrames);
    // A rendering no longer than the loop has no tail to fold and is padded with silence to the
    // loop's length.
    if (loop == 0 || samples.size() <= loop) {
        samples.resize(loop, 0.0f);
        return;
    }
    // loop is an even number of samples, so the remainder keeps left on left and right on right. A
    // tail longer than the loop wraps round repeatedly.
    for (size_t i = loop; i < samples.size(); ++i) samples[i % loop] += samples[i];
    samples.resize(loop);
}

LoudnessMeter::LoudnessMeter(int32_t rate) {
    state_ = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ok_ = state_ != nullptr;
}

LoudnessMeter::~LoudnessMeter() {
    auto* state = static_cast<ebur128_state*>(state_);
    if (state != nullptr) ebur128_destroy(&state);
}

void LoudnessMeter::add(const float* interleaved, int64_t frames) {
    // A failure sticks: once ok_ is false, later blocks are ignored and read returns false.
    if (!ok_ || frames <= 0) return;
    ok_ = ebur128_add_frames_float(static_cast<ebur128_state*>(state_), interleaved,
                                   static_cast<size_t>(frames)) == EBUR128_SUCCESS;
}

bool LoudnessMeter::read(LoudnessReading& reading) const {
    if (!ok_) return false;
    auto* state = static_cast<ebur128_state*>(state_);
    double integrated = 0.0, left = 0.0, right = 0.0;
    bool ok = ebur128_loudness_global(state, &integrated) == EBUR128_SUCCESS;
    ok = ok && ebur128_true_peak(state, 0, &left) == EBUR128_SUCCESS;
    ok = ok && ebur128_true_peak(state, 1, &right) == EBUR128_SUCCESS;
    if (!ok) return false;
    reading.integrated = integrated;
    reading.truePeak = decibels(std::fmax(left, right));
    return true;
}

bool measureLoudness(const std::vector<float>& samples, int32_t rate, LoudnessReading& reading) {
    LoudnessMeter meter(rate);
    meter.add(samples.data(), static_cast<int64_t>(samples.size() / 2));
    return meter.read(reading);
}

// With target -14 and a reading of -20 the gain is 6 dB, a factor of about 1.995; if the peak
// leaves only 2 dB of headroom, it becomes about 1.259 and limited is set.
LoudnessGain loudnessGain(const LoudnessReading& reading, double target) {
    LoudnessGain result;
    // Silence measures as minus infinity, for which no gain can be computed, so the default result
    // is returned.
    if (!std::isfinite(reading.integrated) || !std::isfinite(reading.truePeak)) return result;
    double db = target - reading.integrated;
    const double headroom = truePeakCeiling - ceilingMarginDb - reading.truePeak;
    if (db > headroom) {
        db = headroom;
        result.limited = true;
    }
    result.gain = std::pow(10.0, db / 20.0);
    return result;
}

void applyGain(std::vector<float>& samples, double gain) {
    if (gain == 1.0) return;
    const auto g = static_cast<float>(gain);
    for (float& s : samples) s *= g;
}

}  // namespace mpc
