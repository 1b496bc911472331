// Sound generators: the synth Patch of one melodic track from its role and synthesis kind, and
// the song's DrumKit from its genre. Both depend only on their arguments and the stream.
#pragma once

#include <cstdint>

#include "generator/genre_profiles.h"
#include "generator/song.h"
#include "generator/stream.h"

namespace mpc {

// A complete Patch (all fields written) of synthesis kind `kind` for the melodic track `role`
// (0 lead, 1 chords, 2 bass, 3 texture), drawing from the track's sound stream. Only the
// profile's brightness is read.
Patch generatePatch(int role, int32_t kind, Stream& stream, const GenreProfile& profile);

// A complete DrumKit for genre index 1..11, drawing from the drum track's sound stream.
DrumKit generateKit(int32_t genre, Stream& stream);

}  // namespace mpc
