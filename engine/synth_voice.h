// One synthesizer voice of a melodic part: ten sound kinds with amplitude, filter and modulation
// envelopes, glide and vibrato. Coefficients per note start or per chunk; render never allocates.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/dsp.h"
#include "generator/song.h"

namespace mpc {

// Envelope stages.
constexpr int32_t stageIdle = 0;
constexpr int32_t stageAttack = 1;
constexpr int32_t stageDecay = 2;  // decay toward the sustain level, then sustain
constexpr int32_t stageHold = 3;   // never set; behaves like sustain
constexpr int32_t stageRelease = 4;

// Sound kinds are the kind* constants of generator/song.h, what each is to the voice its row in
// engine/synth_kinds.h; a kind outside the table renders silence.

constexpr int synthPhaseCount = 6;    // oscillator phases; FM: 0 carrier, 5 modulator
constexpr int synthPartialCount = 6;  // Additive partials
constexpr int synthFormantCount = 3;  // Vox formant filters
constexpr int wholeChunkFrames = 32;  // a voice renders at most one chunk of 32 frames at a time

struct SynthVoice {
    bool active = false;
    int32_t note = -1;          // MIDI note, -1 when never used
    int32_t age = 0;            // engine noteCounter at note start (voice stealing)
    float freq = 220.0f;        // current frequency, Hz
    float targetFreq = 220.0f;  // frequency the glide moves toward, Hz
    float velocity = 1.0f;      // amplitude 0..1
    float pan = 0.0f;           // -1 left .. +1 right
    float phase[synthPhaseCount] = {0.0f, 0.13f, 0.37f, 0.61f, 0.83f, 0.0f};
    float fmFeedbackState = 0.0f;  // previous FM output
    float vibPhase = 0.0f;         // vibrato phase 0..1
    // envelopes
    float envLevel = 0.0f;
    float filterEnv = 0.0f;
    float fmEnv = 0.0f;
    float time = 0.0f;  // seconds sounded since note start
    int32_t stage = stageIdle;
    int32_t gateSamples = 0;  // samples until release, counts down while sounding
    float attackStep = 0.0f;  // level added per sample in attack
    // per-sample multipliers
    float decayCoef = 0.0f;
    float releaseCoef = 0.0f;
    float filterEnvCoef = 0.0f;
    float filterEnvChunk = 0.0f;  // filterEnvCoef to the 32nd power: a whole chunk's fall
    float fmEnvCoef = 0.0f;
    // Additive partial envelopes and their per-sample multipliers
    float partialLevel[synthPartialCount] = {};
    float partialCoef[synthPartialCount] = {};
    // main filter and the Vox formants
    SvfState svf;
    float cutoffPosition = -1.0f;  // the main filter's last position x on its 450:1 scale (-1: none)
    float cutoffScale = 0.0f;      // and 450^x for it
    SvfState formant[synthFormantCount];
    float toneLow = 0.0f;  // the tone tilt's low band (kinds without a tone on the main filter)
    // Pluck loop: the line is sized by sizePluckLine outside the audio path
    std::vector<float> pluckLine;
    int32_t pluckLength = 0;       // samples of the line in use
    int32_t pluckIndex = 0;        // read/write position
    float pluckLast = 0.0f;        // latest filtered loop value
    float pluckFeedback = 0.0f;    // loop gain per pass
    float pluckDamp = 0.0f;        // damping mix
    Patch patch;                   // the track patch as modified by the scheduler
    float startDelay = 0.0f;       // samples to wait before sounding
    uint32_t noise = 0x9e3779b9u;  // noise generator state
    // The join of a note that takes over a sounding voice: what the voice last gave to each side
    // of the bus, and the ramp that carries the difference between the old sound and the new one
    // away over a couple of milliseconds instead of stepping (see engine/voice_render.cpp).
    float heard[2] = {};
    float ramp[2] = {};
    float rampStep[2] = {};
    int32_t rampLeft = 0;      // samples of the ramp still to run
    bool joinPending = false;  // a note took the voice over; its first rendered sample joins
    bool sounded = false;      // gave samples since it last started from idle
    uint32_t run = 0;          // the engine's run in which it last left its construction state
    uint64_t startSlot = 0;    // output slot at which its latest note sounds (playback sets it)
};

// Puts a voice into its construction state (inactive, note -1, 220 Hz, default patch); the Pluck
// line keeps its size and is zero-filled.
void initSynthVoice(SynthVoice& voice);

// Sizes the Pluck line to length samples, zero-filled. Allocates: call from setSampleRate only.
void sizePluckLine(SynthVoice& voice, int length);

// Starts a note, or re-pitches a sounding one when legato is set. patch is the scheduler's copy
// of the track patch (also the voice's own patch afterwards). Computes every coefficient that
// needs an exponential or a power.
void startNote(SynthVoice& voice, const Patch& patch, int note, int gateSamples, bool legato, float freq,
               float velocity, float sampleRate, float pan, float startDelay);

// Forced release: attack, decay or sustain becomes release; the gate is cleared.
void releaseVoice(SynthVoice& voice);

// Adds n (at most 32) samples of an active voice into the stereo bus. tone is the part's tone
// control (-1..1), gain the level of the voice's patch copy.
void renderVoice(SynthVoice& voice, float* busL, float* busR, int n, float tone, float gain,
                 float sampleRate);

// One entry of a chunk's voice list: the voice, its part's bus, the part's tone and the gain.
struct VoiceJob {
    SynthVoice* voice;
    float* busL;
    float* busR;
    float tone;
    float gain;
};

// Renders every active voice of the list into its bus, with the same bits as renderVoice called
// for each in list order; voices of one kind share vector lanes. The voices are distinct; they are
// taken synthVoiceLimit at a time.
constexpr int synthVoiceLimit = 24;
void renderVoices(const VoiceJob* jobs, int count, int n, float sampleRate);

}  // namespace mpc
