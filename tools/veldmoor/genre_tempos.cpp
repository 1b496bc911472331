// The genre table of the tool: usual tempo ranges of each style and the default in them.
#include "tools/veldmoor/genre_tempos.h"

#include <algorithm>
#include <cstdio>

#include "generator/genre_profiles.h"

namespace mpc {

namespace {

// Holds one row per genre, which genreTempo looks up and genreTable prints as text. The lookup
// goes by position and does not read the genre stored in the row, so the row for genre n must
// stand at index n - 1.
constexpr GenreTempo genreTempos[genreCount] = {
    {genreHyperpop, 140, 180, 160, "bright, crushed and driven maximal pop"},
    {genreBotanica, 70, 100, 85, "soft organic plucks in wide reverb and echo"},
    {genreRnb, 65, 100, 85, "slow swung grooves, warm dark chords"},
    {genreNuDisco, 110, 126, 118, "disco groove with a steady pump, chorus"},
    {genreFutureBass, 130, 160, 150, "bright chords ducked by a heavy pump"},
    {genreTrap, 130, 170, 140, "dark and driven, low and heavy"},
    {genreDigicore, 140, 180, 160, "bit-crushed, driven, glitchy"},
    {genreSynthwave, 80, 118, 100, "wide chorus, straight time, retro"},
    {genreSlushwave, 60, 90, 70, "slowed, hazy and wobbling tape, deep reverb"},
    {genreNuwave, 110, 140, 125, "cold new wave synths in chorus, straight time"},
    {genreFutureRnb, 60, 90, 75, "airy, swung and lo-fi, spacious"},
};

}  // namespace

const GenreTempo& genreTempo(int32_t genre) {
    // Genres count from 1. Out-of-range numbers get the nearest row: 0 gives the first, and 12 the
    // last of the eleven.
    return genreTempos[std::clamp<int32_t>(genre, 1, genreCount) - 1];
}

std::string genreTable() {
    std::string text;
    char line[160];
    for (const GenreTempo& row : genreTempos) {
        // Fixed widths keep the columns aligned; a line too long for the buffer would be cut, not
        // overrun it.
        std::snprintf(line, sizeof line, "  %2d %-12s %3.0f-%3.0f BPM (default %3.0f)  %s\n",
                      static_cast<int>(row.genre), genreName(row.genre), row.lowest, row.highest, row.typical,
                      row.character);
        text += line;
    }
    return text;
}

}  // namespace mpc
