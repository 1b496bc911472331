// Send effects (echo, reverb) and master effects (chorus, drive, crush, lofi, wobble, pump).
// Everything costly is decided once per chunk by setupEffects; the effects then run over the chunk.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/control_glide.h"

namespace mpc {

struct SoundEngine;

constexpr int32_t reverbCombCount = 4;       // parallel comb filters per channel
constexpr int32_t reverbAllpassCount = 2;    // all-pass filters in series after the combs
constexpr float effectOnThreshold = 0.001f;  // a master effect runs only while its amount exceeds this

// The wobble sweeps the read position of the output lines around the host's grid: at full amount
// by up to these many seconds behind (slow LFO) and further behind or ahead (fast LFO).
constexpr float wobbleSlowSeconds = 0.0035f;
constexpr float wobbleFastSeconds = 0.0006f;

// LFO rates in Hz: the chorus's, the wobble's slow and fast ones.
constexpr float chorusHz = 0.35f;
constexpr float wobbleSlowHz = 0.55f;
constexpr float wobbleFastHz = 4.7f;

// The phase, 0..1, that an LFO advancing by `increment` per sample from phase 0 at the song's
// start has at `samples` into the song (negative before it); NaN and the infinities give 0.
// Double precision throughout, so every position gets the same phase on every target.
inline float lfoPhaseAt(double samples, float increment) {
    const double cycles = samples * static_cast<double>(increment);
    const double phase = cycles - std::floor(cycles);
    const float p = static_cast<float>(phase);
    return p >= 0.0f && p < 1.0f ? p : 0.0f;
}

// Frames the mix runs ahead of the host's output: whole chunks, enough for the wobble's furthest
// read ahead of the grid plus the interpolation's second sample. The output lines delay the mix by
// exactly this much, so notes sound on the host's grid with the wobble on and off.
int32_t outputLeadFrames(float sampleRate);

// One feedback comb with a one-pole damping filter in its loop.
struct ReverbComb {
    std::vector<float> line;
    int32_t index = 0;     // read and write slot, wraps at the line length
    float damping = 0.0f;  // low-pass state in the feedback path
};

// One Schroeder all-pass with gain 0.5.
struct ReverbAllpass {
    std::vector<float> line;
    int32_t index = 0;  // read and write slot, wraps at the line length
};

// Per channel (0 left, 1 right): four combs, then two all-passes in series.
struct ReverbChannel {
    ReverbComb combs[reverbCombCount];
    ReverbAllpass allpasses[reverbAllpassCount];
};

struct ReverbTank {
    ReverbChannel channels[2];
};

// Sizes every reverb line for engine.sampleRate, zero-fills it and clears every index and
// damping state. Refilling at an unchanged rate keeps the capacity, so it never allocates then.
void sizeReverb(SoundEngine& engine);

// Everything the effects compute once per chunk, before its frames.
struct EffectSetup {
    // echo
    double echoTarget = 0.0;    // target delay in samples (the smoothed delay glides to it)
    float echoFeedback = 0.0f;  // repeat gain, at most 0.9
    float delayMix = 0.0f;      // "delaymix", for the mixer
    bool echoReady = false;     // the delay lines are sized

    // reverb
    float reverbFeedback = 0.0f;  // comb feedback g = 0.24 size + 0.74
    float reverbDamping = 0.0f;   // comb damping d
    float reverbMix = 0.0f;       // "reverbmix", for the mixer
    bool reverbReady = false;     // every reverb line is sized

    // pump: gain of the melodic parts for the whole chunk
    float pump = 1.0f;

    // chorus
    float chorusAmount = 0.0f;
    float chorusAmountFrom = 0.0f;  // before the first frame; the amount glides to chorusAmount
    float chorusIncrement = 0.0f;   // LFO phase per sample (0.35 Hz)
    bool chorusOn = false;          // amount above the threshold
    bool chorusReady = false;       // the chorus lines are sized (otherwise the tick passes through)

    // drive
    float driveAmount = 0.0f;
    float driveGain = 1.0f;  // k = 1 + 3 drive
    float driveNorm = 1.0f;  // sqrt(k), the level compensation
    // Before the first frame: gain, compensation and wet share glide from these to the chunk's
    // (the wet share blends the driven signal into the dry one: 1 while the drive is on).
    float driveGainFrom = 1.0f;
    float driveNormFrom = 1.0f;
    float driveWetFrom = 1.0f;
    float driveWet = 1.0f;
    bool driveOn = false;

    // crush
    float crushAmount = 0.0f;
    float crushSteps = 32768.0f;  // quantisation steps per unit, 2^(15 - 11 crush)
    int32_t crushHoldLength = 0;  // further samples each value is held
    bool crushOn = false;

    // lofi
    float lofiAmount = 0.0f;
    float lofiCoefficient = 0.0f;      // one-pole pole a = exp(-2 pi fc / rate)
    float lofiCoefficientFrom = 0.0f;  // before the first frame; the pole glides to lofiCoefficient
    bool lofiOn = false;

