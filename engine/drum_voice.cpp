// Drum voices: per-hit set-up (decay factors and filter corners) and the per-chunk render of the
// seven drums, in index order, all drawing from the engine's one drum noise state.
#include "engine/drum_voice.h"

#include <algorithm>

#include "engine/lane_dispatch.h"
#include "engine/portable_math.h"
#include "engine/sound_engine.h"

namespace mpc {
namespace {

constexpr float silenceLevel = 0.0001f;               // a drum below this level stops at the end of a chunk
constexpr float chokeFactor = 0.05f;                  // a closed hat drops a ringing open hat by 26 dB
constexpr float clickSeconds = 0.004f;                // the kick's click lasts 4 ms
constexpr float rimClickSeconds = 0.001f;             // the rim's input gets a 1 ms step
constexpr float dropNegligible = 1.0f / 67108864.0f;  // 2^-26: 1 + x rounds to 1 with margin

// Stereo position per drum, -1 left .. +1 right: kick, snare, clap, closed hat, open hat, perc, rim.
constexpr float drumPan[drumVoiceCount] = {0.0f, 0.0f, 0.0f, 0.25f, 0.25f, -0.3f, 0.2f};

// exp(-1 / (seconds * rate)): the per-sample multiplier of a decay with that time constant.
float decayFactor(float seconds, float rate) { return portableExp(-1.0f / (seconds * rate)); }

// What one drum's render needs besides its voice, and its clock for the chunk: the envelope level
// L before each sample's decay and the time t of each sample.
struct DrumChunk {
    int n;
    float rate;
    float invRate;  // 1 / rate, the time step
    float gainL;
    float gainR;
    float* outL;
    float* outR;
    float level[chunkFrames];
    float time[chunkFrames];
};

// Runs the drum's envelope and clock over the chunk (level *= decay, t += 1 / rate per sample).
void runClock(DrumVoice& d, DrumChunk& c) {
    float level = d.envLevel;
    float t = d.time;
    const float coef = d.decayCoef;
    for (int i = 0; i < c.n; ++i) {
        c.level[i] = level;
        c.time[i] = t;
        level *= coef;
        t += c.invRate;
    }
    d.envLevel = level;
    d.time = t;
}

// After a hit on the ringing drum or a choke, the first sample joins what the drum gave last and
// the difference runs out over 2 ms; the new hit's own attack is left as it is.
[[gnu::noinline]] void addJoin(DrumVoice& d, const DrumChunk& c, const float* e) {
    const float gain[2] = {c.gainL, c.gainR};
    float* out[2] = {c.outL, c.outR};
    if (d.joinPending) {
        const int32_t length = std::max(static_cast<int32_t>(0.002f * c.rate), 1);
        for (int k = 0; k < 2; ++k) {
            d.ramp[k] = d.heard[k] - e[0] * gain[k];
            d.rampStep[k] = d.ramp[k] / static_cast<float>(length);
        }
        d.rampLeft = length;
        d.joinPending = false;
    }
    int32_t left = d.rampLeft;
    for (int k = 0; k < 2; ++k) {
        left = d.rampLeft;
        float r = d.ramp[k];
        for (int i = 0; i < c.n && left > 0; ++i, --left) {
            out[k][i] += r;
            r -= d.rampStep[k];
        }
        d.ramp[k] = left > 0 ? r : 0.0f;
    }
    d.rampLeft = left;
}

// Adds the drum's samples e into the bus with its pan gains, and any join; keeps what the drum
// gave last to each side.
void addToBus(DrumVoice& d, const DrumChunk& c, const float* e) {
    for (int i = 0; i < c.n; ++i) {
        c.outL[i] += e[i] * c.gainL;
        c.outR[i] += e[i] * c.gainR;
    }
    if (d.joinPending || d.rampLeft > 0) addJoin(d, c, e);
    d.heard[0] = e[c.n - 1] * c.gainL + d.ramp[0];
    d.heard[1] = e[c.n - 1] * c.gainR + d.ramp[1];
    d.sounded = true;
}

// The phases of a chunk advanced by inc and wrapped by floor, into phase[i].
void wrappedPhases(float& p, float inc, int n, float* phase) {
    if (wrapStepFits(p, inc)) {
        for (int i = 0; i < n; ++i) phase[i] = p = wrapStep(p, inc);
    } else {
        for (int i = 0; i < n; ++i) phase[i] = p = wrapPhase(p + inc);
    }
}

void renderKick(DrumVoice& d, const DrumChunk& c, const DrumKit& kit, uint32_t& noise) {
    const float drive = 4.0f * kit.kickDrive + 1.3f;
    const float pitch = kit.kickPitch;
    const float click = kit.kickClick;
    // The pitch drop 3.5 e^(-35 t); once it is far below half an ulp of 1, 1 + drop is exactly 1
    // from then on and the drop is left out without changing a bit.
    float inc[chunkFrames];
    if (3.5 * d.sweep.value < dropNegligible) {
        const float settledInc = pitch / c.rate;
        for (int i = 0; i < c.n; ++i) inc[i] = settledInc;
    } else {
        for (int i = 0; i < c.n; ++i) inc[i] = pitch * (1.0f + 3.5f * sweepNext(d.sweep)) / c.rate;
    }
    float phase[chunkFrames];
    float p = d.phase[0];
    for (int i = 0; i < c.n; ++i) phase[i] = p = advancePhase(p, inc[i]);
    d.phase[0] = p;
    float e[chunkFrames];
    forEachSample(c.n, [&](int i, auto width) {
        const auto level = loadAt(c.level + i, width);
        storeAt(e + i, level * softClip(-parabolicSine(loadAt(phase + i, width)) * drive));
    });
    // the click: noise over the first 4 ms, drawn in sample order
    for (int i = 0; i < c.n && c.time[i] < clickSeconds; ++i) {
        e[i] += click * noiseStep(noise) * 0.6f * (1.0f - c.time[i] / clickSeconds);
    }
    for (int i = 0; i < c.n; ++i) e[i] = e[i] * 0.95f;
    addToBus(d, c, e);
}

void renderSnare(DrumVoice& d, const DrumChunk& c, const DrumKit& kit, uint32_t& noise) {
    const float inc = kit.snarePitch / c.rate;
    float phase[chunkFrames];
    float p = d.phase[0];
    for (int i = 0; i < c.n; ++i) phase[i] = p = advancePhase(p, inc);
    d.phase[0] = p;
    float band[chunkFrames];
    float second[chunkFrames];
    SvfState svf = d.svf;
    for (int i = 0; i < c.n; ++i) {
        const float na = noiseStep(noise);
        second[i] = noiseStep(noise);
        band[i] = svfTick(svf, na).band;
    }
    d.svf = svf;
    float tone[chunkFrames];
    for (int i = 0; i < c.n; ++i) tone[i] = 0.6f * sweepNext(d.sweep);  // 0.6 e^(-40 t)
    float e[chunkFrames];
    forEachSample(c.n, [&](int i, auto width) {
        const auto b = loadAt(band + i, width);
        const auto nb = loadAt(second + i, width);
        const auto level = loadAt(c.level + i, width);
        const auto body = loadAt(tone + i, width) * parabolicSine(loadAt(phase + i, width));
        storeAt(e + i, ((1.3f * b + 0.25f * nb) * level - body) * 0.75f);
    });
    addToBus(d, c, e);
}

// Three 10 ms bursts, then the decay.
void renderClap(DrumVoice& d, const DrumChunk& c, uint32_t& noise) {
    float e[chunkFrames];
    SvfState svf = d.svf;
    for (int i = 0; i < c.n; ++i) e[i] = svfTick(svf, noiseStep(noise)).band;
    d.svf = svf;
    float u[chunkFrames];
    clapEnvelope(d, c.time, c.level, c.n, c.rate, u);
    for (int i = 0; i < c.n; ++i) e[i] = 1.9f * u[i] * e[i];
    addToBus(d, c, e);
}

void renderHat(DrumVoice& d, const DrumChunk& c, uint32_t& noise) {
    float e[chunkFrames];
    SvfState svf = d.svf;
    for (int i = 0; i < c.n; ++i) e[i] = 0.5f * c.level[i] * svfTick(svf, noiseStep(noise)).high;
    d.svf = svf;
    addToBus(d, c, e);
}

void renderPerc(DrumVoice& d, const DrumChunk& c, const DrumKit& kit) {
    const float pitch = kit.percPitch;
    float e[chunkFrames];
    if (kit.percMode == 2) {  // tom: sine with a short pitch drop (left out once it is over)
        float phase[chunkFrames];
        float p0 = d.phase[0];
        if (0.6 * d.sweep.value < dropNegligible) {
            wrappedPhases(p0, pitch / c.rate, c.n, phase);
        } else {  // 0.6 e^(-60 t)
            for (int i = 0; i < c.n; ++i) {
                phase[i] = p0 = wrapPhase(p0 + pitch * (1.0f + 0.6f * sweepNext(d.sweep)) / c.rate);
            }
        }
        d.phase[0] = p0;
        forEachSample(c.n, [&](int i, auto width) {
            storeAt(e + i, -0.7f * loadAt(c.level + i, width) * parabolicSine(loadAt(phase + i, width)));
        });
    } else if (kit.percMode == 1) {  // cowbell: two fixed squares through the band-pass
        float low[chunkFrames];
        float high[chunkFrames];
        wrappedPhases(d.phase[0], 540.0f / c.rate, c.n, low);
        wrappedPhases(d.phase[1], 800.0f / c.rate, c.n, high);
        SvfState svf = d.svf;
        for (int i = 0; i < c.n; ++i) {
            const float q = (low[i] < 0.5f ? 1.0f : -1.0f) + (high[i] < 0.5f ? 1.0f : -1.0f);
            e[i] = 0.6f * c.level[i] * svfTick(svf, q).band;
        }
        d.svf = svf;
    } else {  // blip: phase-modulated sine whose index follows the envelope
        float carrierPhase[chunkFrames];
        float modulatorPhase[chunkFrames];
        wrappedPhases(d.phase[0], pitch / c.rate, c.n, carrierPhase);
        wrappedPhases(d.phase[1], 1.41f * pitch / c.rate, c.n, modulatorPhase);
        forEachSample(c.n, [&](int i, auto width) {
            const auto level = loadAt(c.level + i, width);
            const auto m = parabolicSine(loadAt(modulatorPhase + i, width));
            const auto carrier = wrapPhase(loadAt(carrierPhase + i, width) - 0.4f * m * level);
            storeAt(e + i, -0.6f * level * parabolicSine(carrier));
        });
    }
    addToBus(d, c, e);
}

void renderRim(DrumVoice& d, const DrumChunk& c, uint32_t& noise) {
    float e[chunkFrames];
    SvfState svf = d.svf;
    for (int i = 0; i < c.n; ++i) {
        float x = noiseStep(noise);
        if (c.time[i] < rimClickSeconds) x += 1.0f;
        e[i] = 2.0f * c.level[i] * svfTick(svf, x).band;
    }
    d.svf = svf;
    addToBus(d, c, e);
}

}  // namespace

DrumSweep startSweep(double from, float perSecond, float rate) {
    DrumSweep s;
    s.value = from;
    s.factor = portableExpDouble(-static_cast<double>(perSecond) / static_cast<double>(rate));
    return s;
}

void clapEnvelope(DrumVoice& d, const float* time, const float* level, int n, float rate, float* u) {
    constexpr float burstMs = 10.0f;
    constexpr int32_t bursts = 3;
    constexpr float fallPerMs = 0.35f;
    for (int i = 0; i < n; ++i) {
        const float ms = 1000.0f * time[i];
        if (!(ms < burstMs * bursts)) {
            u[i] = level[i];
            continue;
        }
        if (ms >= burstMs * static_cast<float>(d.burst + 1)) {
            // the next burst, from its own start: ms - 10 k is exact for ms in [10 k, 30)
            d.burst = ms < 2.0f * burstMs ? 1 : 2;
            const float into = ms - burstMs * static_cast<float>(d.burst);
            d.sweep = startSweep(portableExpDouble(-fallPerMs * static_cast<double>(into)),
                                 1000.0f * fallPerMs, rate);
        }
        u[i] = sweepNext(d.sweep);
    }
}

void initDrumVoice(DrumVoice& drum) { drum = DrumVoice(); }

namespace {

// Takes the hit or choke into the voice: from this sample on the drum plays it. A hit on the
// ringing drum, or a choke, joins what the drum gave last (the 2 ms ramp).
void startHit(DrumVoice& d, const DrumHit& h) {
    if (h.choke) {
        d.envLevel *= chokeFactor;
        if (d.sounded) d.joinPending = true;
        return;
    }
    if (d.active && d.sounded) {
        d.joinPending = true;  // the new hit cuts the ringing one
    } else if (!d.active) {
        d.heard[0] = d.heard[1] = 0.0f;
        d.rampLeft = 0;
        d.joinPending = false;
    }
    d.active = true;
    d.sounded = false;
    d.envLevel = 1.0f;
    d.time = 0.0f;
    d.velocity = h.velocity;
    d.phase[0] = d.phase[1] = 0.0f;
    d.burst = 0;
    d.sweep = h.sweep;
    d.decayCoef = h.decayCoef;
    if (h.filtered) {
        d.svf.a1 = h.filter.a1;
        d.svf.a2 = h.filter.a2;
        d.svf.a3 = h.filter.a3;
        d.svf.k = h.filter.k;
    }
}

// Starts the hit now when it is due at the next render's first frame and nothing waits before
// it; else keeps it among the waiting ones in frame order, after those due at the same frame.
void playHit(DrumVoice& d, const DrumHit& h) {
    if (h.offset <= 0 && d.waitingCount == 0) {
        startHit(d, h);
        return;
    }
    if (d.waitingCount == drumHitsWaiting) --d.waitingCount;  // full: the latest one gives way
    int32_t at = d.waitingCount;
    while (at > 0 && d.waiting[at - 1].offset > h.offset) {
        d.waiting[at] = d.waiting[at - 1];
        --at;
    }
    d.waiting[at] = h;
    d.waiting[at].offset = h.offset < 0 ? 0 : h.offset;
    ++d.waitingCount;
}

// A hit of a new run: the drum noise restarts from its seed when no drum sounds or waits, and a
// drum that has fallen silent since an earlier run restarts from its construction state (keeping
// what waits for this run's next render).
void startRun(SoundEngine& engine, DrumVoice& d) {
    if (engine.drumNoiseRun != engine.runCount) {
        bool idle = true;
        for (const DrumVoice& other : engine.drums) idle = idle && !other.active && other.waitingCount == 0;
        if (idle) {
            engine.drumNoise = noiseSeed;
            engine.drumNoiseRun = engine.runCount;
        }
    }
    if (d.active || d.run == engine.runCount) return;
    DrumHit waiting[drumHitsWaiting];
    const int32_t count = d.waitingCount;
    std::copy_n(d.waiting, count, waiting);
    initDrumVoice(d);
    std::copy_n(waiting, count, d.waiting);
    d.waitingCount = count;
    d.run = engine.runCount;
}

}  // namespace

void triggerDrum(SoundEngine& engine, int drum, const DrumKit& kit, float velocity, int32_t offset) {
    if (drum < 0 || drum >= drumVoiceCount) return;
    startRun(engine, engine.drums[drum]);
    const float rate = engine.drumRate;
    DrumHit h;
    h.offset = offset;
    h.velocity = velocity;
    const float hatHz = 6000.0f + 5000.0f * kit.hatTone;
    switch (drum) {
        case drumKick:
            h.decayCoef = decayFactor(kit.kickDecay, rate);
            h.sweep = startSweep(1.0, 35.0f, rate);
            break;
        case drumSnare:
            h.decayCoef = decayFactor(kit.snareDecay, rate);
            h.sweep = startSweep(1.0, 40.0f, rate);
            svfCoefficients(h.filter, 1800.0f, 1.25f, rate);
            h.filtered = true;
            break;
        case drumClap:
            h.decayCoef = decayFactor(0.16f, rate);
            h.sweep = startSweep(1.0, 350.0f, rate);
            svfCoefficients(h.filter, 1300.0f, 0.625f, rate);
            h.filtered = true;
            break;
        case drumClosedHat: {
            h.decayCoef = decayFactor(kit.hatDecay, rate);
            svfCoefficients(h.filter, hatHz, 1.0f / 0.9f, rate);
            h.filtered = true;
            DrumHit choke;  // the closed hat chokes the open hat
            choke.offset = offset;
            choke.choke = true;
            playHit(engine.drums[drumOpenHat], choke);
            break;
        }
        case drumOpenHat:
            h.decayCoef = decayFactor(6.0f * kit.hatDecay + 0.12f, rate);
            svfCoefficients(h.filter, hatHz, 1.0f / 0.9f, rate);
            h.filtered = true;
            break;
        case drumPerc:
            h.decayCoef = decayFactor(kit.percMode == 1 ? 0.25f : 0.09f, rate);
            if (kit.percMode == 2) h.sweep = startSweep(1.0, 60.0f, rate);
            svfCoefficients(h.filter, 2.2f * kit.percPitch, 0.25f, rate);
            h.filtered = true;
            break;
        default:  // rim
            h.decayCoef = decayFactor(0.035f, rate);
            svfCoefficients(h.filter, 1700.0f, 1.0f / 6.0f, rate);
            h.filtered = true;
            break;
    }
    playHit(engine.drums[drum], h);
}

void renderDrums(SoundEngine& engine, float* busL, float* busR, int n, float drumGain) {
#if defined(VELDMOOR_LANES_DISPATCH)
    if (useNeonLanes()) {
        veldmoor_neon_renderDrums(engine, busL, busR, n, drumGain);
        return;
    }
#endif
    if (n <= 0) return;
    const float rate = engine.drumRate;
    const DrumKit& kit = engine.drumKit;
    uint32_t noise = engine.drumNoise;
    DrumChunk c;
    c.rate = rate;
    c.invRate = 1.0f / rate;
    for (int k = 0; k < drumVoiceCount; ++k) {
        DrumVoice& d = engine.drums[k];
        if (!d.active && d.waitingCount == 0) continue;
        const float p = drumPan[k];
        // A drum runs all its samples before the next drum draws noise, in pieces of a chunk,
        // each split where a waiting hit starts.
        int32_t started = 0;
        for (int at = 0; at < n;) {
            while (started < d.waitingCount && d.waiting[started].offset <= at)
                startHit(d, d.waiting[started++]);
            int end = n - at < chunkFrames ? n : at + chunkFrames;
            if (started < d.waitingCount && d.waiting[started].offset < end) end = d.waiting[started].offset;
            if (d.active) {
                const float g = d.velocity * drumGain;
                c.gainL = g * (0.5f - 0.5f * p);
                c.gainR = g * (0.5f + 0.5f * p);
                c.n = end - at;
                c.outL = busL + at;
                c.outR = busR + at;
                runClock(d, c);
                switch (k) {
                    case drumKick: renderKick(d, c, kit, noise); break;
                    case drumSnare: renderSnare(d, c, kit, noise); break;
                    case drumClap: renderClap(d, c, noise); break;
                    case drumClosedHat:
                    case drumOpenHat: renderHat(d, c, noise); break;
                    case drumPerc: renderPerc(d, c, kit); break;
                    default: renderRim(d, c, noise); break;
                }
            }
            at = end;
        }
        // hits due after these frames wait on into the next render
        for (int32_t i = started; i < d.waitingCount; ++i) {
            d.waiting[i - started] = d.waiting[i];
            d.waiting[i - started].offset -= n;
        }
        d.waitingCount -= started;
        if (d.envLevel < silenceLevel) d.active = false;
    }
    engine.drumNoise = noise;
}

}  // namespace mpc

#if defined(VELDMOOR_NEON_COPY)
extern "C" void veldmoor_neon_renderDrums(mpc::SoundEngine& engine, float* busL, float* busR, int n,
                                          float drumGain) {
    mpc::renderDrums(engine, busL, busR, n, drumGain);
}
#endif
