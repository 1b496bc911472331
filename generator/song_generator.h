// The song generator driver: one SongRequest in, one complete Song out, in a fixed draw order.
#pragma once

#include <cstdint>

#include "generator/genre_profiles.h"
#include "generator/request.h"
#include "generator/song.h"

namespace mpc {

// Fills song from request (song is reset first). With keyLocked the song keeps lockedKey and
// lockedMode. The same arguments always give the same song, bit for bit.
void generateSong(const SongRequest& request, Song& song, bool keyLocked, int32_t lockedKey,
                  int32_t lockedMode);

// The same with an explicit profile in place of genreProfile(request.genre); song.genre is still
// request.genre. Lets a caller steer composition with a profile of its own.
void generateSongWithProfile(const SongRequest& request, const GenreProfile& profile, Song& song,
                             bool keyLocked, int32_t lockedKey, int32_t lockedMode);

}  // namespace mpc
