// Tempo-synced ping-pong echo: new signal enters the left line and crosses sides on every repeat,
// through a one-pole low-pass in the feedback path; the delay glides to its target.
#include <cstdint>
#include <cstring>

#include "engine/delay_read.h"
#include "engine/dsp.h"
#include "engine/effects.h"
#include "engine/sound_engine.h"

namespace mpc {

namespace {

// Whether a and b share sign and binary exponent, with a magnitude from 2^-1022 up to below 2^52
// (where the spacing of doubles divides a whole sample).
bool sameExponent(double a, double b) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    const uint64_t exponent = (x >> 52) & 0x7ffu;
    return (x >> 52) == (y >> 52) && exponent >= 1 && exponent < 1023 + 52;
}

}  // namespace

void echoChunk(SoundEngine& engine, const EffectSetup& setup, const float* send, float* eL, float* eR,
               int n) {
    if (!setup.echoReady) {
        for (int i = 0; i < n; ++i) eL[i] = eR[i] = 0.0f;
        return;
    }
    constexpr double glide = 0.0005;          // per sample: about 2000 samples to settle after a change
    constexpr float toneCoefficient = 0.35f;  // one-pole low-pass of the repeats

    // A quiet echo fed +0 stays quiet: every read, tone state and write is +0 (the feedback is
    // never negative, which would write -0), so only the write position and the gliding delay move.
    if (engine.echoQuiet && setup.echoFeedback >= 0.0f && allPositiveZero(send, n)) {
        double delay = engine.delaySamples;
        if (delay + (setup.echoTarget - delay) * glide != delay) {
            for (int i = 0; i < n; ++i) delay += (setup.echoTarget - delay) * glide;
        }
        engine.delaySamples = delay;
        engine.delayWrite += static_cast<uint64_t>(n > 0 ? n : 0);
        for (int i = 0; i < n; ++i) eL[i] = eR[i] = 0.0f;
        return;
    }
    engine.echoQuiet = false;

    float* lineL = engine.delayLine[0].data();
    float* lineR = engine.delayLine[1].data();
    const uint64_t mask = static_cast<uint64_t>(engine.delayMask);
    const double target = setup.echoTarget;
    const float feedback = setup.echoFeedback;
    uint64_t w = engine.delayWrite;
    double delay = engine.delaySamples;
    float toneL = engine.delayTone[0];
    float toneR = engine.delayTone[1];
    // Once the glide has stalled (its step no longer moves the delay) the delay stays as it is,
    // and the tap moves on by one slot per sample with the same fraction while the read position
    // keeps its binary exponent (below 2^52, so whole steps move it exactly); the position is then
    // computed once for the chunk.
    const bool stalled = delay + (target - delay) * glide == delay;
    bool stepping = false;
    DelayTap next{};
    if (stalled && n > 0) {
        const double first = static_cast<double>(static_cast<int64_t>(w) - 1) - delay;
        const double last = static_cast<double>(static_cast<int64_t>(w) + n - 2) - delay;
        stepping = sameExponent(first, last) && last - first == static_cast<double>(n - 1);
        if (stepping) next = delayTapAt(first);
    }
    // Writes of a negligible magnitude store +0, so a dying tail ends in exact silence: once
    // every slot of the lines has been written +0 the echo is quiet again.
    int lastWrite = -1;  // the chunk's last frame that wrote anything but +0
    for (int i = 0; i < n; ++i) {
        DelayTap tap;
        if (stepping) {
            tap = next;
            next.index += 1;
        } else {
            if (!stalled) delay += (target - delay) * glide;
            tap = delayTapAt(static_cast<double>(static_cast<int64_t>(w) - 1) - delay);
        }
        const float left = readDelayTap(lineL, mask, tap);
        const float right = readDelayTap(lineR, mask, tap);
        toneL += (left - toneL) * toneCoefficient;
        toneR += (right - toneR) * toneCoefficient;
        const uint64_t slot = w & mask;
        const float writeL = settleNegligible(feedback * toneR + send[i]);
        const float writeR = settleNegligible(feedback * toneL);
        lineL[slot] = writeL;
        lineR[slot] = writeR;
        if (!sameBits(writeL, 0.0f) || !sameBits(writeR, 0.0f)) lastWrite = i;
        eL[i] = left;
        eR[i] = right;
        ++w;
    }
    engine.delayWrite = w;
    engine.delaySamples = delay;
    engine.delayTone[0] = toneL;
    engine.delayTone[1] = toneR;
    const int64_t silent = lastWrite < 0 ? engine.echoSilentWrites + n : n - 1 - lastWrite;
    const int64_t slots = static_cast<int64_t>(engine.delayMask) + 1;
    engine.echoSilentWrites = silent < slots ? silent : slots;
    if (engine.echoSilentWrites >= slots) {
        // Every slot holds +0. The tone states feed only the repeats, which have written nothing
        // for a whole line: they start again from +0.
        engine.echoQuiet = true;
        engine.delayTone[0] = engine.delayTone[1] = 0.0f;
    }
}

}  // namespace mpc
