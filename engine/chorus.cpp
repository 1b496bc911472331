// Stereo chorus: one modulated delay per channel (7 to 15 ms), LFOs a quarter cycle apart,
// mixed half-way into the dry signal at full amount.
#include <cmath>

#include "engine/delay_read.h"
#include "engine/dsp.h"
#include "engine/effects.h"
#include "engine/sound_engine.h"

namespace mpc {

namespace {

// phase - trunc(phase) for a non-negative phase; the library call runs once per cycle only.
float wrapByTruncation(float phase) { return phase >= 1.0f ? phase - std::trunc(phase) : phase; }

}  // namespace

void chorusTick(SoundEngine& engine, const EffectSetup& setup, float& l, float& r) {
    if (!setup.chorusReady) return;
    constexpr float centreSeconds = 0.011f;  // 11 ms centre delay
    constexpr float depthSeconds = 0.004f;   // +-4 ms sweep
    constexpr float rightOffset = 0.25f;     // quadrature: the right LFO leads by a quarter cycle

    const float phase = wrapByTruncation(engine.chorusPhase + setup.chorusIncrement);
    const float phaseRight = wrapByTruncation(phase + rightOffset);
    engine.chorusPhase = phase;

    const int32_t mask = engine.chorusMask;
    const uint64_t w = engine.chorusWrite;
    const size_t slot = static_cast<size_t>(w & static_cast<uint64_t>(mask));
    engine.chorusLine[0][slot] = l;
    engine.chorusLine[1][slot] = r;

    const float rate = engine.sampleRate;
    const float delayL = rate * (centreSeconds - depthSeconds * parabolicSine(phase));
    const float delayR = rate * (centreSeconds - depthSeconds * parabolicSine(phaseRight));
    const float readL = readDelayLineBehind(engine.chorusLine[0], mask, w, delayL);
    const float readR = readDelayLineBehind(engine.chorusLine[1], mask, w, delayR);

    l = l + (readL - l) * 0.5f * setup.chorusAmount;
    r = r + (readR - r) * 0.5f * setup.chorusAmount;
    engine.chorusWrite = w + 1;
}

}  // namespace mpc
