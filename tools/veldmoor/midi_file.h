// Standard MIDI File (type 1) of a song's notes: a tempo track with tempo, 4/4, key signature
// and the song's name, then one track per active part. Written by hand: the format is a few
// dozen bytes of framing around note events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/midi_map.h"
#include "engine/song_notes.h"
#include "generator/song.h"

namespace mpc {

constexpr int32_t midiTicksPerBeat = 960;  // file resolution, per quarter note

// Track names of the five parts, in part order.
inline constexpr const auto& midiPartNames = partDisplayWords;

// Channels and drum notes: engine/midi_map.h.

// Velocity 1..127 of the voice's start amplitude.
int32_t midiVelocity(const SongNote& note);

// The MIDI key signature of a key and mode: sharps (positive) or flats (negative) of the
// mode's scale, and 1 for the minor-third modes.
void midiKeySignature(int32_t key, int32_t mode, int32_t& sharps, int32_t& minor);

// What goes into the file besides the notes.
struct MidiSongInfo {
    std::string name;                  // sequence name of the tempo track
    std::string text;                  // a text event of the tempo track (empty: none)
    double tempo = 120.0;              // beats per minute
    double lengthBeats = 0;            // end of every track; notes are cut there
    bool partActive[trackCount] = {};  // parts that get a track
};

// The whole file. notes are songNotes() output (their order does not matter here).
std::vector<std::uint8_t> buildMidiFile(const Song& song, const std::vector<SongNote>& notes,
                                        const MidiSongInfo& info);

}  // namespace mpc
