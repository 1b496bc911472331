// Comb and all-pass reverb: per channel four damped feedback combs in parallel, then two
// all-passes in series; the right channel's lines are 23 samples longer for stereo width.
#include "engine/effects.h"
#include "engine/sound_engine.h"

namespace mpc {

namespace {

// Line lengths in samples at 44100 Hz, left channel; scaled with the rate.
constexpr int32_t combLengths[reverbCombCount] = {1116, 1188, 1277, 1356};
constexpr int32_t allpassLengths[reverbAllpassCount] = {556, 441};
constexpr int32_t rightSpread = 23;      // samples added to every right-channel line
constexpr int32_t shortestLine = 8;      // very low rates still get usable lines
constexpr float referenceRate = 44100.0f;

int32_t scaledLength(float scale, int32_t base) {
    const float length = scale * static_cast<float>(base);
    return length > static_cast<float>(shortestLine) ? static_cast<int32_t>(length) : shortestLine;
}

float channelTick(ReverbChannel& channel, float input, float feedback, float damping) {
    const float keep = 1.0f - damping;
    float sum = 0.0f;
    for (ReverbComb& comb : channel.combs) {
        float* line = comb.line.data();
        const int32_t length = static_cast<int32_t>(comb.line.size());
        const float y = line[comb.index];
        comb.damping = keep * y + damping * comb.damping;
        line[comb.index] = input + feedback * comb.damping;
        if (++comb.index >= length) comb.index = 0;
        sum += y;
    }
    float x = sum;
    for (ReverbAllpass& allpass : channel.allpasses) {
        float* line = allpass.line.data();
        const int32_t length = static_cast<int32_t>(allpass.line.size());
        const float b = line[allpass.index];
        line[allpass.index] = x + 0.5f * b;
        x = b - x;
        if (++allpass.index >= length) allpass.index = 0;
    }
    return x;
}

}  // namespace

void sizeReverb(SoundEngine& engine) {
    const float scale = engine.sampleRate / referenceRate;
    for (int32_t c = 0; c < 2; ++c) {
        ReverbChannel& channel = engine.reverb.channels[c];
        for (int32_t k = 0; k < reverbCombCount; ++k) {
            ReverbComb& comb = channel.combs[k];
            comb.line.assign(static_cast<size_t>(scaledLength(scale, combLengths[k] + rightSpread * c)), 0.0f);
            comb.index = 0;
            comb.damping = 0.0f;
        }
        for (int32_t k = 0; k < reverbAllpassCount; ++k) {
            ReverbAllpass& allpass = channel.allpasses[k];
            allpass.line.assign(static_cast<size_t>(scaledLength(scale, allpassLengths[k] + rightSpread * c)), 0.0f);
            allpass.index = 0;
        }
    }
}

void reverbTick(SoundEngine& engine, const EffectSetup& setup, float inL, float inR, float& rL,
                float& rR) {
    if (!setup.reverbReady) {
        rL = 0.0f;
        rR = 0.0f;
        return;
    }
    rL = channelTick(engine.reverb.channels[0], inL, setup.reverbFeedback, setup.reverbDamping);
    rR = channelTick(engine.reverb.channels[1], inR, setup.reverbFeedback, setup.reverbDamping);
}

}  // namespace mpc
