// Small songs and profiles for the part generator tests: a chosen key, mode, template and chord
// length, so a test can say exactly which harmony its events sit on.
#pragma once

#include <cstdint>
#include <vector>

#include "generator/chords.h"
#include "generator/genre_profiles.h"
#include "generator/song.h"
#include "generator/stream.h"

namespace mpc {
namespace testing_parts {

// Index of a chord length in the profile's length weights.
inline int lengthIndex(int32_t chordLength) { return chordLength == 48 ? 0 : (chordLength == 96 ? 1 : 2); }

// A copy of a real profile with one template, one chord length and fixed extensions.
inline GenreProfile harmonyProfile(std::vector<int32_t> degrees, int32_t chordLength,
                                   float seventhChance = 0.0f, float ninthChance = 0.0f) {
    GenreProfile profile = genreProfile(genreHyperpop);
    profile.progressions = {std::move(degrees)};
    for (float& w : profile.chordLengthWeights) w = 0.0f;
    profile.chordLengthWeights[lengthIndex(chordLength)] = 1.0f;
    profile.seventhChance = seventhChance;
    profile.ninthChance = ninthChance;
    return profile;
}

// A song whose harmony is the given template at the given chord length, in a locked key and
// mode. 48-tick chords double the template with a drawn variation.
inline Song harmonySong(std::vector<int32_t> degrees, int32_t chordLength, int32_t key = 9, int32_t mode = 1,
                        float seventhChance = 0.0f, float ninthChance = 0.0f, uint32_t word = 1) {
    Song song;
    Stream stream = makeStream(word);
    generateChords(song, stream, harmonyProfile(std::move(degrees), chordLength, seventhChance, ninthChance),
                   true, key, mode);
    return song;
}

// The usual test song: four one-bar chords, i - iv - v - VI in A minor, 384 ticks.
inline Song fourBarSong() { return harmonySong({0, 3, 4, 5}, 96); }

// Advances a copy of `stream` by `draws` outputs.
inline Stream advanced(Stream stream, int draws) {
    for (int i = 0; i < draws; ++i) nextOutput(stream);
    return stream;
}

}  // namespace testing_parts
}  // namespace mpc