    // wobble
    float wobbleAmount = 0.0f;
    float wobbleSlowIncrement = 0.0f;  // slow LFO phase per sample (0.55 Hz)
    float wobbleFastIncrement = 0.0f;  // fast LFO phase per sample (4.7 Hz)
    bool wobbleOn = false;             // amount above the threshold
    bool wobbleReady = false;          // the wobble lines are sized (otherwise the tick passes through)
};

// The coefficients of setupEffects that cost exponentials, powers or roots, kept with the exact
// input bits they came from: a chunk whose inputs are unchanged takes them as they are, so the
// values are the same floats a fresh evaluation gives.
struct EffectCoefficients {
    bool valid = false;
    float drive = 0.0f;  // "drive" -> driveNorm
    float crush = 0.0f;  // "crush" -> crushSteps
    float lofi = 0.0f;   // "lofi" and the rate -> lofiCoefficient
    float rate = 0.0f;   // the rate -> the LFO increments and lofiCoefficient
    float driveNorm = 1.0f;
    float crushSteps = 32768.0f;
    float lofiCoefficient = 0.0f;
    float chorusIncrement = 0.0f;
    float wobbleSlowIncrement = 0.0f;
    float wobbleFastIncrement = 0.0f;
};

// Per-chunk set-up from the plain parameter values (indices as in engine/engine_constants.h).
// chunkBeats is the chunk's start in beats; playing says whether the song plays in this chunk.
// Sets the smoothed echo delay on its first use. Exponentials and powers happen only here.
EffectSetup setupEffects(SoundEngine& engine, const float* values, double chunkBeats, bool playing);

// The glides of the chorus amount, the drive and the drive's wet share over the chunk, set into
// a setup made from the glided values (setupEffects leaves every amount where it is): the
// chorus and the drive run while either end of their glide is on.
void glideEffects(GlideSpan chorus, GlideSpan drive, GlideSpan driveWet, EffectSetup& setup);

// The effects run chunk-wise: each takes the n samples of a chunk (the mixer's are at most 32;
// longer runs are fine), keeps its state in locals for the loop and stores it back once. Before the lines are sized (no setSampleRate
// yet) the echo and reverb return silence and the chorus and wobble pass the signal through.

// Ping-pong echo: writes the mono sends and the damped feedback, returns the two unfiltered taps.
void echoChunk(SoundEngine& engine, const EffectSetup& setup, const float* send, float* eL, float* eR, int n);

// Comb and all-pass reverb over the chunk's inputs per channel.
void reverbChunk(SoundEngine& engine, const EffectSetup& setup, const float* inL, const float* inR, float* rL,
                 float* rR, int n);

// Master effects on the summed stereo chunk, in place. The signal order is chorus, drive, crush,
// lofi; the mixer calls each only while its setup flag (chorusOn, driveOn, ...) is set. The wobble
// acts on the output lines (below); the limiter on what they hand out.
// Each effect keeps its own state only, so running one over the whole chunk before the next
// gives the same samples as running all five sample by sample.
void chorusChunk(SoundEngine& engine, const EffectSetup& setup, float* l, float* r, int n);
void driveChunk(const EffectSetup& setup, float* l, float* r, int n);
void crushChunk(SoundEngine& engine, const EffectSetup& setup, float* l, float* r, int n);
void lofiChunk(SoundEngine& engine, const EffectSetup& setup, float* l, float* r, int n);

// The output lines (the wobble's lines): the mixer's finished chunks are written at wobbleWrite,
// outputLead frames ahead of the host's output, and read back at outputRead on the host's grid:
// unmodulated (an exact delay of outputLead frames) or, while the wobble amount exceeds the
// threshold, at the grid position swept by its two LFOs (which then advance). The limiter reads
// each chunk as it is written and the read takes its gain at the same position (1 below the
// ceiling, where the lines pass unchanged), then the output's safety stage. Before the lines are
// sized the chunk passes straight through: written into outputChunk, read from there within range.
void writeOutputLines(SoundEngine& engine, const float* l, const float* r, int n);
void readOutputLines(SoundEngine& engine, float wobbleAmount, float* l, float* r, int n);
// The same with the wobble amount gliding over the n frames (modulated while either end is on).
void readOutputLines(SoundEngine& engine, GlideSpan wobbleAmount, float* l, float* r, int n);

// The chorus lines take the signal while the chorus is off, so it starts on what it was fed.
void feedChorusLines(SoundEngine& engine, const float* l, const float* r, int n);

// The wobble in lock step: writes n frames, then reads n frames modulated by setup's amount (the
// output lead keeps the reads behind the writes).
void wobbleChunk(SoundEngine& engine, const EffectSetup& setup, float* l, float* r, int n);

// One sample of each effect: the chunk functions at n = 1.
inline void echoTick(SoundEngine& engine, const EffectSetup& setup, float send, float& eL, float& eR) {
    echoChunk(engine, setup, &send, &eL, &eR, 1);
}
inline void reverbTick(SoundEngine& engine, const EffectSetup& setup, float inL, float inR, float& rL,
                       float& rR) {
    reverbChunk(engine, setup, &inL, &inR, &rL, &rR, 1);
}
inline void chorusTick(SoundEngine& engine, const EffectSetup& setup, float& l, float& r) {
    chorusChunk(engine, setup, &l, &r, 1);
}
inline void driveTick(const EffectSetup& setup, float& l, float& r) { driveChunk(setup, &l, &r, 1); }
inline void crushTick(SoundEngine& engine, const EffectSetup& setup, float& l, float& r) {
    crushChunk(engine, setup, &l, &r, 1);
}
inline void lofiTick(SoundEngine& engine, const EffectSetup& setup, float& l, float& r) {
    lofiChunk(engine, setup, &l, &r, 1);
}
inline void wobbleTick(SoundEngine& engine, const EffectSetup& setup, float& l, float& r) {
    wobbleChunk(engine, setup, &l, &r, 1);
}

}  // namespace mpc
