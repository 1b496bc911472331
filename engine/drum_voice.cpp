// Drum voices: per-hit set-up (decay factors and filter corners) and the per-chunk render of the
// seven drums, in index order, all drawing from the engine's one drum noise state.
#include "engine/drum_voice.h"

#include <cmath>

#include "engine/portable_math.h"
#include "engine/sound_engine.h"

namespace mpc {
namespace {

constexpr float silenceLevel = 0.0001f;  // a drum below this level stops at the end of a chunk
constexpr float chokeFactor = 0.05f;     // a closed hat drops a ringing open hat by 26 dB
constexpr float clickSeconds = 0.004f;   // the kick's click lasts 4 ms
constexpr float rimClickSeconds = 0.001f;  // the rim's input gets a 1 ms step
constexpr float dropNegligible = 1.0f / 67108864.0f;  // 2^-26: 1 + x rounds to 1 with margin

// Stereo position per drum, -1 left .. +1 right: kick, snare, clap, closed hat, open hat, perc, rim.
constexpr float drumPan[drumVoiceCount] = {0.0f, 0.0f, 0.0f, 0.25f, 0.25f, -0.3f, 0.2f};

// exp(-1 / (seconds * rate)): the per-sample multiplier of a decay with that time constant.
float decayFactor(float seconds, float rate) { return portableExp(-1.0f / (seconds * rate)); }

// What one drum's render loop needs besides its voice.
struct DrumChunk {
    int n;
    float rate;
    float invRate;  // 1 / rate, the time step
    float gainL;
    float gainR;
    float* outL;
    float* outR;
};

// Runs the drum's per-sample envelope, clock and output around its signal routine: signal(L, t)
// returns the sample e for envelope level L and time t before this sample's decay.
template <typename Signal>
void runDrum(DrumVoice& d, const DrumChunk& c, Signal signal) {
    float level = d.envLevel;
    float t = d.time;
    const float coef = d.decayCoef;
    for (int i = 0; i < c.n; ++i) {
        const float e = signal(level, t);
        level *= coef;
        t += c.invRate;
        c.outL[i] += e * c.gainL;
        c.outR[i] += e * c.gainR;
    }
    d.envLevel = level;
    d.time = t;
}

void renderKick(DrumVoice& d, const DrumChunk& c, const DrumKit& kit, uint32_t& noise) {
    const float drive = 4.0f * kit.kickDrive + 1.3f;
    const float pitch = kit.kickPitch;
    const float click = kit.kickClick;
    float p = d.phase[0];
    // Once the pitch drop is far below half an ulp of 1, 1 + drop is exactly 1 from then on and
    // the exponential can be left out without changing a bit.
    const bool dropOver = 3.5f * portableExp(-35.0f * d.time) < dropNegligible;
    const float settledInc = pitch / c.rate;
    runDrum(d, c, [&](float level, float t) {
        const float inc = dropOver ? settledInc : pitch * (1.0f + 3.5f * portableExp(-35.0f * t)) / c.rate;
        p = advancePhase(p, inc);
        float e = level * softClip(-parabolicSine(p) * drive);
        if (t < clickSeconds) e += click * noiseStep(noise) * 0.6f * (1.0f - t / clickSeconds);
        return e * 0.95f;
    });
    d.phase[0] = p;
}

void renderSnare(DrumVoice& d, const DrumChunk& c, const DrumKit& kit, uint32_t& noise) {
    const float inc = kit.snarePitch / c.rate;
    float p = d.phase[0];
    SvfState svf = d.svf;
    runDrum(d, c, [&](float level, float t) {
        p = advancePhase(p, inc);
        const float na = noiseStep(noise);
        const float nb = noiseStep(noise);
        const float b = svfTick(svf, na).band;
        return ((1.3f * b + 0.25f * nb) * level - 0.6f * portableExp(-40.0f * t) * parabolicSine(p)) * 0.75f;
    });
    d.phase[0] = p;
    d.svf = svf;
}

// Three 10 ms bursts, then the decay.
void renderClap(DrumVoice& d, const DrumChunk& c, uint32_t& noise) {
    SvfState svf = d.svf;
    runDrum(d, c, [&](float level, float t) {
        const float b = svfTick(svf, noiseStep(noise)).band;
        const float ms = 1000.0f * t;
        const float u = ms < 30.0f ? portableExp(-0.35f * std::fmod(ms, 10.0f)) : level;
        return 1.9f * u * b;
    });
    d.svf = svf;
}

void renderHat(DrumVoice& d, const DrumChunk& c, uint32_t& noise) {
    SvfState svf = d.svf;
    runDrum(d, c, [&](float level, float) { return 0.5f * level * svfTick(svf, noiseStep(noise)).high; });
    d.svf = svf;
}

void renderPerc(DrumVoice& d, const DrumChunk& c, const DrumKit& kit) {
    float p0 = d.phase[0];
    float p1 = d.phase[1];
    const float pitch = kit.percPitch;
    if (kit.percMode == 2) {  // tom: sine with a short pitch drop (left out once it is over)
        const bool dropOver = 0.6f * portableExp(-60.0f * d.time) < dropNegligible;
        const float settledInc = pitch / c.rate;
        runDrum(d, c, [&](float level, float t) {
            const float inc = dropOver ? settledInc : pitch * (1.0f + 0.6f * portableExp(-60.0f * t)) / c.rate;
            p0 = wrapPhase(p0 + inc);
            return -0.7f * level * parabolicSine(p0);
        });
    } else if (kit.percMode == 1) {  // cowbell: two fixed squares through the band-pass
        const float inc0 = 540.0f / c.rate;
        const float inc1 = 800.0f / c.rate;
        SvfState svf = d.svf;
        runDrum(d, c, [&](float level, float) {
            p0 = wrapPhase(p0 + inc0);
            p1 = wrapPhase(p1 + inc1);
            const float q = (p0 < 0.5f ? 1.0f : -1.0f) + (p1 < 0.5f ? 1.0f : -1.0f);
            return 0.6f * level * svfTick(svf, q).band;
        });
        d.svf = svf;
    } else {  // blip: phase-modulated sine whose index follows the envelope
        const float inc0 = pitch / c.rate;
        const float inc1 = 1.41f * pitch / c.rate;
        runDrum(d, c, [&](float level, float) {
            p0 = wrapPhase(p0 + inc0);
            p1 = wrapPhase(p1 + inc1);
            const float m = parabolicSine(p1);
            const float carrier = wrapPhase(p0 - 0.4f * m * level);
            return -0.6f * level * parabolicSine(carrier);
        });
    }
    d.phase[0] = p0;
    d.phase[1] = p1;
}

void renderRim(DrumVoice& d, const DrumChunk& c, uint32_t& noise) {
    SvfState svf = d.svf;
    runDrum(d, c, [&](float level, float t) {
        float x = noiseStep(noise);
        if (t < rimClickSeconds) x += 1.0f;
        return 2.0f * level * svfTick(svf, x).band;
    });
    d.svf = svf;
}

}  // namespace

void initDrumVoice(DrumVoice& drum) { drum = DrumVoice(); }

void triggerDrum(SoundEngine& engine, int drum, const DrumKit& kit, float velocity) {
    if (drum < 0 || drum >= drumVoiceCount) return;
    const float rate = engine.drumRate;
    DrumVoice& d = engine.drums[drum];
    d.active = true;
    d.envLevel = 1.0f;
    d.time = 0.0f;
    d.velocity = velocity;
    d.phase[0] = d.phase[1] = 0.0f;
    const float hatHz = 6000.0f + 5000.0f * kit.hatTone;
    switch (drum) {
        case drumKick:
            d.decayCoef = decayFactor(kit.kickDecay, rate);
            break;
        case drumSnare:
            d.decayCoef = decayFactor(kit.snareDecay, rate);
            svfCoefficients(d.svf, 1800.0f, 1.25f, rate);
            break;
        case drumClap:
            d.decayCoef = decayFactor(0.16f, rate);
            svfCoefficients(d.svf, 1300.0f, 0.625f, rate);
            break;
        case drumClosedHat:
            d.decayCoef = decayFactor(kit.hatDecay, rate);
            svfCoefficients(d.svf, hatHz, 1.0f / 0.9f, rate);
            engine.drums[drumOpenHat].envLevel *= chokeFactor;  // the closed hat chokes the open hat
            break;
        case drumOpenHat:
            d.decayCoef = decayFactor(6.0f * kit.hatDecay + 0.12f, rate);
            svfCoefficients(d.svf, hatHz, 1.0f / 0.9f, rate);
            break;
        case drumPerc:
            d.decayCoef = decayFactor(kit.percMode == 1 ? 0.25f : 0.09f, rate);
            svfCoefficients(d.svf, 2.2f * kit.percPitch, 0.25f, rate);
            break;
        default:  // rim
            d.decayCoef = decayFactor(0.035f, rate);
            svfCoefficients(d.svf, 1700.0f, 1.0f / 6.0f, rate);
            break;
    }
}

void renderDrums(SoundEngine& engine, float* busL, float* busR, int n, float drumGain) {
    if (n <= 0) return;
    const float rate = engine.drumRate;
    const DrumKit& kit = engine.drumKit;
    uint32_t noise = engine.drumNoise;
    for (int k = 0; k < drumVoiceCount; ++k) {
        DrumVoice& d = engine.drums[k];
        if (!d.active) continue;
        const float p = drumPan[k];
        const float g = d.velocity * drumGain;
        const DrumChunk c{n, rate, 1.0f / rate, g * (0.5f - 0.5f * p), g * (0.5f + 0.5f * p), busL, busR};
        switch (k) {
            case drumKick: renderKick(d, c, kit, noise); break;
            case drumSnare: renderSnare(d, c, kit, noise); break;
            case drumClap: renderClap(d, c, noise); break;
            case drumClosedHat:
            case drumOpenHat: renderHat(d, c, noise); break;
            case drumPerc: renderPerc(d, c, kit); break;
            default: renderRim(d, c, noise); break;
        }
        if (d.envLevel < silenceLevel) d.active = false;
    }
    engine.drumNoise = noise;
}

}  // namespace mpc
