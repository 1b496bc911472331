// The genres as the tool presents them: each genre's tempo range and the tempo the tool plays it
// at when no --tempo is given (the middle of the style's usual range), with a few words on its
// character. One table (genre_tempos.cpp) serves the help text, the default tempo and the
// documentation.
#pragma once

#include <cstdint>
#include <string>

namespace mpc {

struct GenreTempo {
    int32_t genre;  // 1 .. 11
    double lowest;  // beats per minute
    double highest;
    double typical;         // the default of render and midi
    const char* character;  // a few words, for the help text
};

// The row of genre 1 .. 11 (a genre out of range gets the row of genre 1).
const GenreTempo& genreTempo(int32_t genre);

// One line per genre: number, name, tempo range and default, character.
std::string genreTable();

}  // namespace mpc
