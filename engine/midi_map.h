// How the notes the instrument plays read as MIDI: a channel per part, the General MIDI drum
// map of the drum voices and the velocity of a voice's start level. Shared by every MIDI writer.
#pragma once

#include <cstdint>

namespace mpc {

// Channel (0-based) of a part: lead 0, chords 1, bass 2, texture 3, drums 9 (General MIDI drums).
int32_t midiChannel(int32_t part);

// General MIDI note of a drum voice: kick 36, snare 38, clap 39, closed hat 42, open hat 46,
// perc by the kit's model (cowbell 56, tom 45, blip 76), rim 37; -1 for no drum voice.
int32_t midiDrumNote(int32_t drumVoice, int32_t percMode);

// Velocity 1..127 of a voice's start level (0..1).
int32_t midiVelocityOf(float amplitude);

}  // namespace mpc
