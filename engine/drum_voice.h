// The seven synthesized drum voices (kick, snare, clap, closed hat, open hat, perc, rim): one voice
// per drum, retriggered in place, all drawing noise from the engine's one drum noise state.
#pragma once

#include <cstdint>

#include "engine/dsp.h"
#include "generator/song.h"

namespace mpc {

struct SoundEngine;

// Drum numbers (drumKick .. drumRim, drumVoiceCount) are those of generator/song.h; the same
// number indexes SoundEngine::drums.

// A fall e^(-k t) from a start value at the hit, by one multiplication per sample in double
// precision: over any hit's life the product stays far within a float ulp of the formula.
struct DrumSweep {
    double value = 0.0;   // e^(-k t) at the next sample
    double factor = 1.0;  // e^(-k / rate)
};

// A sweep at `from` falling by e^(-perSecond / rate) per sample.
DrumSweep startSweep(double from, float perSecond, float rate);

// The sweep's current value as a float, then one sample on.
inline float sweepNext(DrumSweep& s) {
    const float v = static_cast<float>(s.value);
    s.value *= s.factor;
    return v;
}

// A hit, or the closed hat's choke of the open hat, waiting for its frame in the drum's next
// render: everything the hit sets, computed when it was played.
struct DrumHit {
    int32_t offset = 0;  // frames from the first frame of the drum's next render
    bool choke = false;  // a choke: the level drops, nothing restarts
    float velocity = 0.0f;
    float decayCoef = 0.999f;
    DrumSweep sweep;
    SvfState filter;        // coefficients to take (its state is not used)
    bool filtered = false;  // the hit sets the filter's coefficients
};

// Hits and chokes one drum can hold for a render (more than four in 32 frames is beyond any part).
constexpr int32_t drumHitsWaiting = 4;

struct DrumVoice {
    float envLevel = 0.0f;          // amplitude envelope
    float decayCoef = 0.999f;       // per-sample envelope multiplier
    float phase[2] = {0.0f, 0.0f};  // oscillator phases 0..1
    float time = 0.0f;              // seconds since the hit
    float velocity = 0.0f;          // 0..1
    SvfState svf;                   // voice filter, coefficients set per hit
    DrumSweep sweep;                // the kick's and the tom's pitch drop, the snare's tone, the clap's burst
    int32_t burst = 0;              // the clap's burst in play, 0..2
    bool active = false;
    // A hit on a ringing drum, or a choke, would step from the old sound to the new one: what the
    // drum gave last to each side of the bus, and the 2 ms ramp that carries the difference away.
    float heard[2] = {};
    float ramp[2] = {};
    float rampStep[2] = {};
    int32_t rampLeft = 0;
    bool joinPending = false;
    bool sounded = false;  // rendered since its hit
    // Hits and chokes due later in the next render, in frame order; the drum plays on as it is
    // until each one's frame.
    DrumHit waiting[drumHitsWaiting];
    int32_t waitingCount = 0;
    uint32_t run = 0;      // the engine's run in which it last left its construction state
    uint64_t hitSlot = 0;  // output slot of its latest hit (playback sets it)
};

// Construction state: inactive, decay factor 0.999, filter a1 = 1, k = 1, state zero.
void initDrumVoice(DrumVoice& drum);

// Starts drum number drum (0..6; anything else is ignored) at the given velocity 0..1 with the
// engine's drum rate, offset frames into the next renderDrums call: until then the drum plays on
// as it is (a hit at frame 0 with nothing waiting before it takes effect at once). A closed hat
// chokes the open hat at the same frame. All exponentials and tangents of a hit are computed here.
// A drum holds drumHitsWaiting hits at once; beyond that the latest one waiting gives way.
void triggerDrum(SoundEngine& engine, int drum, const DrumKit& kit, float velocity, int32_t offset = 0);

// The clap's amplitude for n samples: three 10 ms bursts, each falling from 1 by e^(-0.35) per
// millisecond, then the voice's own level. time and level are the chunk's clock and envelope;
// d's sweep and burst carry the bursts from chunk to chunk (triggerDrum starts them).
void clapEnvelope(DrumVoice& d, const float* time, const float* level, int n, float rate, float* u);

// Adds n samples of every active drum into the drum bus, shaped by engine.drumKit and scaled by
// drumGain, starting each waiting hit at its frame (hits due after the n frames keep waiting,
// their offsets counted down by n). Drums whose level falls below 0.0001 stop at the end of the call.
void renderDrums(SoundEngine& engine, float* busL, float* busR, int n, float drumGain);

}  // namespace mpc
