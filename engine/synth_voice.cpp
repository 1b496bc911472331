// Synth voice life cycle: construction state, Pluck line sizing, note start with the coefficients
// that need exponentials and powers, and forced release. The per-chunk render is engine/voice_render.cpp.
#include "engine/synth_voice.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/portable_math.h"
#include "engine/synth_kinds.h"

namespace mpc {
namespace {

constexpr double logOneThousandth = -6.907755278982137;  // ln 0.001: the Pluck's -60 dB

float clampTo(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// exp(-1 / (rate * seconds)): the per-sample multiplier of a decay with that time constant.
float decayFactor(float rate, float seconds) { return portableExp(-1.0f / (rate * seconds)); }

// Fills the Pluck loop with low-passed noise without its average and sets its length, damping and loop gain.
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
    float sum = 0.0f;
    uint32_t noise = v.noise;
    for (int32_t i = 0; i < n; ++i) {
        u = u + (noiseStep(noise) - u) * h;
        v.pluckLine[static_cast<size_t>(i)] = u * 1.4f;
        sum += u * 1.4f;
    }
    v.noise = noise;
    // The loop keeps its average for as long as the string rings: a burst of low-passed noise
    // averages anything but 0, which would sound as an offset that steps in with the note.
    const float mean = n > 0 ? sum / static_cast<float>(n) : 0.0f;
    for (int32_t i = 0; i < n; ++i) v.pluckLine[static_cast<size_t>(i)] -= mean;
    v.pluckDamp = 0.75f * h + 0.2f;
    // Loop gain per pass: the string falls by 60 dB over freq * (3.5 (1 - damping) + 0.3) passes.
    const float passes = freq * (3.5f * (1.0f - patch.pluckDamping) + 0.3f);
    v.pluckFeedback = portablePowLog(logOneThousandth, 1.0f / passes);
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

void startNote(SynthVoice& voice, const Patch& patch, int note, int gateSamples, bool legato, float freq,
               float velocity, float sampleRate, float pan, float startDelay) {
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
        const NoteStart start = synthKindTraits(p.kind).start;
        if (start == NoteStart::exciteLine && !voice.pluckLine.empty()) excitePluck(voice, freq, sampleRate);
        if (start == NoteStart::partialDecays) {
            for (int k = 0; k < synthPartialCount; ++k) {
                voice.partialLevel[k] = 1.0f;
                const float seconds = 2.5f * p.decay / (1.0f + 0.4f * static_cast<float>(k) * p.modIndex);
                voice.partialCoef[k] = decayFactor(sampleRate, std::max(seconds, 0.05f));
            }
        }
        if (!wasActive) {  // a voice started from idle starts its filters from zero
            voice.svf.ic1 = voice.svf.ic2 = 0.0f;
            for (SvfState& f : voice.formant) f.ic1 = f.ic2 = 0.0f;
            voice.toneLow = 0.0f;
            voice.heard[0] = voice.heard[1] = 0.0f;
            voice.ramp[0] = voice.ramp[1] = 0.0f;
            voice.rampLeft = 0;
            voice.joinPending = false;
            voice.sounded = false;
        } else if (voice.sounded) {
            voice.joinPending = true;  // the new note takes over a sounding voice
        }
    }
    voice.decayCoef = decayFactor(sampleRate, std::max(p.decay, 0.005f));
    voice.releaseCoef = decayFactor(sampleRate, std::max(p.release, 0.005f));
    voice.filterEnvCoef = decayFactor(sampleRate, std::max(p.filterDecay, 0.005f));
    voice.filterEnvChunk = portablePowInt(voice.filterEnvCoef, wholeChunkFrames);
    voice.fmEnvCoef = decayFactor(sampleRate, std::max(p.modDecay, 0.01f));
    voice.active = true;
}

void releaseVoice(SynthVoice& voice) {
    if (voice.stage == stageAttack || voice.stage == stageDecay || voice.stage == stageHold) {
        voice.stage = stageRelease;
    }
    voice.gateSamples = 0;
}

}  // namespace mpc
