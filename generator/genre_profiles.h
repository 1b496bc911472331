// Genre style profiles: the fixed weights, chances, ranges and name words that steer every
// random choice of a song, plus the name tables of genres, synthesis kinds and track styles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generator/song.h"

namespace mpc {

constexpr int genreCount = 11;      // genres 1..11 have a profile
constexpr int genreNameCount = 12;  // 0 "Any" plus the eleven genres
constexpr int modeCount = 7;
constexpr int chordLengthCount = 3;  // 48, 96, 192 ticks
constexpr int leadStyleCount = 5;
constexpr int chordStyleCount = 6;
constexpr int bassStyleCount = 7;
constexpr int textureStyleCount = 6;
constexpr int arpRateCount = 4;   // steps of 6, 4, 3, 12 ticks
constexpr int nameWordCount = 7;  // words per name list in the built-in profiles

// Genre indices.
constexpr int32_t genreAny = 0;
constexpr int32_t genreHyperpop = 1;
constexpr int32_t genreBotanica = 2;
constexpr int32_t genreRnb = 3;
constexpr int32_t genreNuDisco = 4;
constexpr int32_t genreFutureBass = 5;
constexpr int32_t genreTrap = 6;
constexpr int32_t genreDigicore = 7;
constexpr int32_t genreSynthwave = 8;
constexpr int32_t genreSlushwave = 9;
constexpr int32_t genreNuwave = 10;
constexpr int32_t genreFutureRnb = 11;

// Style indices of the melodic tracks (Track::styleIndex).
constexpr int32_t leadStyleArp = 0;
constexpr int32_t leadStyleMelody = 1;
constexpr int32_t leadStyleChipArp = 2;
constexpr int32_t leadStyleDelayPlucks = 3;
constexpr int32_t leadStyleOff = 4;

constexpr int32_t chordStylePad = 0;
constexpr int32_t chordStyleStabs = 1;
constexpr int32_t chordStyleOffbeat = 2;
constexpr int32_t chordStyleChops = 3;
constexpr int32_t chordStyleStrum = 4;
constexpr int32_t chordStyleOff = 5;

constexpr int32_t bassStyleRoots = 0;
constexpr int32_t bassStyleOctaves = 1;
constexpr int32_t bassStyle808Slides = 2;
constexpr int32_t bassStyleAcid = 3;
constexpr int32_t bassStyleFunk = 4;
constexpr int32_t bassStylePulse = 5;
constexpr int32_t bassStyleOff = 6;

constexpr int32_t textureStyleEchoPlucks = 0;
constexpr int32_t textureStyleSparkle = 1;
constexpr int32_t textureStyleVoxChops = 2;
constexpr int32_t textureStyleDrone = 3;
constexpr int32_t textureStyleCounter = 4;
constexpr int32_t textureStyleOff = 5;

inline constexpr const char* genreNames[genreNameCount] = {
    "Any",  "Hyperpop", "Botanica",  "RnB",       "Nu Disco", "Future Bass",
    "Trap", "Digicore", "Synthwave", "Slushwave", "Nuwave",   "Future RnB"};

inline constexpr const char* kindNames[synthKindCount] = {"Analog", "FM",       "Acid",     "Noise", "Vox",
                                                          "Pluck",  "SuperSaw", "Additive", "Chip",  "808"};

inline constexpr const char* leadStyleNames[leadStyleCount] = {"Arp", "Melody", "Chip Arp", "Delay Plucks",
                                                               "Off"};
inline constexpr const char* chordStyleNames[chordStyleCount] = {"Pad",   "Stabs", "Offbeat",
                                                                 "Chops", "Strum", "Off"};
inline constexpr const char* bassStyleNames[bassStyleCount] = {"Roots", "Octaves", "808 Slides", "Acid",
                                                               "Funk",  "Pulse",   "Off"};
inline constexpr const char* textureStyleNames[textureStyleCount] = {"Echo Plucks", "Sparkle", "Vox Chops",
                                                                     "Drone",       "Counter", "Off"};

// Name of genre clamp(genre, 0, 11) and of synthesis kind clamp(kind, 0, 9).
const char* genreName(int32_t genre);
const char* kindName(int32_t kind);

struct ValueRange {
    float lo;
    float hi;
};

struct GenreProfile {
    float modeWeights[modeCount];                    // Major, Minor, ... Harm Minor
    std::vector<std::vector<int32_t>> progressions;  // templates of scale degrees 0..6
    float seventhChance;
    float ninthChance;                                     // given sevenths
    float chordLengthWeights[chordLengthCount];            // 48, 96, 192 ticks
    float kindWeights[melodicTrackCount][synthKindCount];  // lead, chords, bass, texture
    float leadStyleWeights[leadStyleCount];
    float chordStyleWeights[chordStyleCount];
    float bassStyleWeights[bassStyleCount];
    float textureStyleWeights[textureStyleCount];
    float arpRateWeights[arpRateCount];  // steps 6, 4, 3, 12 ticks
    int32_t genreId;                     // the genre's own index 1..11
    ValueRange delayMixRange;
    ValueRange reverbMixRange;
    ValueRange chorusRange;
    ValueRange crushRange;
    ValueRange pumpRange;
    ValueRange wobbleRange;
    ValueRange driveRange;
    ValueRange lofiRange;
    ValueRange swingRange;
    float brightness;  // patch cutoff shift, 0.5 neutral
    std::vector<std::string> nameFirstWords;
    std::vector<std::string> nameSecondWords;
};

// Profile of genre clamp(genre, 1, 11). All eleven are built once, on the first call (safe from
// any thread), and stay valid for the life of the process.
const GenreProfile& genreProfile(int32_t genre);

}  // namespace mpc
