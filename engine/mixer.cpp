// The mixer: voices into part buses, meters, echo and reverb sends, pump, master effects and the
// scope, for one chunk of at most 32 frames (the wobble and the limiter follow on the output
// lines, engine/master_effects.cpp and engine/true_peak_limiter.cpp).
#include "engine/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/control_glide.h"
#include "engine/dsp.h"
#include "engine/effects.h"
#include "engine/lane_dispatch.h"
#include "engine/shared_field.h"

namespace mpc {

namespace {

constexpr float meterDecay = 0.93f;    // peak-hold fall per chunk
constexpr float echoSendScale = 0.5f;  // the echo send is the mono sum of both channels
constexpr float reverbSendScale = 0.12f;
constexpr float echoReturnScale = 1.2f;
constexpr float reverbReturnScale = 1.4f;
constexpr float drumGainScale = 0.9f;
constexpr float dcBlockRadians = 2.0f * 3.14159265f * 5.0f;  // the DC blocker's corner, 5 Hz

// Voice slots rendered per melodic bus: the first slots the scheduler uses.
constexpr int32_t busFirstSlot[melodicTrackCount] = {0, 6, 12, 18};

// The largest |left| + |right| of a bus over n frames, 0 when n < 1. Four running maxima side by
// side: the sums are never -0, and a NaN sum is passed over as std::max passes over it, so the
// order of the comparisons does not change the result.
float busPeak(const float (&bus)[2][chunkFrames], int32_t n) {
    Lanes peaks = splat(0.0f);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Lanes sum = absLanes(loadLanes(bus[0] + i)) + absLanes(loadLanes(bus[1] + i));
        peaks = peaks < sum ? sum : peaks;
    }
    float peak = 0.0f;
    for (int32_t l = 0; l < 4; ++l) peak = std::max(peak, peaks[l]);
    for (; i < n; ++i) peak = std::max(peak, std::fabs(bus[0][i]) + std::fabs(bus[1][i]));
    return peak;
}

bool drumsSounding(const SoundEngine& engine) {
    for (const DrumVoice& drum : engine.drums) {
        if (drum.active || drum.waitingCount > 0) return true;
    }
    return false;
}

// Every sounding voice into its part's bus, part by part in slot order (voices of one kind render
// side by side), and the drums while a song is loaded. Only the buses written in the chunk before
// are cleared (whole chunks); a part with nothing sounding leaves its bus at +0 and unmarked.
void renderParts(SoundEngine& engine, const Song* song, int32_t n) {
    constexpr uint32_t everyBus = (1u << trackCount) - 1u;
    if (engine.busWritten == everyBus) {
        std::memset(engine.bus, 0, sizeof engine.bus);  // all ten halves, whole chunks
    } else {
        for (int32_t part = 0; part < trackCount; ++part) {
            if ((engine.busWritten >> part) & 1u) std::memset(engine.bus[part], 0, sizeof engine.bus[part]);
        }
    }
    uint32_t written = 0;
    VoiceJob jobs[synthVoiceCount];
    int32_t jobCount = 0;
    for (int32_t part = 0; part < melodicTrackCount; ++part) {
        for (int32_t i = 0; i < partVoiceCount[part]; ++i) {
            SynthVoice& voice = engine.voices[busFirstSlot[part] + i];
            if (voice.active) {
                jobs[jobCount++] = VoiceJob{&voice, engine.bus[part][0], engine.bus[part][1],
                                            engine.partTone[part], voice.patch.level};
                written |= 1u << part;
            }
        }
    }
    renderVoices(jobs, jobCount, n, engine.sampleRate);
    if (song != nullptr && drumsSounding(engine)) {
        renderDrums(engine, engine.bus[drumsTrack][0], engine.bus[drumsTrack][1], n,
                    song->drumGain * drumGainScale);
        written |= 1u << drumsTrack;
    }
    engine.busWritten = written;
}

// The part meters: each bus's peak at its level (reached at the chunk's end), held and falling per chunk (a bus left at +0
// peaks at 0).
void meterParts(SoundEngine& engine, const float* level, int32_t n) {
    for (int32_t j = 0; j < trackCount; ++j) {
        const float raw = ((engine.busWritten >> j) & 1u) ? busPeak(engine.bus[j], n) : 0.0f;
        const float peak = raw * level[j];
        engine.meterPeak[j] = std::max(meterDecay * engine.meterPeak[j], peak);
        engine.partMeter[j].store(engine.meterPeak[j], std::memory_order_relaxed);
    }
}

// A chunk on its way from the part buses to the output.
struct ChunkMix {
    float echoSend[chunkFrames];
    float spaceL[chunkFrames];
    float spaceR[chunkFrames];
    float left[chunkFrames];
    float right[chunkFrames];
};

// The pump gain of each frame: from where the previous chunk left it toward this chunk's gain,
// in a straight line over the chunk, so the duck at each beat does not step. A gain that stays
// put is exactly that gain on every frame. Returns the gain reached at the last frame.
float pumpRamp(float from, float to, int32_t n, float* gain) {
    const float step = (to - from) / static_cast<float>(n > 0 ? n : 1);
    for (int32_t i = 0; i < n; ++i) gain[i] = from + step * static_cast<float>(i + 1);
    return n > 0 ? gain[n - 1] : from;
}

// The part controls, read once for the chunk: the stores into the mix could otherwise be taken
// to change them, and every frame would read them again.
struct PartWeights {
    float level[trackCount];
    float echo[trackCount];
    float space[trackCount];
};

// Whether every bus but `part` adds exactly +0 to each sum of weightParts: it holds +0, so its
// terms are the same on every frame, and they are +0 for any finite control that is not -0.
bool othersAddPlusZero(const PartWeights& w, int32_t part) {
    for (int32_t j = 0; j < trackCount; ++j) {
        if (j == part) continue;
        const float l = 0.0f * w.level[j];
        const bool plusZero =
            sameBits(l, 0.0f) && sameBits(w.echo[j] * (l + l), 0.0f) && sameBits(w.space[j] * l, 0.0f);
        if (!plusZero) return false;
    }
    return true;
}

// weightParts when only `part` was written and the others add +0 (a part playing alone, as in
// every levelling measurement). A sum that starts at +0 and takes +0 terms besides x comes to
// 0 + x (-0 becoming +0), so each sum below is that of the five-part loop, bit for bit.
void weightOnePart(const SoundEngine& engine, const PartWeights& w, int32_t part, const float* pump,
                   int32_t n, ChunkMix& mix) {
    const float level = w.level[part];
    const float echo = w.echo[part];
    const float space = w.space[part];
    const float* busL = engine.bus[part][0];
    const float* busR = engine.bus[part][1];
    for (int32_t i = 0; i < n; ++i) {
        const float l = busL[i] * level;
        const float r = busR[i] * level;
        mix.echoSend[i] = echoSendScale * (0.0f + echo * (l + r));
        mix.spaceL[i] = reverbSendScale * (0.0f + space * l);
        mix.spaceR[i] = reverbSendScale * (0.0f + space * r);
        if (part == drumsTrack) {  // the melodic sum is +0, pumped
            mix.left[i] = l + pump[i] * 0.0f;
            mix.right[i] = r + pump[i] * 0.0f;
        } else {  // the drums' +0, then the one melodic part pumped
            mix.left[i] = 0.0f + pump[i] * (0.0f + l);
            mix.right[i] = 0.0f + pump[i] * (0.0f + r);
        }
    }
}

// The part controls frame by frame, while one of them glides.
struct PartRamps {
    float level[trackCount][chunkFrames];
    float echo[trackCount][chunkFrames];
    float space[trackCount][chunkFrames];
};

// weightParts' five-part sum with the controls of each frame (the same sums, so controls that
// stay put give its bits).
void weightGlidingParts(const SoundEngine& engine, const PartRamps& ramps, const float* pump, int32_t n,
                        ChunkMix& mix) {
    for (int32_t i = 0; i < n; ++i) {
        float l[trackCount];
        float r[trackCount];
        float echoSum = 0.0f;
        float sumL = 0.0f;
        float sumR = 0.0f;
        for (int32_t j = 0; j < trackCount; ++j) {
            l[j] = engine.bus[j][0][i] * ramps.level[j][i];
            r[j] = engine.bus[j][1][i] * ramps.level[j][i];
            echoSum += ramps.echo[j][i] * (l[j] + r[j]);
            sumL += ramps.space[j][i] * l[j];
            sumR += ramps.space[j][i] * r[j];
        }
        mix.echoSend[i] = echoSendScale * echoSum;
        mix.spaceL[i] = reverbSendScale * sumL;
        mix.spaceR[i] = reverbSendScale * sumR;
        mix.left[i] = l[4] + pump[i] * (l[0] + l[1] + l[2] + l[3]);
        mix.right[i] = r[4] + pump[i] * (r[0] + r[1] + r[2] + r[3]);
    }
}

// The glides of one chunk the mixer advances (indexed by GlideIndex).
struct MixGlides {
    GlideSpan span[glideMixCount];
    bool partsMoving = false;  // a part's level or send moves within the chunk
    bool held = false;         // some glide stands off its target: the effects take the glided values
};

// Advances every mixer glide by one chunk toward the block's values and the part snapshot.
void advanceGlides(SoundEngine& engine, const float* values, MixGlides& g) {
    const int32_t chunks = glideChunks(engine.sampleRate, chunkFrames);
    auto advance = [&](int32_t k, float target) {
        g.span[k] = advanceGlide(engine.glides[k], target, chunks);
        g.held = g.held || !sameBits(g.span[k].to, target);
    };
    advance(glideVolume, values[paramVolume]);
    for (int32_t j = 0; j < trackCount; ++j) {
        advance(glideLevel + j, engine.partLevel[j]);
        advance(glideEcho + j, engine.partEcho[j]);
        advance(glideSpace + j, engine.partSpace[j]);
        g.partsMoving = g.partsMoving || g.span[glideLevel + j].moving() || g.span[glideEcho + j].moving() ||
                        g.span[glideSpace + j].moving();
    }
    advance(glideDelayMix, values[paramDelayMix]);
    advance(glideReverbMix, values[paramReverbMix]);
    advance(glideChorus, values[paramChorus]);
    advance(glideCrush, values[paramCrush]);
    advance(glidePump, values[paramPump]);
    advance(glideDrive, values[paramDrive]);
    advance(glideLofi, values[paramLofi]);
    advance(glideDriveWet, values[paramDrive] > effectOnThreshold ? 1.0f : 0.0f);
}

// The parts at their levels: the echo and reverb sends, and the dry sum with the melodic parts
// pumped (the drums never are).
void weightParts(const SoundEngine& engine, const MixGlides& glides, const float* pump, int32_t n,
                 ChunkMix& mix) {
    if (glides.partsMoving) {
        PartRamps ramps;
        for (int32_t j = 0; j < trackCount; ++j) {
            fillGlide(glides.span[glideLevel + j], n, ramps.level[j]);
            fillGlide(glides.span[glideEcho + j], n, ramps.echo[j]);
            fillGlide(glides.span[glideSpace + j], n, ramps.space[j]);
        }
        weightGlidingParts(engine, ramps, pump, n, mix);
        return;
    }
    PartWeights w;
    for (int32_t j = 0; j < trackCount; ++j) {
        w.level[j] = glides.span[glideLevel + j].to;
        w.echo[j] = glides.span[glideEcho + j].to;
        w.space[j] = glides.span[glideSpace + j].to;
    }
    const uint32_t written = engine.busWritten;
    if (written != 0 && (written & (written - 1u)) == 0) {  // one bus
        int32_t part = 0;
        while (((written >> part) & 1u) == 0) ++part;
        if (othersAddPlusZero(w, part)) {
            weightOnePart(engine, w, part, pump, n, mix);
            return;
        }
    }
    const float* level = w.level;
    const float* echo = w.echo;
    const float* space = w.space;
    for (int32_t i = 0; i < n; ++i) {
        float l[trackCount];
        float r[trackCount];
        float echoSum = 0.0f;
        float sumL = 0.0f;
        float sumR = 0.0f;
        for (int32_t j = 0; j < trackCount; ++j) {
            l[j] = engine.bus[j][0][i] * level[j];
            r[j] = engine.bus[j][1][i] * level[j];
            echoSum += echo[j] * (l[j] + r[j]);
            sumL += space[j] * l[j];
            sumR += space[j] * r[j];
        }
        mix.echoSend[i] = echoSendScale * echoSum;
        mix.spaceL[i] = reverbSendScale * sumL;
        mix.spaceR[i] = reverbSendScale * sumR;
        mix.left[i] = l[4] + pump[i] * (l[0] + l[1] + l[2] + l[3]);
        mix.right[i] = r[4] + pump[i] * (r[0] + r[1] + r[2] + r[3]);
    }
}

// The echo and reverb run on their sends and their returns join the mix; the echo return is
// pumped at 60 %.
void addReturns(SoundEngine& engine, const EffectSetup& setup, const MixGlides& glides, const float* pump,
                int32_t n, ChunkMix& mix) {
    float echoL[chunkFrames];
    float echoR[chunkFrames];
    echoChunk(engine, setup, mix.echoSend, echoL, echoR, n);
    float reverbL[chunkFrames];
    float reverbR[chunkFrames];
    reverbChunk(engine, setup, mix.spaceL, mix.spaceR, reverbL, reverbR, n);
    const GlideSpan delaySpan = glides.span[glideDelayMix];
    const GlideSpan reverbSpan = glides.span[glideReverbMix];
    if (!delaySpan.moving() && !reverbSpan.moving()) {  // the same sums with the mixes held
        const float delayMix = delaySpan.to;
        const float reverbGain = reverbReturnScale * reverbSpan.to;
        for (int32_t i = 0; i < n; ++i) {
            const float echoGain = (0.4f + 0.6f * pump[i]) * delayMix * echoReturnScale;
            mix.left[i] = mix.left[i] + echoGain * echoL[i] + reverbGain * reverbL[i];
            mix.right[i] = mix.right[i] + echoGain * echoR[i] + reverbGain * reverbR[i];
        }
        return;
    }
    float delayMix[chunkFrames];
    float reverbMix[chunkFrames];
    fillGlide(delaySpan, n, delayMix);
    fillGlide(reverbSpan, n, reverbMix);
    for (int32_t i = 0; i < n; ++i) {
        const float echoGain = (0.4f + 0.6f * pump[i]) * delayMix[i] * echoReturnScale;
        const float reverbGain = reverbReturnScale * reverbMix[i];
        mix.left[i] = mix.left[i] + echoGain * echoL[i] + reverbGain * reverbL[i];
        mix.right[i] = mix.right[i] + echoGain * echoR[i] + reverbGain * reverbR[i];
    }
}

// The mix's DC blocker and volume into the chunk bound for the output lines (and the limiter),
// and every eighth frame into the scope, held within the output's range. The blocker is a first-order high-pass at 5 Hz on each channel, after the
// master effects and before the limiter: what the parts, the returns and the saturating effects
// carry below hearing (the net area of every kick and tom, an offset the echo and reverb
// feedback build up, the offset a saturator makes of a lopsided wave) would otherwise push the
// limiter off centre and reach the host as DC. y = x - x1 + pole * y1; inaudible above 20 Hz
// (under 0.3 dB). Its two recursions run side by side, each hiding the other's latency.
void writeOutput(SoundEngine& engine, const ChunkMix& mix, const float* volumeGain, float* outL, float* outR,
                 int32_t n) {
    const float pole = 1.0f - dcBlockRadians / engine.sampleRate;
    float inL = engine.dcBlockIn[0];
    float inR = engine.dcBlockIn[1];
    float blockedL = engine.dcBlockOut[0];
    float blockedR = engine.dcBlockOut[1];
    for (int32_t i = 0; i < n; ++i) {
        const float xL = mix.left[i];
        const float xR = mix.right[i];
        blockedL = xL - inL + pole * blockedL;
        blockedR = xR - inR + pole * blockedR;
        inL = xL;
        inR = xR;
        outL[i] = volumeGain[i] * blockedL;
        outR[i] = volumeGain[i] * blockedR;
    }
    // The display reads the scope from the worker thread: every eighth frame of the chunk, and
    // the count once at the end.
    uint32_t k = engine.scopeWrite;
    for (int32_t i = 0; i < n; i += scopeStride) {
        storeRelaxed(engine.scope[k % static_cast<uint32_t>(scopeSize)],
                     outputSafety((outL[i] + outR[i]) / 2.0f));
        ++k;
    }
    storeRelaxed(engine.scopeWrite, k);
    // The tail after the music decays toward 0 without reaching it: from far below hearing on it
    // is 0, so silence is exact again (and no denormal is left to run on).
    engine.dcBlockIn[0] = settleNegligible(inL);
    engine.dcBlockIn[1] = settleNegligible(inR);
    engine.dcBlockOut[0] = settleNegligible(blockedL);
    engine.dcBlockOut[1] = settleNegligible(blockedR);
}

}  // namespace

