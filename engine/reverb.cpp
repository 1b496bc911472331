// Comb and all-pass reverb: per channel four damped feedback combs in parallel, then two
// all-passes in series; the right channel's lines are 23 samples longer for stereo width.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/dsp.h"
#include "engine/effects.h"
#include "engine/engine_constants.h"
#include "engine/lane_dispatch.h"
#include "engine/sound_engine.h"

namespace mpc {

namespace {

// Line lengths in samples at 44100 Hz, left channel; scaled with the rate.
constexpr int32_t combLengths[reverbCombCount] = {1116, 1188, 1277, 1356};
constexpr int32_t allpassLengths[reverbAllpassCount] = {556, 441};
constexpr int32_t rightSpread = 23;  // samples added to every right-channel line
constexpr int32_t shortestLine = 8;  // very low rates still get usable lines
constexpr float referenceRate = 44100.0f;

int32_t scaledLength(float scale, int32_t base) {
    const float length = scale * static_cast<float>(base);
    return length > static_cast<float>(shortestLine) ? static_cast<int32_t>(length) : shortestLine;
}

// One channel's lines and states in locals for a chunk: four combs, then two all-passes.
struct ChannelState {
    float* combLine[reverbCombCount];
    int32_t combLength[reverbCombCount];
    int32_t combIndex[reverbCombCount];
    float combDamping[reverbCombCount];
    float* allpassLine[reverbAllpassCount];
    int32_t allpassLength[reverbAllpassCount];
    int32_t allpassIndex[reverbAllpassCount];
};

ChannelState loadChannel(ReverbChannel& channel) {
    ChannelState s;
    for (int32_t k = 0; k < reverbCombCount; ++k) {
        ReverbComb& comb = channel.combs[k];
        s.combLine[k] = comb.line.data();
        s.combLength[k] = static_cast<int32_t>(comb.line.size());
        s.combIndex[k] = comb.index;
        s.combDamping[k] = comb.damping;
    }
    for (int32_t k = 0; k < reverbAllpassCount; ++k) {
        ReverbAllpass& allpass = channel.allpasses[k];
        s.allpassLine[k] = allpass.line.data();
        s.allpassLength[k] = static_cast<int32_t>(allpass.line.size());
        s.allpassIndex[k] = allpass.index;
    }
    return s;
}

void storeChannel(const ChannelState& s, ReverbChannel& channel) {
    for (int32_t k = 0; k < reverbCombCount; ++k) {
        channel.combs[k].index = s.combIndex[k];
        channel.combs[k].damping = s.combDamping[k];
    }
    for (int32_t k = 0; k < reverbAllpassCount; ++k) channel.allpasses[k].index = s.allpassIndex[k];
}

// The bits of everything a stretch writes into its lines, ORed: zero when every write was +0.
struct WrittenBits {
    LaneBits lanes = {};
    uint32_t single = 0;
    void add(Lanes x) { lanes |= reinterpret_cast<LaneBits>(x); }
    void add(float x) {
        uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        single |= b;
    }
    bool any() const { return single != 0 || anyLane(reinterpret_cast<LaneInts>(lanes)); }
};

// One stretch of samples over which no line reaches its end: every slot of a line is visited at
// most once, so a line's reads never see its own writes of the stretch. The combs' damping
// recurrences run side by side; the writes, the sum and the all-passes, which carry nothing from
// one sample to the next, run four samples at a time. On a tail (the stretch's input all +0)
// writes of a negligible magnitude store +0, so a dying tail ends in exact silence. Returns
// whether anything but +0 was written (always true for a stretch that takes input).
template <bool tail>
bool channelStretch(float* const* comb, float* const* allpass, float* damping, const float* input,
                    float* output, int n, float feedback, float dampingMix) {
    const float keep = 1.0f - dampingMix;
    float state[reverbCombCount][chunkFrames];
    float sum[chunkFrames];
    float d[reverbCombCount];
    for (int32_t k = 0; k < reverbCombCount; ++k) d[k] = damping[k];
    // Four samples at a time the combs' outputs turn into rows of one sample each, whose lanes
    // are the four combs; the recurrences step through the rows and turn back into columns.
    static_assert(reverbCombCount == 4, "one lane per comb");
    int at = 0;
    if (n >= 4) {
        Lanes dl = loadLanes(d);
        alignas(16) float rows[4][4];
        for (; at + 4 <= n; at += 4) {
            const Lanes y0 = loadLanes(comb[0] + at);
            const Lanes y1 = loadLanes(comb[1] + at);
            const Lanes y2 = loadLanes(comb[2] + at);
            const Lanes y3 = loadLanes(comb[3] + at);
            storeLanes(sum + at, ((Lanes{} + y0) + y1 + y2) + y3);
            storeLanes(rows[0], y0);
            storeLanes(rows[1], y1);
            storeLanes(rows[2], y2);
            storeLanes(rows[3], y3);
            float transposed[4][4];
            float* column[4] = {transposed[0], transposed[1], transposed[2], transposed[3]};
            lanesToColumns(rows, 4, column, 4);  // transposed[s]: the four combs at sample at + s
            for (int s = 0; s < 4; ++s) {
                dl = keep * loadLanes(transposed[s]) + dampingMix * dl;
                storeLanes(rows[s], dl);
            }
            float* back[4] = {state[0] + at, state[1] + at, state[2] + at, state[3] + at};
            lanesToColumns(rows, 4, back, 4);
        }
        storeLanes(d, dl);
    }
    for (; at < n; ++at) {
        float total = 0.0f;
        for (int32_t k = 0; k < reverbCombCount; ++k) {
            const float y = comb[k][at];
            d[k] = keep * y + dampingMix * d[k];
            state[k][at] = d[k];
            total += y;
        }
        sum[at] = total;
    }
    for (int32_t k = 0; k < reverbCombCount; ++k) damping[k] = d[k];
    WrittenBits written;
    for (int32_t k = 0; k < reverbCombCount; ++k) {
        float* line = comb[k];
        const float* st = state[k];
        forEachSample(n, [&](int i, auto width) {
            const auto x = loadAt(input + i, width) + feedback * loadAt(st + i, width);
            if constexpr (tail) {
                const auto settled = settleNegligible(x);
                storeAt(line + i, settled);
                written.add(settled);
            } else {
                storeAt(line + i, x);
            }
        });
    }
    forEachSample(n, [&](int i, auto width) {
        auto v = loadAt(sum + i, width);
        for (int32_t k = 0; k < reverbAllpassCount; ++k) {
            const auto b = loadAt(allpass[k] + i, width);
            const auto x = v + 0.5f * b;
            if constexpr (tail) {
                const auto settled = settleNegligible(x);
                storeAt(allpass[k] + i, settled);
                written.add(settled);
            } else {
                storeAt(allpass[k] + i, x);
            }
            v = b - v;
        }
        storeAt(output + i, v);
    });
    return !tail || written.any();
}

// The chunk for one channel, in stretches that end where a line wraps to its start. Returns the
// frames at the chunk's end after the last stretch that wrote anything but +0 (n: none did).
int channelChunk(ChannelState& s, const float* input, float* output, int n, float feedback, float damping) {
    int silentTail = 0;
    for (int at = 0; at < n;) {
        int span = n - at < chunkFrames ? n - at : chunkFrames;
        for (int32_t k = 0; k < reverbCombCount; ++k) span = std::min(span, s.combLength[k] - s.combIndex[k]);
        for (int32_t k = 0; k < reverbAllpassCount; ++k)
            span = std::min(span, s.allpassLength[k] - s.allpassIndex[k]);
        float* comb[reverbCombCount];
        float* allpass[reverbAllpassCount];
        for (int32_t k = 0; k < reverbCombCount; ++k) comb[k] = s.combLine[k] + s.combIndex[k];
        for (int32_t k = 0; k < reverbAllpassCount; ++k) allpass[k] = s.allpassLine[k] + s.allpassIndex[k];
        const bool wrote = allPositiveZero(input + at, span)
                               ? channelStretch<true>(comb, allpass, s.combDamping, input + at, output + at,
                                                      span, feedback, damping)
                               : channelStretch<false>(comb, allpass, s.combDamping, input + at, output + at,
                                                       span, feedback, damping);
        silentTail = wrote ? 0 : silentTail + span;
        for (int32_t k = 0; k < reverbCombCount; ++k) {
            s.combIndex[k] += span;
            if (s.combIndex[k] >= s.combLength[k]) s.combIndex[k] = 0;
        }
        for (int32_t k = 0; k < reverbAllpassCount; ++k) {
            s.allpassIndex[k] += span;
            if (s.allpassIndex[k] >= s.allpassLength[k]) s.allpassIndex[k] = 0;
        }
        at += span;
    }
    return silentTail;
}

// The longest line of the tank, in samples.
int64_t longestReverbLine(const ReverbTank& tank) {
    size_t longest = 0;
    for (const ReverbChannel& channel : tank.channels) {
        for (const ReverbComb& comb : channel.combs) longest = std::max(longest, comb.line.size());
        for (const ReverbAllpass& allpass : channel.allpasses)
            longest = std::max(longest, allpass.line.size());
    }
    return static_cast<int64_t>(longest);
}

}  // namespace

void sizeReverb(SoundEngine& engine) {
    const float scale = engine.sampleRate / referenceRate;
    for (int32_t c = 0; c < 2; ++c) {
        ReverbChannel& channel = engine.reverb.channels[c];
        for (int32_t k = 0; k < reverbCombCount; ++k) {
            ReverbComb& comb = channel.combs[k];
            comb.line.assign(static_cast<size_t>(scaledLength(scale, combLengths[k] + rightSpread * c)),
                             0.0f);
            comb.index = 0;
            comb.damping = 0.0f;
        }
        for (int32_t k = 0; k < reverbAllpassCount; ++k) {
            ReverbAllpass& allpass = channel.allpasses[k];
            allpass.line.assign(static_cast<size_t>(scaledLength(scale, allpassLengths[k] + rightSpread * c)),
                                0.0f);
            allpass.index = 0;
        }
    }
}

void reverbChunk(SoundEngine& engine, const EffectSetup& setup, const float* inL, const float* inR, float* rL,
                 float* rR, int n) {
#if defined(VELDMOOR_LANES_DISPATCH)
    if (useNeonLanes()) {
        veldmoor_neon_reverbChunk(engine, setup, inL, inR, rL, rR, n);
        return;
    }
#endif
    if (!setup.reverbReady) {
        for (int i = 0; i < n; ++i) rL[i] = rR[i] = 0.0f;
        return;
    }
    // A quiet reverb fed +0 stays quiet: every comb, damping state and all-pass is +0. Its line
    // positions stay where they are: a line holding +0 in every slot reads the same from any slot,
    // so where the reverb wakes makes no difference to a sample.
    if (engine.reverbQuiet && allPositiveZero(inL, n) && allPositiveZero(inR, n)) {
        for (int i = 0; i < n; ++i) rL[i] = rR[i] = 0.0f;
        return;
    }
    engine.reverbQuiet = false;
    int silentTail = n;
    for (int32_t c = 0; c < 2; ++c) {
        ReverbChannel& channel = engine.reverb.channels[c];
        ChannelState s = loadChannel(channel);
        silentTail = std::min(silentTail, channelChunk(s, c == 0 ? inL : inR, c == 0 ? rL : rR, n,
                                                       setup.reverbFeedback, setup.reverbDamping));
        storeChannel(s, channel);
    }
    // Once every line has been written +0 all through, the tank is quiet again; the damping states
    // feed only the combs' writes, which stayed +0, so they start again from +0 too.
    const int64_t longest = longestReverbLine(engine.reverb);
    const int64_t silent = silentTail == n ? engine.reverbSilentWrites + n : silentTail;
    engine.reverbSilentWrites = std::min(silent, longest);
    if (engine.reverbSilentWrites >= longest) {
        engine.reverbQuiet = true;
        for (ReverbChannel& channel : engine.reverb.channels) {
            for (ReverbComb& comb : channel.combs) comb.damping = 0.0f;
        }
    }
}

}  // namespace mpc

#if defined(VELDMOOR_NEON_COPY)
extern "C" void veldmoor_neon_reverbChunk(mpc::SoundEngine& engine, const mpc::EffectSetup& setup,
                                          const float* inL, const float* inR, float* rL, float* rR, int n) {
    mpc::reverbChunk(engine, setup, inL, inR, rL, rR, n);
}
#endif
