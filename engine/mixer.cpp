// The mixer: voices into part buses, meters, echo and reverb sends, pump, master effects, the
// output limiter and the scope, for one chunk of at most 32 frames.
#include "engine/mixer.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp.h"
#include "engine/shared_field.h"

namespace mpc {

namespace {

constexpr float meterDecay = 0.93f;     // peak-hold fall per chunk
constexpr float echoSendScale = 0.5f;   // the echo send is the mono sum of both channels
constexpr float reverbSendScale = 0.12f;
constexpr float echoReturnScale = 1.2f;
constexpr float reverbReturnScale = 1.4f;
constexpr float drumGainScale = 0.9f;
constexpr float limiterKnee = 0.8f;     // below the knee the limiter passes the signal unchanged

// Voice slots rendered per melodic bus: the first slots the scheduler uses.
constexpr int32_t busFirstSlot[melodicTrackCount] = {0, 6, 12, 18};

}  // namespace

float limitOutput(float x) {
    const float ax = std::fabs(x);
    if (ax <= limiterKnee) return x;
    if (!(ax > limiterKnee)) return 0.0f;  // not a number
    const float y = std::min(limiterKnee + 0.2f * softClip(5.0f * (ax - limiterKnee)), 1.0f);
    return x < 0.0f ? -y : y;
}

void mixChunk(SoundEngine& engine, const Song* song, float* outL, float* outR, int32_t n,
              const float* values, double chunkBeats) {
    n = std::clamp(n, 0, chunkFrames);
    for (auto& bus : engine.bus) {
        std::fill(bus[0], bus[0] + n, 0.0f);
        std::fill(bus[1], bus[1] + n, 0.0f);
    }

    for (int32_t part = 0; part < melodicTrackCount; ++part) {
        float* busL = engine.bus[part][0];
        float* busR = engine.bus[part][1];
        const float tone = engine.partTone[part];
        for (int32_t i = 0; i < partVoiceCount[part]; ++i) {
            SynthVoice& voice = engine.voices[busFirstSlot[part] + i];
            if (voice.active) {
                renderVoice(voice, busL, busR, n, tone, voice.patch.level, engine.sampleRate);
            }
        }
    }
    if (song != nullptr) {
        renderDrums(engine, engine.bus[drumsTrack][0], engine.bus[drumsTrack][1], n,
                    song->drumGain * drumGainScale);
    }

    const EffectSetup setup = setupEffects(engine, values, chunkBeats, engine.sounding);

    for (int32_t j = 0; j < trackCount; ++j) {
        float peak = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            peak = std::max(peak, std::fabs(engine.bus[j][0][i]) + std::fabs(engine.bus[j][1][i]));
        }
        peak *= engine.partLevel[j];
        engine.meterPeak[j] = std::max(meterDecay * engine.meterPeak[j], peak);
        engine.partMeter[j].store(engine.meterPeak[j], std::memory_order_relaxed);
    }

    const float volumeGain = 2.0f * values[valueVolume];
    const float p = setup.pump;
    const float echoGain = (0.4f + 0.6f * p) * setup.delayMix * echoReturnScale;
    const float reverbGain = reverbReturnScale * setup.reverbMix;
    for (int32_t i = 0; i < n; ++i) {
        float l[trackCount];
        float r[trackCount];
        float echoSum = 0.0f;
        float spaceL = 0.0f;
        float spaceR = 0.0f;
        for (int32_t j = 0; j < trackCount; ++j) {
            l[j] = engine.bus[j][0][i] * engine.partLevel[j];
            r[j] = engine.bus[j][1][i] * engine.partLevel[j];
            echoSum += engine.partEcho[j] * (l[j] + r[j]);
            spaceL += engine.partSpace[j] * l[j];
            spaceR += engine.partSpace[j] * r[j];
        }
        float eL = 0.0f;
        float eR = 0.0f;
        echoTick(engine, setup, echoSendScale * echoSum, eL, eR);
        float rL = 0.0f;
        float rR = 0.0f;
        reverbTick(engine, setup, reverbSendScale * spaceL, reverbSendScale * spaceR, rL, rR);

        // the drums are never pumped; the echo return is pumped at 60 %
        float mixL = l[4] + p * (l[0] + l[1] + l[2] + l[3]) + echoGain * eL + reverbGain * rL;
        float mixR = r[4] + p * (r[0] + r[1] + r[2] + r[3]) + echoGain * eR + reverbGain * rR;

        if (setup.chorusOn) chorusTick(engine, setup, mixL, mixR);
        if (setup.driveOn) driveTick(setup, mixL, mixR);
        if (setup.crushOn) crushTick(engine, setup, mixL, mixR);
        if (setup.lofiOn) lofiTick(engine, setup, mixL, mixR);
        if (setup.wobbleOn) wobbleTick(engine, setup, mixL, mixR);

        const float yL = limitOutput(volumeGain * mixL);
        const float yR = limitOutput(volumeGain * mixR);
        outL[i] = yL;
        outR[i] = yR;
        if (i % scopeStride == 0) {
            // The display reads the scope from the worker thread.
            const uint32_t k = engine.scopeWrite;
            storeRelaxed(engine.scope[k % static_cast<uint32_t>(scopeSize)], (yL + yR) / 2.0f);
            storeRelaxed(engine.scopeWrite, k + 1);
        }
    }
}

}  // namespace mpc
