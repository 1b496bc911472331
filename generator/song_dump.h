// Canonical text forms of a Song: a complete dump (every field, chord, patch, kit value and
// event, floats by exact value, so two dumps are equal exactly when the songs are) and a short
// summary for people.
#pragma once

#include <string>

#include "generator/request.h"
#include "generator/song.h"

namespace mpc {

// Every field of the song in declaration order, one "path value" per line. Floats print as
// hexadecimal floats ("%a"); NaNs print their bit pattern.
std::string dumpSong(const Song& song);

// Name, genre, key, chords, then per track its style, sound kind and number of events.
std::string summarizeSong(const Song& song);

// The request's words on one line: seed, harmony, mix, sounds, patterns, genre, anyLocked.
std::string describeRequest(const SongRequest& request);

}  // namespace mpc
