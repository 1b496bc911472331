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

struct DrumVoice {
    float envLevel = 0.0f;      // amplitude envelope
    float decayCoef = 0.999f;   // per-sample envelope multiplier
    float phase[2] = {0.0f, 0.0f};  // oscillator phases 0..1
    float time = 0.0f;          // seconds since the hit
    float velocity = 0.0f;      // 0..1
    SvfState svf;               // voice filter, coefficients set per hit
    bool active = false;
    // A hit on a ringing drum, or a choke, would step from the old sound to the new one: what the
    // drum gave last to each side of the bus, and the 2 ms ramp that carries the difference away.
    float heard[2] = {};
    float ramp[2] = {};
    float rampStep[2] = {};
    int32_t rampLeft = 0;
    bool joinPending = false;
    bool sounded = false;  // rendered since its hit
};

// Construction state: inactive, decay factor 0.999, filter a1 = 1, k = 1, state zero.
void initDrumVoice(DrumVoice& drum);

// Starts drum number drum (0..6; anything else is ignored) at the given velocity 0..1 with the
// engine's drum rate. A closed hat chokes the open hat. All exponentials and tangents of a hit
// are computed here.
void triggerDrum(SoundEngine& engine, int drum, const DrumKit& kit, float velocity);

// Adds n samples of every active drum into the drum bus, shaped by engine.drumKit and scaled by
// drumGain. Drums whose level falls below 0.0001 stop at the end of the call.
void renderDrums(SoundEngine& engine, float* busL, float* busR, int n, float drumGain);

}  // namespace mpc
