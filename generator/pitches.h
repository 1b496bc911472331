// Turning note events into MIDI pitches at the moment they sound, and the order of a track's
// events. resolvePitches runs on the audio thread: it allocates nothing and writes into the
// caller's fixed array.
#pragma once

#include <cstdint>

#include "generator/song.h"

namespace mpc {

constexpr int maxEventPitches = 5;  // a whole-chord event sounds at most five voicing notes
constexpr int lowestPitch = 24;     // resolved pitches are folded into 24..108
constexpr int highestPitch = 108;

// The chord sounding at an absolute tick: the last chord (searching down from chordCount - 1)
// whose start is at or before the tick's position in the progression; chord 0 when none is.
const Chord& currentChord(const Song& song, int64_t tick);

// Raises a pitch of 23 or below, or lowers one above 108, by whole octaves into 24..108.
int foldPitch(int pitch);

// The pitches of `event` of track `trackIndex` sounding at absolute tick `tick`, transposed by
// `transpose` semitones and by `partOctave` octaves (the user's octave shift of the part).
// Writes at most maxEventPitches notes into `pitches` and returns their number: 0 for drum hits,
// unknown kinds, an out-of-range track or a chord without voicing.
int resolvePitches(const Song& song, int trackIndex, const NoteEvent& event, int64_t tick, int transpose,
                   int partOctave, int pitches[maxEventPitches]);

// Sorts the track's events by ascending start. The sort is stable, so events with equal starts
// keep the order in which they were generated on every target and standard library.
void sortEvents(Track& track);

}  // namespace mpc
