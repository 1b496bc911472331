// The song's harmony: key and mode, a progression of up to eight chords with voice-led
// voicings, and the two display texts (chord names and key name).
#pragma once

#include <cstdint>
#include <string>

#include "generator/genre_profiles.h"
#include "generator/song.h"
#include "generator/stream.h"

namespace mpc {

// Semitone offsets of the seven degrees of each mode above the key, indexed by Song::mode.
extern const int32_t modeOffsets[modeCount][modeDegreeCount];

// "Major" .. "Harm Minor", for mode clamped to 0..6.
const char* modeName(int32_t mode);

// "C" .. "B" for a pitch class; any integer is reduced to 0..11 first.
const char* noteName(int32_t pitch);

// True when the triad on `degree` of the mode is major or minor: a perfect fifth above the root
// and a third of 3 or 4 semitones (both modulo 12).
bool triadIsSound(const int32_t offsets[modeDegreeCount], int degree);

// `degree` when its triad is sound, else the first sound one of degree + 5, + 2, + 3 (mod 7),
// else `degree` unchanged.
int repairDegree(const int32_t offsets[modeDegreeCount], int degree);

// Fills the song's key, mode, modeIntervals, chords, chordCount, progressionTicks, chordsText
// and keyText, drawing from the harmony stream. With keyLocked the key and mode are taken as
// given and not drawn.
void generateChords(Song& song, Stream& stream, const GenreProfile& profile, bool keyLocked,
                    int32_t lockedKey, int32_t lockedMode);

// Name of one chord: root note, "m" for a minor third, then "7"/"maj7" or "9"/"maj9".
std::string chordName(const Chord& chord);

// The names of the song's first chordCount chords (at most eight), joined by two spaces.
std::string chordsText(const Song& song);

// Key name, one space, mode name ("Bb Dorian").
std::string keyText(int32_t key, int32_t mode);

}  // namespace mpc
