// Which build of the four-lane kernels runs. On armhf the translation units whose hot loops run
// on Lanes are built twice: as the rest of the engine (the VFPv3-D16 baseline, every lane one
// scalar operation) and for NEON (cmake/neon_lanes.cmake). Both give the same bits; the NEON
// build runs where the processor has NEON, chosen once when the library loads.
#pragma once

#include "engine/control_glide.h"
#include "engine/drum_voice.h"
#include "engine/effects.h"
#include "engine/synth_voice.h"

#if defined(VELDMOOR_NEON_LANES) && !defined(VELDMOOR_NEON_COPY)
#define VELDMOOR_LANES_DISPATCH 1
#endif

namespace mpc {

#if defined(VELDMOOR_LANES_DISPATCH)
// Whether the NEON build may run: the processor has NEON (AT_HWCAP) and the environment variable
// VELDMOOR_LANES is not "scalar". Set before any audio call, when the library loads.
extern const bool neonLanes;

// Whether the NEON build runs for this call: NEON flushes subnormals whatever the mode, so it
// gives the baseline's bits only where the baseline flushes too (FPSCR.FZ, which every audio call
// sets). A call without flush-to-zero (a test, an offline render) takes the baseline build.
[[gnu::always_inline]] inline bool useNeonLanes() {
    if (!neonLanes) return false;
    unsigned fpscr;
    __asm__ __volatile__("vmrs %0, fpscr" : "=r"(fpscr));
    return (fpscr & (1u << 24)) != 0;
}
#endif

}  // namespace mpc

#if defined(VELDMOOR_NEON_LANES)
// The NEON build's entry points, the only names of that build the rest of the library sees
// (cmake/neon_lanes.cmake renames every other symbol it defines, so that no inline function or
// template of the NEON build can stand in for the baseline's copy, nor the other way round).
extern "C" {
void veldmoor_neon_renderVoices(const mpc::VoiceJob* jobs, int count, int n, float sampleRate);
void veldmoor_neon_chorusChunk(mpc::SoundEngine& engine, const mpc::EffectSetup& setup, float* l, float* r,
                               int n);
void veldmoor_neon_reverbChunk(mpc::SoundEngine& engine, const mpc::EffectSetup& setup, const float* inL,
                               const float* inR, float* rL, float* rR, int n);
void veldmoor_neon_driveChunk(const mpc::EffectSetup& setup, float* l, float* r, int n);
void veldmoor_neon_renderDrums(mpc::SoundEngine& engine, float* busL, float* busR, int n, float drumGain);
void veldmoor_neon_mixChunk(mpc::SoundEngine& engine, const mpc::Song* song, float* outL, float* outR,
                            int32_t n, const float* values, double chunkBeats);
void veldmoor_neon_readOutputLines(mpc::SoundEngine& engine, mpc::GlideSpan wobbleAmount, float* l, float* r,
                                   int n);
}
#endif
