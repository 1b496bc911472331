// Song playback: render one host block in chunks of at most 32 frames, handling MIDI keys,
// scheduling every event due in each chunk and starting voices sample-accurately.
#pragma once

#include <cstdint>

#include "engine/midi_event.h"
#include "engine/sound_engine.h"
#include "engine/transport.h"

namespace mpc {

// One host block. outL and outR arrive zero-filled and receive the mix; values are the plain
// values of every parameter before the pixel grid (engineValueCount); events are the block's MIDI messages, each taking effect at the
// first 32-frame chunk start at or after its deltaFrames; tempo in beats per minute; hostBeats is
// the host position in quarter notes at the first frame (outside plausibleBeats it counts as no
// position). The output does not depend on how the host splits its frames into blocks, and notes
// sound on the host's grid: the mix runs outputLead frames ahead. cycle is the host's loop: while
// the song follows the host, the mix ahead of the output wraps with it at the loop's end, so no note
// from beyond it starts and the loop start's notes sound on their frames. Never allocates, locks
// or waits.
void render(SoundEngine& engine, float* outL, float* outR, int32_t frames, const float* values,
            bool hostPlaying, const MidiInEvent* events, int32_t eventCount, double tempo, double hostBeats,
            HostCycle cycle = {});

// Steps of render, exposed for tests.
void handleMidi(SoundEngine& engine, const MidiInEvent* events, int32_t eventCount);
void takeSnapshot(SoundEngine& engine, const Song* song, const float* values);
void schedule(SoundEngine& engine, const Song* song, int32_t frames, double chunkBeats, const float* values);
void playEvent(SoundEngine& engine, const Song& song, int32_t part, const NoteEvent& event, int32_t tick,
               int32_t transposition, int32_t offset);

// Whether the song plays in the next chunk, by run mode, "play", the host and the held keys.
bool chunkActive(const SoundEngine& engine, const float* values);

// Forced release of every synth voice (the drums ring on).
void releaseAllVoices(SoundEngine& engine);

}  // namespace mpc
