// Tempo-synced ping-pong echo: new signal enters the left line and crosses sides on every repeat,
// through a one-pole low-pass in the feedback path; the delay glides to its target.
#include "engine/delay_read.h"
#include "engine/effects.h"
#include "engine/sound_engine.h"

namespace mpc {

void echoTick(SoundEngine& engine, const EffectSetup& setup, float send, float& eL, float& eR) {
    if (!setup.echoReady) {
        eL = 0.0f;
        eR = 0.0f;
        return;
    }
    constexpr double glide = 0.0005;  // per sample: about 2000 samples to settle after a change
    constexpr float toneCoefficient = 0.35f;  // one-pole low-pass of the repeats

    const int32_t mask = engine.delayMask;
    const uint64_t w = engine.delayWrite;
    engine.delaySamples += (setup.echoTarget - engine.delaySamples) * glide;
    const double position = static_cast<double>(static_cast<int64_t>(w) - 1) - engine.delaySamples;
    eL = readDelayLine(engine.delayLine[0], mask, position);
    eR = readDelayLine(engine.delayLine[1], mask, position);

    engine.delayTone[0] += (eL - engine.delayTone[0]) * toneCoefficient;
    engine.delayTone[1] += (eR - engine.delayTone[1]) * toneCoefficient;

    const size_t slot = static_cast<size_t>(w & static_cast<uint64_t>(mask));
    engine.delayLine[0][slot] = setup.echoFeedback * engine.delayTone[1] + send;
    engine.delayLine[1][slot] = setup.echoFeedback * engine.delayTone[0];
    engine.delayWrite = w + 1;
}

}  // namespace mpc
