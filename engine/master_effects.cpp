// Master effects after the chorus, in signal order: drive (level-compensated soft saturation),
// crush (sample-and-hold plus rounding to steps), lofi (one-pole low-pass), wobble (wet pitch wobble).
#include <cmath>
#include <cstring>

#include "engine/delay_read.h"
#include "engine/dsp.h"
#include "engine/effects.h"
#include "engine/sound_engine.h"

namespace mpc {

void driveChunk(const EffectSetup& setup, float* l, float* r, int n) {
    const float gain = setup.driveGain;
    const float norm = setup.driveNorm;
    for (float* x : {l, r}) {
        forEachSample(n, [&](int i, auto width) { storeAt(x + i, softClip(gain * loadAt(x + i, width)) / norm); });
    }
}

namespace {

// x to the nearest of `steps` levels per unit. Rounding, unlike truncation toward zero, moves a
// signal that spends more time on one side of zero by nothing on average, so it adds no offset.
float quantise(float x, float steps) { return floorFast(x * steps + 0.5f) / steps; }

}  // namespace

void crushChunk(SoundEngine& engine, const EffectSetup& setup, float* l, float* r, int n) {
    const float steps = setup.crushSteps;
    const int32_t holdLength = setup.crushHoldLength;
    int32_t counter = engine.crushCounter;
    float holdL = engine.crushHold[0];
    float holdR = engine.crushHold[1];
    for (int i = 0; i < n; ++i) {
        if (counter < holdLength) {
            counter += 1;
        } else {
            counter = 0;
            holdL = quantise(l[i], steps);
            holdR = quantise(r[i], steps);
        }
        l[i] = holdL;
        r[i] = holdR;
    }
    engine.crushCounter = counter;
    engine.crushHold[0] = holdL;
    engine.crushHold[1] = holdR;
}

void lofiChunk(SoundEngine& engine, const EffectSetup& setup, float* l, float* r, int n) {
    const float gain = 1.0f - setup.lofiCoefficient;
    float stateL = engine.lofiState[0];
    float stateR = engine.lofiState[1];
    for (int i = 0; i < n; ++i) {
        stateL += (l[i] - stateL) * gain;
        stateR += (r[i] - stateR) * gain;
        l[i] = stateL;
        r[i] = stateR;
    }
    engine.lofiState[0] = stateL;
    engine.lofiState[1] = stateR;
}

namespace {

// At most one chunk of samples: the LFO phases (running sums), four samples at a time the delays
// and their taps, then the line writes and reads in sample order.
void wobblePiece(SoundEngine& engine, const EffectSetup& setup, float* l, float* r, int n) {
    constexpr float centreSeconds = 0.008f;  // the wobble always delays by about 8 ms
    constexpr float slowSeconds = 0.0035f;   // sweep of the slow LFO at full amount
    constexpr float fastSeconds = 0.0006f;   // sweep of the fast LFO at full amount

    alignas(16) float slowPhase[chunkFrames + 3] = {};
    alignas(16) float fastPhase[chunkFrames + 3] = {};
    float slow = engine.wobblePhase[0];
    float fast = engine.wobblePhase[1];
    const float slowIncrement = setup.wobbleSlowIncrement;
    const float fastIncrement = setup.wobbleFastIncrement;
    for (int i = 0; i < n; ++i) {
        slow += slowIncrement;
        fast += fastIncrement;
        if (slow >= 1.0f) slow -= std::trunc(slow);  // wrap by truncation, once per cycle
        if (fast >= 1.0f) fast -= std::trunc(fast);
        slowPhase[i] = slow;
        fastPhase[i] = fast;
    }
    engine.wobblePhase[0] = slow;
    engine.wobblePhase[1] = fast;

    const float rate = engine.sampleRate;
    const float m = setup.wobbleAmount;
    alignas(16) int32_t back[chunkFrames + 3];
    alignas(16) float fraction[chunkFrames + 3];
    for (int i = 0; i < n; i += 4) {
        const Lanes delay = rate * (centreSeconds + m * (-slowSeconds * sineLanes(loadLanes(slowPhase + i)) -
                                                         fastSeconds * sineLanes(loadLanes(fastPhase + i))));
        LaneInts laneBack;
        Lanes laneFraction;
        delayTapsBehind(delay, laneBack, laneFraction);
        std::memcpy(back + i, &laneBack, sizeof laneBack);
        storeLanes(fraction + i, laneFraction);
    }

    float* lineL = engine.wobbleLine[0].data();
    float* lineR = engine.wobbleLine[1].data();
    const uint64_t mask = static_cast<uint64_t>(engine.wobbleMask);
    uint64_t w = engine.wobbleWrite;
    for (int i = 0; i < n; ++i) {
        const uint64_t slot = w & mask;
        lineL[slot] = l[i];
        lineR[slot] = r[i];
        const DelayTap tap{static_cast<int64_t>(w - static_cast<uint64_t>(back[i])), fraction[i]};
        l[i] = readDelayTap(lineL, mask, tap);
        r[i] = readDelayTap(lineR, mask, tap);
        ++w;
    }
    engine.wobbleWrite = w;
}

}  // namespace

void wobbleChunk(SoundEngine& engine, const EffectSetup& setup, float* l, float* r, int n) {
    if (!setup.wobbleReady) return;
    for (int at = 0; at < n; at += chunkFrames) {
        wobblePiece(engine, setup, l + at, r + at, n - at < chunkFrames ? n - at : chunkFrames);
    }
}

}  // namespace mpc
