// Fixed sizes of the sound engine and the indices of the plain parameter values it reads.
// Everything the audio path sizes statically is named here, once.
#pragma once

#include <cstdint>

#include "engine/parameters.h"
#include "generator/song.h"

namespace mpc {

// Part and track counts (trackCount, melodicTrackCount, drumsTrack), the drum voice count
// (drumVoiceCount) and ticksPerBeat come from the song model in generator/song.h.

constexpr int32_t chunkFrames = 32;  // render works through a host block in chunks of at most 32 frames
constexpr uint32_t noiseSeed = 0x9e3779b9u;  // start state of the engine's noise generators
constexpr int32_t voicesPerPart = 6;         // synth voice slots reserved per melodic part
constexpr int32_t synthVoiceCount = 24;      // six consecutive slots per melodic part, in part order
constexpr int32_t noteRingSize = 256;        // played-notes ring; entry k lives at k mod 256
constexpr int32_t scopeSize = 256;           // output scope ring; value k lives at k mod 256
constexpr int32_t scopeStride = 8;           // one scope value per 8 frames of a chunk
constexpr int32_t midiKeyCount = 128;        // MIDI note numbers 0..127
constexpr int32_t engineValueCount = plainValueCount;  // render reads every value before the pixel grid

// Voices a part may use, from its first slot on (lead 2, chords 6, bass 2, texture 3).
constexpr int32_t partVoiceCount[melodicTrackCount] = {2, 6, 2, 3};

// Pan of a single-note event by part (chords and bass centred).
constexpr float partSinglePan[melodicTrackCount] = {0.1f, 0.0f, 0.0f, -0.15f};

}  // namespace mpc
