// Stereo chorus: one modulated delay per channel (7 to 15 ms), LFOs a quarter cycle apart,
// mixed half-way into the dry signal at full amount.
#include <cmath>
#include <cstring>

#include "engine/delay_read.h"
#include "engine/dsp.h"
#include "engine/effects.h"
#include "engine/lane_dispatch.h"
#include "engine/sound_engine.h"

namespace mpc {

namespace {

// phase - trunc(phase) for a non-negative phase; the library call runs once per cycle only.
float wrapByTruncation(float phase) { return phase >= 1.0f ? phase - std::trunc(phase) : phase; }

// At most one chunk of samples.
void chorusPiece(SoundEngine& engine, const EffectSetup& setup, GlideSpan amount, float* l, float* r, int n) {
    constexpr float centreSeconds = 0.011f;  // 11 ms centre delay
    // Must stay below the centre delay, or the sweep would reach zero and read samples not yet
    // written.
    constexpr float depthSeconds = 0.004f;   // +-4 ms sweep
    constexpr float rightOffset = 0.25f;     // quadrature: the right LFO leads by a quarter cycle

    float* lineL = engine.chorusLine[0].data();
    float* lineR = engine.chorusLine[1].data();
    const uint64_t mask = static_cast<uint64_t>(engine.chorusMask);
    const float rate = engine.sampleRate;
    const float increment = setup.chorusIncrement;

    // The LFO phases (a running sum), then four samples at a time the delays and their taps.
    alignas(16) float phase[chunkFrames + 3] = {};
    float p = engine.chorusPhase;
    // Each sample takes the phase after its increment, so the stored last phase continues without
    // a repeat in the next piece.
    for (int i = 0; i < n; ++i) phase[i] = p = wrapByTruncation(p + increment);
    engine.chorusPhase = p;
    alignas(16) int32_t backL[chunkFrames + 3];
    alignas(16) int32_t backR[chunkFrames + 3];
    alignas(16) float fractionL[chunkFrames + 3];
    alignas(16) float fractionR[chunkFrames + 3];
    // The last group may run up to three samples past n, which is why these arrays have three
    // spare entries.
    for (int i = 0; i < n; i += 4) {
        const Lanes left = loadLanes(phase + i);
        Lanes right = left + rightOffset;
        // The offset can push the phase past one cycle: 0.9 + 0.25 = 1.15 wraps to 0.15.
        right = right >= splat(1.0f) ? right - truncLanes(right) : right;
        // At 44.1 kHz the delay swings between 308.7 and 661.5 samples, so it needs a fractional
        // tap.
        const Lanes delayL = rate * (centreSeconds - depthSeconds * sineLanes(left));
        const Lanes delayR = rate * (centreSeconds - depthSeconds * sineLanes(right));
        LaneInts back;
        Lanes fraction;
        delayTapsBehind(delayL, back, fraction);
        std::memcpy(backL + i, &back, sizeof back);
        storeLanes(fractionL + i, fraction);
        delayTapsBehind(delayR, back, fraction);
        std::memcpy(backR + i, &back, sizeof back);
        storeLanes(fractionR + i, fraction);
    }

    alignas(16) float amounts[chunkFrames];
    fillGlide(amount, n, amounts);
    // The write position counts up without wrapping; the mask turns it into a slot at each access.
    uint64_t w = engine.chorusWrite;
    for (int i = 0; i < n; ++i) {
        const float dryL = l[i];
        const float dryR = r[i];
        const uint64_t slot = w & mask;
        // The lines store the dry input, so the chorus has no feedback.
        lineL[slot] = dryL;
        lineR[slot] = dryR;
        const DelayTap tapL{static_cast<int64_t>(w - static_cast<uint64_t>(backL[i])), fractionL[i]};
        const DelayTap tapR{static_cast<int64_t>(w - static_cast<uint64_t>(backR[i])), fractionR[i]};
        const float readL = readDelayTap(lineL, mask, tapL);
        const float readR = readDelayTap(lineR, mask, tapR);
        // At amount 1 the output is half dry and half delayed; at 0.5 it is three quarters dry,
        // and at 0 the dry signal stays.
        l[i] = dryL + (readL - dryL) * 0.5f * amounts[i];
        r[i] = dryR + (readR - dryR) * 0.5f * amounts[i];
        ++w;
    }
    engine.chorusWrite = w;
}

}  // namespace

// Works in pieces because the stack arrays of chorusPiece hold one chunk. Phase and write position
// carry over between pieces in the engine.
void chorusChunk(SoundEngine& engine, const EffectSetup& setup, float* l, float* r, int n) {
#if defined(VELDMOOR_LANES_DISPATCH)
    if (useNeonLanes()) {
        veldmoor_neon_chorusChunk(engine, setup, l, r, n);
        return;
    }
#endif
    if (!setup.chorusReady) return;
    const GlideSpan amount{setup.chorusAmountFrom, setup.chorusAmount};
    const float frames = static_cast<float>(n);
    for (int at = 0; at < n; at += chunkFrames) {
        const int piece = n - at < chunkFrames ? n - at : chunkFrames;
        GlideSpan span{amount.to, amount.to};
        // Each piece gets its share of the whole glide: over two equal pieces, 0 to 0.8 becomes 0
        // to 0.4, then 0.4 to 0.8. The last piece keeps the exact target, free of rounding.
        if (amount.moving()) {
            const float change = amount.to - amount.from;
            span.from = amount.from + change * (static_cast<float>(at) / frames);
            if (at + piece < n) span.to = amount.from + change * (static_cast<float>(at + piece) / frames);
        }
        chorusPiece(engine, setup, span, l + at, r + at, piece);
    }
}

// Records input without producing chorus output, keeping the delay history current; the LFO phase
// stays where it is.
void feedChorusLines(SoundEngine& engine, const float* l, const float* r, int n) {
    if (!delayLinesSized(engine.chorusLine, engine.chorusMask) || n <= 0) return;
    const uint64_t mask = static_cast<uint64_t>(engine.chorusMask);
    writeLineRun(engine.chorusLine[0].data(), mask, engine.chorusWrite, l, n);
    writeLineRun(engine.chorusLine[1].data(), mask, engine.chorusWrite, r, n);
    // Advances once, after both channels, so left and right start at the same slot.
    engine.chorusWrite += static_cast<uint64_t>(n);
}

}  // namespace mpc

#if defined(VELDMOOR_NEON_COPY)
// Unmangled entry point that the dispatch in chorusChunk calls by name.
extern "C" void veldmoor_neon_chorusChunk(mpc::SoundEngine& engine, const mpc::EffectSetup& setup, float* l,
                                          float* r, int n) {
    mpc::chorusChunk(engine, setup, l, r, n);
}
#endif
