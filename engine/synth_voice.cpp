// Synth voice life cycle: note start with its coefficients, forced release, and the per-chunk
// render (start delay, glide, vibrato, filter set-up, envelope, source, pan into the bus).
#include "engine/synth_voice.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/portable_math.h"
#include "engine/voice_oscillators.h"

namespace mpc {
namespace {

constexpr int maxChunkFrames = 32;       // renderVoice renders at most one 32-frame chunk
constexpr float silenceLevel = 0.0001f;  // a releasing voice below this level is finished
constexpr double log450 = 6.1092475827643655;             // ln 450: the filter's cutoff scale
constexpr double logOneThousandth = -6.907755278982137;   // ln 0.001: the Pluck's -60 dB

// Vox formant table, F1 F2 F3 in Hz, one row per vowel position 0..4.
constexpr float vowelFormants[5][synthFormantCount] = {
    {800.0f, 1150.0f, 2900.0f},  // 0
    {400.0f, 1600.0f, 2700.0f},  // 1
    {350.0f, 2300.0f, 3000.0f},  // 2
    {450.0f, 800.0f, 2830.0f},   // 3
    {325.0f, 700.0f, 2530.0f},   // 4
};

float clampTo(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// exp(-1 / (rate * seconds)): the per-sample multiplier of a decay with that time constant.
float decayFactor(float rate, float seconds) { return portableExp(-1.0f / (rate * seconds)); }

// Fills the Pluck loop with low-passed noise and sets its length, damping and loop gain.
void excitePluck(SynthVoice& v, float freq, float rate) {
    const Patch& patch = v.patch;
    const int32_t lineSize = static_cast<int32_t>(v.pluckLine.size());
    v.pluckIndex = 0;
    v.pluckLast = 0.0f;
    const float h = clampTo(patch.pluckBrightness, 0.05f, 1.0f);
    int32_t n = std::min(lineSize - 1, static_cast<int32_t>(rate / std::max(freq, 20.0f)));
    if (n < 3) n = 2;
    // A loop needs two samples of line; a shorter line would be written past its end.
    if (n > lineSize) n = lineSize < 2 ? 0 : lineSize;
    v.pluckLength = n;
    float u = 0.0f;
    uint32_t noise = v.noise;
    for (int32_t i = 0; i < n; ++i) {
        u = u + (noiseStep(noise) - u) * h;
        v.pluckLine[static_cast<size_t>(i)] = u * 1.4f;
    }
    v.noise = noise;
    v.pluckDamp = 0.75f * h + 0.2f;
    // Loop gain per pass: the string falls by 60 dB over freq * (3.5 (1 - damping) + 0.3) passes.
    const float passes = freq * (3.5f * (1.0f - patch.pluckDamping) + 0.3f);
    v.pluckFeedback = portablePowLog(logOneThousandth, 1.0f / passes);
}

// Sets the three formant filters for the vowel position reached at the voice's time.
void setFormants(SynthVoice& v, float rate) {
    const Patch& patch = v.patch;
    const float s = clampTo(patch.vowelStart, 0.0f, 4.0f);
    const float e = clampTo(patch.vowelEnd, 0.0f, 4.0f);
    const float morph = clampTo(v.time / std::max(patch.decay, 0.05f), 0.0f, 1.0f);
    const float position = s + (e - s) * morph;
    const int row = std::min(static_cast<int>(position), 3);
    const float t = position - static_cast<float>(row);
    float f[synthFormantCount];
    for (int k = 0; k < synthFormantCount; ++k) {
        const float a = vowelFormants[row][k];
        f[k] = a + (vowelFormants[row + 1][k] - a) * t;
    }
    svfCoefficients(v.formant[0], f[0], 1.0f / 6.0f, rate);
    svfCoefficients(v.formant[1], f[1], 0.1f, rate);
    svfCoefficients(v.formant[2], f[2], 1.0f / 14.0f, rate);
}

// Main filter for the chunk: envelope, velocity and tone move the cutoff on a 450:1 scale.
void setMainFilter(SynthVoice& v, float f, float tone, float rate) {
    const Patch& patch = v.patch;
    float fc;
    float q;
    if (patch.kind == kindNoise) {
        fc = f * (patch.variant == 1 ? 2.0f : 1.0f);
        q = 18.0f * patch.resonance + 1.0f;
    } else {
        const bool acid = patch.kind == kindAcid;
        const float x = clampTo(
            patch.filterEnvAmount * v.filterEnv * (0.5f + 0.5f * v.velocity) + (0.35f * tone + patch.cutoff),
            0.0f, 1.0f);
        const float p = portablePowLog(log450, x);
        fc = std::max(40.0f * p, acid ? 60.0f : 30.0f);
        q = patch.resonance * (acid ? 9.0f : 4.0f) + 0.6f;
    }
    svfCoefficients(v.svf, fc, 1.0f / std::max(q, 0.4f), rate);
}

// Runs the amplitude envelope and the gate over samples [from, n), writing env. Returns the end
// of the rendered range: n, or the sample at which a release fell below the silence level (then
// finished is set and that sample is not stored). Sustain and release without a gate change in
// the chunk take short loops; everything else takes the general one.
int runEnvelope(SynthVoice& v, float* env, int from, int n, bool& finished) {
    float level = v.envLevel;
    int32_t stage = v.stage;
    int32_t gate = v.gateSamples;
    const int32_t count = n - from;
    const bool gateHolds = gate == 0 || gate > count;  // the gate does not run out in this chunk
    int end = from;
    if (gateHolds && stage != stageAttack && stage != stageRelease) {
        const float sustain = v.patch.sustain;
        const float decayCoef = v.decayCoef;
        for (; end < n; ++end) {
            const float next = sustain + (level - sustain) * decayCoef;
            if (next == level) {  // settled: every later step gives the same value
                for (; end < n; ++end) env[end] = level;
                break;
            }
            level = next;
            env[end] = level;
        }
    } else if (stage == stageRelease) {
        const float releaseCoef = v.releaseCoef;
        for (; end < n; ++end) {
            level *= releaseCoef;
            if (level < silenceLevel) {
                finished = true;
                break;
            }
            env[end] = level;
        }
    } else {
        // Attack, or a gate that runs out in this chunk: it releases after sample expiry.
        const int expiry = gate >= 1 && gate <= count ? from + gate - 1 : n;
        const float sustain = v.patch.sustain;
        const float attackStep = v.attackStep;
        const float decayCoef = v.decayCoef;
        const float releaseCoef = v.releaseCoef;
        for (; end < n; ++end) {
            if (stage == stageAttack) {
                level += attackStep;
                if (level >= 1.0f) {
                    level = 1.0f;
                    stage = stageDecay;
                }
            } else if (stage == stageRelease) {
                level *= releaseCoef;
                if (level < silenceLevel) {
                    finished = true;
                    break;
                }
            } else {
                level = sustain + (level - sustain) * decayCoef;
            }
            env[end] = level;
            if (end == expiry) stage = stageRelease;  // from the next sample on
        }
    }
    // The gate counts down once per stored sample.
    if (gate >= 1) gate = gate > end - from ? gate - (end - from) : 0;
    v.envLevel = level;
    v.stage = stage;
    v.gateSamples = gate;
    return end;
}

bool usesMainFilter(int32_t kind) {
    return kind == kindAnalog || kind == kindAcid || kind == kindNoise || kind == kindSuperSaw;
}

}  // namespace

void initSynthVoice(SynthVoice& voice) {
    std::vector<float> line = std::move(voice.pluckLine);
    voice = SynthVoice();
    std::fill(line.begin(), line.end(), 0.0f);
    voice.pluckLine = std::move(line);
}

void sizePluckLine(SynthVoice& voice, int length) {
    voice.pluckLine.assign(static_cast<size_t>(std::max(length, 0)), 0.0f);
    voice.pluckLength = 0;
    voice.pluckIndex = 0;
}

void startNote(SynthVoice& voice, const Patch& patch, int note, int gateSamples, bool legato,
               float freq, float velocity, float sampleRate, float pan, float startDelay) {
    if (&patch != &voice.patch) voice.patch = patch;
    const Patch& p = voice.patch;
    const bool wasActive = voice.active;
    voice.note = note;
    voice.targetFreq = freq;
    voice.gateSamples = gateSamples;
    voice.velocity = velocity;
    voice.pan = pan;
    voice.startDelay = startDelay;

    // A legato note on a sounding voice with glide keeps its envelope and only slides the pitch.
    const bool sliding = legato && wasActive && p.glide > 0.0f;
    const bool envelopeRuns =
        voice.stage == stageAttack || voice.stage == stageDecay || voice.stage == stageHold;
    if (!(sliding && envelopeRuns)) {
        if (!sliding) voice.freq = freq;  // no glide, or a fresh note: jump to the pitch
        voice.time = 0.0f;
        voice.stage = stageAttack;
        voice.filterEnv = 1.0f;
        voice.fmEnv = 1.0f;
        voice.attackStep = 1.0f / std::max(sampleRate * p.attack, 1.0f);
        // envLevel is kept: a retriggered voice attacks from where it is.
        if (p.kind == kindPluck && !voice.pluckLine.empty()) excitePluck(voice, freq, sampleRate);
        if (p.kind == kindAdditive) {
            for (int k = 0; k < synthPartialCount; ++k) {
                voice.partialLevel[k] = 1.0f;
                const float seconds = 2.5f * p.decay / (1.0f + 0.4f * static_cast<float>(k) * p.modIndex);
                voice.partialCoef[k] = decayFactor(sampleRate, std::max(seconds, 0.05f));
            }
        }
        if (!wasActive) {  // a voice started from idle starts its filters from zero
            voice.svf.ic1 = voice.svf.ic2 = 0.0f;
            for (SvfState& f : voice.formant) f.ic1 = f.ic2 = 0.0f;
        }
    }
    voice.decayCoef = decayFactor(sampleRate, std::max(p.decay, 0.005f));
    voice.releaseCoef = decayFactor(sampleRate, std::max(p.release, 0.005f));
    voice.filterEnvCoef = decayFactor(sampleRate, std::max(p.filterDecay, 0.005f));
    voice.fmEnvCoef = decayFactor(sampleRate, std::max(p.modDecay, 0.01f));
    voice.active = true;
}

void releaseVoice(SynthVoice& voice) {
    if (voice.stage == stageAttack || voice.stage == stageDecay || voice.stage == stageHold) {
        voice.stage = stageRelease;
    }
    voice.gateSamples = 0;
}

void renderVoice(SynthVoice& voice, float* busL, float* busR, int n, float tone, float gain,
                 float sampleRate) {
    n = std::min(n, maxChunkFrames);
    if (n <= 0 || !voice.active) return;
    const Patch& patch = voice.patch;
    const float rate = sampleRate;

    // 1. start delay
    int c = 0;
    const float frames = static_cast<float>(n);
    if (voice.startDelay > 0.0f) {
        if (voice.startDelay >= frames) {  // silent for the whole chunk; time stands still
            voice.startDelay -= frames;
            return;
        }
        c = static_cast<int>(voice.startDelay);
        voice.startDelay -= static_cast<float>(c);
    }

    // 2-4. pitch for the chunk: glide, vibrato, the 808 drop
    if (patch.glide > 0.0f) {
        voice.freq += (voice.targetFreq - voice.freq) * std::min(frames / (patch.glide * rate + 1.0f), 1.0f);
    }
    voice.vibPhase = wrapPhase(voice.vibPhase + patch.vibratoRate * frames / rate);
    float f = voice.freq;
    if (patch.vibratoDepth > 0.0f) {
        f = voice.freq * portableExp2(patch.vibratoDepth * 0.5f * parabolicSine(voice.vibPhase) / -12.0f);
    }
    if (patch.kind == kind808) f = f * (1.0f + 1.5f * portableExp(-28.0f * voice.time));

    // 5-6. filters for the chunk (only the kinds that run them)
    if (usesMainFilter(patch.kind)) setMainFilter(voice, f, tone, rate);
    if (patch.kind == kindVox) setFormants(voice, rate);

    // 7. amplitude envelope and gate
    float env[maxChunkFrames];
    bool finished = false;
    const int end = runEnvelope(voice, env, c, n, finished);

    // 8. filter envelope, once per chunk
    voice.filterEnv *= portablePowInt(voice.filterEnvCoef, n - c);

    // 9-10. source, envelope, level and pan into the bus
    if (patch.kind >= kindAnalog && patch.kind <= kind808 && end > c) {
        float osc[maxChunkFrames];
        renderOscillator(voice, OscillatorChunk{c, end, f / rate, env}, osc);
        const float amp = gain * voice.velocity;
        const float panL = 0.5f - 0.5f * voice.pan;
        const float panR = 0.5f + 0.5f * voice.pan;
        for (int i = c; i < end; ++i) {
            const float s = osc[i] * env[i] * amp;
            busL[i] += s * panL;
            busR[i] += s * panR;
        }
    }

    // 11. time, and the end of a finished release
    voice.time += static_cast<float>(end - c) / rate;
    if (finished) {
        voice.active = false;
        voice.stage = stageIdle;
        voice.envLevel = 0.0f;
    }
}

}  // namespace mpc