void mixChunk(SoundEngine& engine, const Song* song, float* outL, float* outR, int32_t n, const float* values,
              double chunkBeats) {
#if defined(VELDMOOR_LANES_DISPATCH)
    if (useNeonLanes()) {
        veldmoor_neon_mixChunk(engine, song, outL, outR, n, values, chunkBeats);
        return;
    }
#endif
    n = std::clamp(n, 0, chunkFrames);
    renderParts(engine, song, n);
    MixGlides glides;
    advanceGlides(engine, values, glides);
    // The effects take the glided values at the chunk's end; the amounts that scale or blend the
    // signal then glide frame by frame from where the previous chunk left them.
    float glided[engineValueCount];
    const float* effectValues = values;
    if (glides.held || glides.span[glideDriveWet].moving()) {
        std::copy(values, values + engineValueCount, glided);
        glided[paramDelayMix] = glides.span[glideDelayMix].to;
        glided[paramReverbMix] = glides.span[glideReverbMix].to;
        glided[paramChorus] = glides.span[glideChorus].to;
        glided[paramCrush] = glides.span[glideCrush].to;
        glided[paramPump] = glides.span[glidePump].to;
        glided[paramDrive] = glides.span[glideDrive].to;
        glided[paramLofi] = glides.span[glideLofi].to;
        effectValues = glided;
    }
    const EffectCoefficients& kept = engine.effectCoefficients;
    const bool lofiKept = kept.valid && sameBits(kept.rate, engine.sampleRate);
    const float lofiBefore = kept.lofiCoefficient;  // the previous chunk's pole
    EffectSetup setup = setupEffects(engine, effectValues, chunkBeats, engine.sounding);
    glideEffects(glides.span[glideChorus], glides.span[glideDrive], glides.span[glideDriveWet], setup);
    if (glides.span[glideLofi].moving() && lofiKept) setup.lofiCoefficientFrom = lofiBefore;

    float level[trackCount];
    for (int32_t j = 0; j < trackCount; ++j) level[j] = glides.span[glideLevel + j].to;
    meterParts(engine, level, n);
    if (engine.taps != nullptr) {
        float levels[trackCount][chunkFrames];
        for (int32_t j = 0; j < trackCount; ++j) fillGlide(glides.span[glideLevel + j], n, levels[j]);
        writePartTaps(engine, *engine.taps, levels, n);
    }
    // Each step runs over the whole chunk in signal order: every effect keeps its own state
    // only, so this gives the samples of a frame-by-frame pass.
    float pump[chunkFrames];
    engine.pumpLevel = pumpRamp(engine.pumpLevel, setup.pump, n, pump);
    ChunkMix mix;
    weightParts(engine, glides, pump, n, mix);
    addReturns(engine, setup, glides, pump, n, mix);
    if (setup.chorusOn) {
        chorusChunk(engine, setup, mix.left, mix.right, n);
    } else {
        feedChorusLines(engine, mix.left, mix.right, n);  // so it starts on what it was fed
    }
    if (setup.driveOn) driveChunk(setup, mix.left, mix.right, n);
    if (setup.crushOn) crushChunk(engine, setup, mix.left, mix.right, n);
    if (setup.lofiOn) {
        lofiChunk(engine, setup, mix.left, mix.right, n);
    } else if (n > 0) {  // the filter starts where the signal stands, not where it last was
        engine.lofiState[0] = mix.left[n - 1];
        engine.lofiState[1] = mix.right[n - 1];
    }
    float volumeGain[chunkFrames];
    const GlideSpan volume = glides.span[glideVolume];
    fillGlide({2.0f * volume.from, 2.0f * volume.to}, n, volumeGain);
    writeOutput(engine, mix, volumeGain, outL, outR, n);
}

}  // namespace mpc

#if defined(VELDMOOR_NEON_COPY)
extern "C" void veldmoor_neon_mixChunk(mpc::SoundEngine& engine, const mpc::Song* song, float* outL,
                                       float* outR, int32_t n, const float* values, double chunkBeats) {
    mpc::mixChunk(engine, song, outL, outR, n, values, chunkBeats);
}
#endif
