// Master effects after the chorus, in signal order: drive (level-compensated soft saturation),
// crush (sample-and-hold plus rounding to steps), lofi (one-pole low-pass); then the output lines
// that delay the finished mix onto the host's grid, swept by the wobble (wet pitch wobble).
#include <cmath>
#include <cstring>

#include "engine/control_glide.h"
#include "engine/delay_read.h"
#include "engine/dsp.h"
#include "engine/effects.h"
#include "engine/engine_constants.h"
#include "engine/sound_engine.h"
#include "engine/true_peak_limiter.h"

namespace mpc {

void driveChunk(const EffectSetup& setup, float* l, float* r, int n) {
    const float gain = setup.driveGain;
    const float norm = setup.driveNorm;
    const bool steady = sameBits(setup.driveGainFrom, gain) && sameBits(setup.driveNormFrom, norm) &&
                        setup.driveWetFrom == 1.0f && setup.driveWet == 1.0f;
    if (steady) {
        for (float* x : {l, r}) {
            forEachSample(
                n, [&](int i, auto width) { storeAt(x + i, softClip(gain * loadAt(x + i, width)) / norm); });
        }
        return;
    }
    // gliding: gain, compensation and wet share in straight lines to the chunk's values
    const float frames = static_cast<float>(n > 0 ? n : 1);
    const float gainStep = (gain - setup.driveGainFrom) / frames;
    const float normStep = (norm - setup.driveNormFrom) / frames;
    const float wetStep = (setup.driveWet - setup.driveWetFrom) / frames;
    for (int i = 0; i < n; ++i) {
        const float at = static_cast<float>(i + 1);
        const float g = setup.driveGainFrom + gainStep * at;
        const float k = setup.driveNormFrom + normStep * at;
        const float wet = setup.driveWetFrom + wetStep * at;
        l[i] = l[i] + wet * (softClip(g * l[i]) / k - l[i]);
        r[i] = r[i] + wet * (softClip(g * r[i]) / k - r[i]);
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
    float inL = 1.0f;  // the latest input and step
    float inR = 1.0f;
    float stepL = 1.0f;
    float stepR = 1.0f;
    if (sameBits(setup.lofiCoefficientFrom, setup.lofiCoefficient)) {
        for (int i = 0; i < n; ++i) {
            inL = l[i];
            inR = r[i];
            stepL = (inL - stateL) * gain;
            stepR = (inR - stateR) * gain;
            stateL += stepL;
            stateR += stepR;
            l[i] = stateL;
            r[i] = stateR;
        }
    } else {  // gliding: the gain in a straight line to the chunk's
        const float from = 1.0f - setup.lofiCoefficientFrom;
        const float step = (gain - from) / static_cast<float>(n > 0 ? n : 1);
        for (int i = 0; i < n; ++i) {
            const float g = from + step * static_cast<float>(i + 1);
            inL = l[i];
            inR = r[i];
            stepL = (inL - stateL) * g;
            stepR = (inR - stateR) * g;
            stateL += stepL;
            stateR += stepR;
            l[i] = stateL;
            r[i] = stateR;
        }
    }
    // A state decaying on a silent input sticks where its steps round (or, with denormals
    // flushed, flush) to 0, just above the smallest float, and would hold the output off silence
    // for good: there it is +0.
    if (stepL == 0.0f && inL == 0.0f) stateL = 0.0f;
    if (stepR == 0.0f && inR == 0.0f) stateR = 0.0f;
    engine.lofiState[0] = stateL;
    engine.lofiState[1] = stateR;
}

int32_t outputLeadFrames(float sampleRate) {
    const float reach = sampleRate * (wobbleSlowSeconds + wobbleFastSeconds);
    if (!(reach < 1.0e8f)) return 0;  // no lines at such a rate (and no NaN)
    // the wobble's reach ahead of the grid, and beyond it the frames the limiter reads ahead
    const int32_t frames = static_cast<int32_t>(std::ceil(reach)) + 2 + truePeakLimiterLead(sampleRate);
    return (frames + chunkFrames - 1) / chunkFrames * chunkFrames;
}

void writeOutputLines(SoundEngine& engine, const float* l, const float* r, int n) {
    if (!delayLinesSized(engine.wobbleLine, engine.wobbleMask)) {
        // no lines yet: the chunk passes through the output chunk unchanged
        for (int i = 0; i < n && i < chunkFrames; ++i) {
            engine.outputChunk[0][i] = l[i];
            engine.outputChunk[1][i] = r[i];
        }
        engine.wobbleWrite += static_cast<uint64_t>(n);
        return;
    }
    const uint64_t mask = static_cast<uint64_t>(engine.wobbleMask);
    if (n > 0) {
        writeLineRun(engine.wobbleLine[0].data(), mask, engine.wobbleWrite, l, n);
        writeLineRun(engine.wobbleLine[1].data(), mask, engine.wobbleWrite, r, n);
        truePeakLimiterTake(engine.limiter, engine.wobbleWrite, l, r, n);
        engine.wobbleWrite += static_cast<uint64_t>(n);
    }
}

namespace {

// At most one chunk of output frames read around the grid: the LFO phases (running sums), four
// frames at a time the sweep and its taps, then the interpolated reads in frame order.
void wobblePiece(SoundEngine& engine, GlideSpan amount, float* l, float* r, int n) {
    alignas(16) float slowPhase[chunkFrames + 3] = {};
    alignas(16) float fastPhase[chunkFrames + 3] = {};
    const float rate = engine.sampleRate;
    float slow = engine.wobblePhase[0];
    float fast = engine.wobblePhase[1];
    const float slowIncrement = wobbleSlowHz / rate;
    const float fastIncrement = wobbleFastHz / rate;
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

    // Taps are taken behind the frame's slot plus the lead, so the swept delay stays positive.
    const float lead = static_cast<float>(engine.outputLead);
    alignas(16) float amounts[chunkFrames + 3] = {};
    fillGlide(amount, n, amounts);
    alignas(16) int32_t back[chunkFrames + 3];
    alignas(16) float fraction[chunkFrames + 3];
    for (int i = 0; i < n; i += 4) {
        const Lanes sweep =
            loadLanes(amounts + i) * (-wobbleSlowSeconds * sineLanes(loadLanes(slowPhase + i)) -
                                      wobbleFastSeconds * sineLanes(loadLanes(fastPhase + i)));
        const Lanes delay = lead + rate * sweep;
        LaneInts laneBack;
        Lanes laneFraction;
        delayTapsBehind(delay, laneBack, laneFraction);
        std::memcpy(back + i, &laneBack, sizeof laneBack);
        storeLanes(fraction + i, laneFraction);
    }

    const float* lineL = engine.wobbleLine[0].data();
    const float* lineR = engine.wobbleLine[1].data();
    const float* gain = engine.limiter.gain.data();  // the limiter's gains, read at the same taps
    const uint64_t mask = static_cast<uint64_t>(engine.wobbleMask);
    uint64_t q = engine.outputRead + static_cast<uint64_t>(engine.outputLead);
    for (int i = 0; i < n; ++i, ++q) {
        const DelayTap tap{static_cast<int64_t>(q - static_cast<uint64_t>(back[i])), fraction[i]};
        const float g = readDelayTap(gain, mask, tap);
        l[i] = outputSafety(g * readDelayTap(lineL, mask, tap));
        r[i] = outputSafety(g * readDelayTap(lineR, mask, tap));
    }
    engine.outputRead += static_cast<uint64_t>(n);
}

}  // namespace

void readOutputLines(SoundEngine& engine, float wobbleAmount, float* l, float* r, int n) {
    readOutputLines(engine, GlideSpan{wobbleAmount, wobbleAmount}, l, r, n);
}

void readOutputLines(SoundEngine& engine, GlideSpan wobbleAmount, float* l, float* r, int n) {
    if (!delayLinesSized(engine.wobbleLine, engine.wobbleMask)) {  // no look-ahead: held within range
        for (int i = 0; i < n && i < chunkFrames; ++i) {
            l[i] = outputSafety(engine.outputChunk[0][i]);
            r[i] = outputSafety(engine.outputChunk[1][i]);
        }
        engine.outputRead += static_cast<uint64_t>(n);
        return;
    }
    if (wobbleAmount.from > effectOnThreshold || wobbleAmount.to > effectOnThreshold) {
        const float frames = static_cast<float>(n);
        for (int at = 0; at < n; at += chunkFrames) {
            const int piece = n - at < chunkFrames ? n - at : chunkFrames;
            GlideSpan span{wobbleAmount.to, wobbleAmount.to};
            if (wobbleAmount.moving()) {
                const float change = wobbleAmount.to - wobbleAmount.from;
                span.from = wobbleAmount.from + change * (static_cast<float>(at) / frames);
                if (at + piece < n)
                    span.to = wobbleAmount.from + change * (static_cast<float>(at + piece) / frames);
            }
            wobblePiece(engine, span, l + at, r + at, piece);
        }
        return;
    }
    const uint64_t mask = static_cast<uint64_t>(engine.wobbleMask);
    if (n > 0) {
        readLineRun(engine.wobbleLine[0].data(), mask, engine.outputRead, l, n);
        readLineRun(engine.wobbleLine[1].data(), mask, engine.outputRead, r, n);
        const float* gain = engine.limiter.gain.data();
        for (int i = 0; i < n; ++i) {
            const float g = gain[(engine.outputRead + static_cast<uint64_t>(i)) & mask];
            l[i] = outputSafety(g * l[i]);
            r[i] = outputSafety(g * r[i]);
        }
        engine.outputRead += static_cast<uint64_t>(n);
    }
}

void wobbleChunk(SoundEngine& engine, const EffectSetup& setup, float* l, float* r, int n) {
    if (!setup.wobbleReady) return;
    for (int at = 0; at < n; at += chunkFrames) {
        const int piece = n - at < chunkFrames ? n - at : chunkFrames;
        writeOutputLines(engine, l + at, r + at, piece);
        readOutputLines(engine, setup.wobbleAmount, l + at, r + at, piece);
    }
}

}  // namespace mpc
