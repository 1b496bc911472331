// Master effects after the chorus, in signal order: drive (level-compensated soft saturation),
// crush (sample-and-hold plus quantisation), lofi (one-pole low-pass), wobble (wet pitch wobble).
#include <cmath>

#include "engine/delay_read.h"
#include "engine/dsp.h"
#include "engine/effects.h"
#include "engine/sound_engine.h"

namespace mpc {

void driveTick(const EffectSetup& setup, float& l, float& r) {
    l = softClip(setup.driveGain * l) / setup.driveNorm;
    r = softClip(setup.driveGain * r) / setup.driveNorm;
}

void crushTick(SoundEngine& engine, const EffectSetup& setup, float& l, float& r) {
    if (engine.crushCounter < setup.crushHoldLength) {
        engine.crushCounter += 1;
    } else {
        engine.crushCounter = 0;
        const float steps = setup.crushSteps;
        engine.crushHold[0] = std::trunc(l * steps) / steps;
        engine.crushHold[1] = std::trunc(r * steps) / steps;
    }
    l = engine.crushHold[0];
    r = engine.crushHold[1];
}

void lofiTick(SoundEngine& engine, const EffectSetup& setup, float& l, float& r) {
    const float gain = 1.0f - setup.lofiCoefficient;
    engine.lofiState[0] += (l - engine.lofiState[0]) * gain;
    engine.lofiState[1] += (r - engine.lofiState[1]) * gain;
    l = engine.lofiState[0];
    r = engine.lofiState[1];
}

void wobbleTick(SoundEngine& engine, const EffectSetup& setup, float& l, float& r) {
    if (!setup.wobbleReady) return;
    constexpr float centreSeconds = 0.008f;  // the wobble always delays by about 8 ms
    constexpr float slowSeconds = 0.0035f;   // sweep of the slow LFO at full amount
    constexpr float fastSeconds = 0.0006f;   // sweep of the fast LFO at full amount

    float slow = engine.wobblePhase[0] + setup.wobbleSlowIncrement;
    float fast = engine.wobblePhase[1] + setup.wobbleFastIncrement;
    if (slow >= 1.0f) slow -= std::trunc(slow);  // wrap by truncation, once per cycle
    if (fast >= 1.0f) fast -= std::trunc(fast);
    engine.wobblePhase[0] = slow;
    engine.wobblePhase[1] = fast;

    const int32_t mask = engine.wobbleMask;
    const uint64_t w = engine.wobbleWrite;
    const size_t slot = static_cast<size_t>(w & static_cast<uint64_t>(mask));
    engine.wobbleLine[0][slot] = l;
    engine.wobbleLine[1][slot] = r;

    const float m = setup.wobbleAmount;
    const float delay = engine.sampleRate *
        (centreSeconds + m * (-slowSeconds * parabolicSine(slow) - fastSeconds * parabolicSine(fast)));
    l = readDelayLineBehind(engine.wobbleLine[0], mask, w, delay);
    r = readDelayLineBehind(engine.wobbleLine[1], mask, w, delay);
    engine.wobbleWrite = w + 1;
}

}  // namespace mpc
