// The eleven genre profiles as tables, one commented row per genre (1 Hyperpop .. 11 Future
// RnB), assembled into GenreProfile records once, on first use.
#include "generator/genre_profiles.h"

#include <algorithm>

namespace mpc {

namespace {

constexpr int rangeCount = 9;  // delayMix .. swing

// Major, Minor, Dorian, Mixolydian, Lydian, Phrygian, Harm Minor.
constexpr float modeWeightRows[genreCount][modeCount] = {
    {3.0f, 2.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},  // 1 Hyperpop
    {3.0f, 1.0f, 1.0f, 1.0f, 3.0f, 0.0f, 0.0f},  // 2 Botanica
    {2.0f, 3.0f, 2.0f, 1.0f, 0.5f, 0.0f, 0.0f},  // 3 RnB
    {2.0f, 3.0f, 3.0f, 2.0f, 0.5f, 0.0f, 0.0f},  // 4 Nu Disco
    {4.0f, 2.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},  // 5 Future Bass
    {0.5f, 4.0f, 0.0f, 0.0f, 0.0f, 2.0f, 3.0f},  // 6 Trap
    {2.0f, 3.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},  // 7 Digicore
    {1.0f, 4.0f, 1.0f, 0.5f, 0.5f, 0.0f, 1.0f},  // 8 Synthwave
    {3.0f, 1.0f, 1.0f, 0.5f, 2.0f, 0.0f, 0.0f},  // 9 Slushwave
    {2.0f, 3.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f},  // 10 Nuwave
    {2.0f, 3.0f, 3.0f, 0.5f, 1.5f, 0.0f, 0.0f},  // 11 Future RnB
};

// Four templates of four scale degrees each; 0 is the tonic.
constexpr int32_t progressionRows[genreCount][4][4] = {
    {{0, 4, 5, 3}, {3, 4, 5, 0}, {5, 3, 0, 4}, {0, 5, 3, 4}},  // 1 Hyperpop
    {{0, 3, 5, 4}, {0, 2, 3, 0}, {3, 0, 4, 5}, {0, 1, 3, 0}},  // 2 Botanica
    {{1, 4, 0, 5}, {0, 5, 1, 4}, {3, 2, 1, 0}, {0, 3, 1, 4}},  // 3 RnB
    {{0, 5, 3, 4}, {1, 4, 0, 0}, {0, 3, 0, 4}, {0, 6, 5, 6}},  // 4 Nu Disco
    {{3, 4, 2, 5}, {3, 4, 5, 0}, {5, 3, 0, 4}, {0, 4, 5, 3}},  // 5 Future Bass
    {{0, 5, 3, 4}, {0, 0, 5, 4}, {0, 6, 5, 6}, {0, 3, 5, 4}},  // 6 Trap
    {{0, 5, 3, 4}, {5, 3, 0, 4}, {0, 4, 5, 3}, {0, 6, 5, 4}},  // 7 Digicore
    {{0, 5, 6, 0}, {0, 5, 3, 6}, {0, 3, 5, 6}, {5, 3, 0, 6}},  // 8 Synthwave
    {{1, 4, 0, 5}, {0, 3, 2, 5}, {3, 2, 1, 4}, {0, 5, 1, 4}},  // 9 Slushwave
    {{0, 4, 5, 3}, {0, 6, 3, 0}, {0, 5, 6, 4}, {5, 3, 4, 4}},  // 10 Nuwave
    {{1, 4, 0, 5}, {0, 5, 1, 4}, {3, 2, 5, 1}, {5, 1, 4, 0}},  // 11 Future RnB
};

// seventhChance, ninthChance.
// clang-format off
constexpr float chanceRows[genreCount][2] = {
    { 0.3f, 0.15f},  // 1 Hyperpop
    { 0.5f, 0.35f},  // 2 Botanica
    {0.85f,  0.5f},  // 3 RnB
    { 0.6f,  0.2f},  // 4 Nu Disco
    { 0.7f, 0.35f},  // 5 Future Bass
    { 0.2f, 0.05f},  // 6 Trap
    { 0.3f,  0.2f},  // 7 Digicore
    {0.25f, 0.05f},  // 8 Synthwave
    { 0.9f,  0.5f},  // 9 Slushwave
    { 0.2f, 0.05f},  // 10 Nuwave
    { 0.9f,  0.6f},  // 11 Future RnB
};
// clang-format on

// Chord lengths 48, 96, 192 ticks.
constexpr float chordLengthRows[genreCount][chordLengthCount] = {
    {0.2f, 1.0f, 0.3f},  // 1 Hyperpop
    {0.0f, 1.0f, 1.0f},  // 2 Botanica
    {0.0f, 1.0f, 0.6f},  // 3 RnB
    {0.3f, 1.0f, 0.5f},  // 4 Nu Disco
    {0.2f, 1.0f, 0.4f},  // 5 Future Bass
    {0.0f, 1.0f, 1.0f},  // 6 Trap
    {0.2f, 1.0f, 0.5f},  // 7 Digicore
    {0.0f, 1.0f, 1.0f},  // 8 Synthwave
    {0.0f, 0.4f, 1.0f},  // 9 Slushwave
    {0.0f, 1.0f, 0.6f},  // 10 Nuwave
    {0.0f, 1.0f, 0.8f},  // 11 Future RnB
};

// Lead: Analog, FM, Acid, Noise, Vox, Pluck, SuperSaw, Additive, Chip, 808.
constexpr float kindWeightLeadRows[genreCount][synthKindCount] = {
    {1.0f, 1.0f, 0.0f, 0.0f, 2.0f, 1.0f, 4.0f, 0.0f, 3.0f, 0.0f},  // 1 Hyperpop
    {1.0f, 3.0f, 0.0f, 0.0f, 0.0f, 4.0f, 0.0f, 3.0f, 0.0f, 0.0f},  // 2 Botanica
    {2.0f, 3.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f},  // 3 RnB
    {3.0f, 2.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},  // 4 Nu Disco
    {1.0f, 1.0f, 0.0f, 0.0f, 2.0f, 2.0f, 4.0f, 0.0f, 1.0f, 0.0f},  // 5 Future Bass
    {1.0f, 2.0f, 0.0f, 0.0f, 1.0f, 3.0f, 1.0f, 1.0f, 1.0f, 0.0f},  // 6 Trap
    {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f, 0.0f, 4.0f, 0.0f},  // 7 Digicore
    {4.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 1.0f, 0.0f},  // 8 Synthwave
    {1.0f, 3.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 3.0f, 0.0f, 0.0f},  // 9 Slushwave
    {4.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 2.0f, 0.0f},  // 10 Nuwave
    {1.0f, 3.0f, 0.0f, 0.0f, 2.0f, 2.0f, 1.0f, 1.0f, 0.0f, 0.0f},  // 11 Future RnB
};

// Chords: Analog, FM, Acid, Noise, Vox, Pluck, SuperSaw, Additive, Chip, 808.
constexpr float kindWeightChordsRows[genreCount][synthKindCount] = {
    {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 2.0f, 5.0f, 0.0f, 1.0f, 0.0f},  // 1 Hyperpop
    {1.0f, 3.0f, 0.0f, 0.0f, 0.0f, 3.0f, 1.0f, 3.0f, 0.0f, 0.0f},  // 2 Botanica
    {1.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 2.0f, 0.0f, 0.0f},  // 3 RnB
    {3.0f, 2.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 0.0f, 0.0f},  // 4 Nu Disco
    {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 6.0f, 1.0f, 0.0f, 0.0f},  // 5 Future Bass
    {2.0f, 2.0f, 0.0f, 0.0f, 1.0f, 2.0f, 1.0f, 2.0f, 0.0f, 0.0f},  // 6 Trap
    {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 3.0f, 3.0f, 1.0f, 2.0f, 0.0f},  // 7 Digicore
    {3.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 4.0f, 1.0f, 0.0f, 0.0f},  // 8 Synthwave
    {1.0f, 4.0f, 0.0f, 0.0f, 1.0f, 0.5f, 1.0f, 3.0f, 0.0f, 0.0f},  // 9 Slushwave
    {3.0f, 2.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 1.0f, 1.0f, 0.0f},  // 10 Nuwave
    {1.0f, 4.0f, 0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 2.0f, 0.0f, 0.0f},  // 11 Future RnB
};

// Bass: Analog, FM, Acid, Noise, Vox, Pluck, SuperSaw, Additive, Chip, 808.
constexpr float kindWeightBassRows[genreCount][synthKindCount] = {
    {2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 3.0f},  // 1 Hyperpop
    {3.0f, 2.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f},  // 2 Botanica
    {3.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f},  // 3 RnB
    {3.0f, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // 4 Nu Disco
    {2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 2.0f},  // 5 Future Bass
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 6.0f},  // 6 Trap
    {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 5.0f},  // 7 Digicore
    {5.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // 8 Synthwave
    {3.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},  // 9 Slushwave
    {5.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // 10 Nuwave
    {2.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f},  // 11 Future RnB
};

// Texture: Analog, FM, Acid, Noise, Vox, Pluck, SuperSaw, Additive, Chip, 808.
constexpr float kindWeightTextureRows[genreCount][synthKindCount] = {
    {0.0f, 1.0f, 0.0f, 1.0f, 4.0f, 2.0f, 1.0f, 1.0f, 3.0f, 0.0f},  // 1 Hyperpop
    {0.0f, 2.0f, 0.0f, 2.0f, 1.0f, 3.0f, 0.0f, 3.0f, 0.0f, 0.0f},  // 2 Botanica
    {1.0f, 2.0f, 0.0f, 1.0f, 1.0f, 2.0f, 0.0f, 1.0f, 0.0f, 0.0f},  // 3 RnB
    {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 2.0f, 0.0f, 1.0f, 0.5f, 0.0f},  // 4 Nu Disco
    {0.0f, 1.0f, 0.0f, 1.0f, 4.0f, 2.0f, 1.0f, 1.0f, 1.0f, 0.0f},  // 5 Future Bass
    {1.0f, 2.0f, 0.0f, 2.0f, 2.0f, 2.0f, 0.0f, 2.0f, 1.0f, 0.0f},  // 6 Trap
    {0.0f, 1.0f, 0.0f, 1.0f, 2.0f, 2.0f, 1.0f, 1.0f, 3.0f, 0.0f},  // 7 Digicore
    {1.0f, 1.0f, 0.0f, 1.0f, 0.5f, 1.0f, 2.0f, 1.0f, 1.0f, 0.0f},  // 8 Synthwave
    {0.0f, 2.0f, 0.0f, 2.0f, 2.0f, 1.0f, 0.0f, 2.0f, 0.0f, 0.0f},  // 9 Slushwave
    {1.0f, 2.0f, 0.0f, 1.0f, 1.0f, 2.0f, 1.0f, 1.0f, 2.0f, 0.0f},  // 10 Nuwave
    {0.0f, 2.0f, 0.0f, 2.0f, 3.0f, 2.0f, 1.0f, 1.0f, 0.0f, 0.0f},  // 11 Future RnB
};

// Arp, Melody, Chip Arp, Delay Plucks, Off.
constexpr float leadStyleRows[genreCount][leadStyleCount] = {
    {4.0f, 1.0f, 3.0f, 1.0f, 0.2f},  // 1 Hyperpop
    {3.0f, 3.0f, 0.2f, 3.0f, 0.5f},  // 2 Botanica
    {1.0f, 3.0f, 0.0f, 2.0f, 1.0f},  // 3 RnB
    {3.0f, 2.0f, 0.5f, 1.0f, 1.0f},  // 4 Nu Disco
    {3.0f, 2.0f, 1.0f, 2.0f, 0.5f},  // 5 Future Bass
    {2.0f, 3.0f, 0.5f, 2.0f, 1.0f},  // 6 Trap
    {3.0f, 2.0f, 4.0f, 1.0f, 0.2f},  // 7 Digicore
    {4.0f, 2.0f, 0.5f, 1.0f, 0.5f},  // 8 Synthwave
    {1.0f, 2.0f, 0.0f, 2.0f, 1.0f},  // 9 Slushwave
    {3.0f, 3.0f, 1.0f, 1.0f, 0.5f},  // 10 Nuwave
    {2.0f, 3.0f, 0.5f, 3.0f, 1.0f},  // 11 Future RnB
};

// Pad, Stabs, Offbeat, Chops, Strum, Off.
constexpr float chordStyleRows[genreCount][chordStyleCount] = {
    {1.0f, 3.0f, 1.0f, 4.0f, 1.0f, 0.1f},  // 1 Hyperpop
    {3.0f, 0.5f, 0.5f, 0.0f, 3.0f, 0.5f},  // 2 Botanica
    {3.0f, 2.0f, 0.5f, 0.0f, 1.0f, 0.3f},  // 3 RnB
    {1.0f, 3.0f, 4.0f, 1.0f, 1.0f, 0.2f},  // 4 Nu Disco
    {1.0f, 2.0f, 0.5f, 5.0f, 1.0f, 0.1f},  // 5 Future Bass
    {3.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f},  // 6 Trap
    {2.0f, 2.0f, 0.5f, 2.0f, 2.0f, 0.2f},  // 7 Digicore
    {4.0f, 2.0f, 1.0f, 0.5f, 0.5f, 0.1f},  // 8 Synthwave
    {5.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.2f},  // 9 Slushwave
    {2.0f, 3.0f, 2.0f, 1.0f, 1.0f, 0.2f},  // 10 Nuwave
    {3.0f, 2.0f, 0.5f, 1.0f, 1.0f, 0.3f},  // 11 Future RnB
};

// Roots, Octaves, 808 Slides, Acid, Funk, Pulse, Off.
constexpr float bassStyleRows[genreCount][bassStyleCount] = {
    {2.0f, 1.0f, 3.0f, 0.0f, 0.0f, 1.0f, 0.3f},  // 1 Hyperpop
    {4.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f},  // 2 Botanica
    {1.0f, 0.0f, 1.0f, 0.0f, 4.0f, 0.0f, 0.3f},  // 3 RnB
    {0.5f, 5.0f, 0.0f, 0.5f, 2.0f, 1.0f, 0.1f},  // 4 Nu Disco
    {3.0f, 1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.3f},  // 5 Future Bass
    {0.0f, 0.0f, 8.0f, 0.0f, 0.0f, 0.0f, 0.1f},  // 6 Trap
    {0.5f, 0.0f, 6.0f, 0.0f, 0.0f, 0.0f, 0.2f},  // 7 Digicore
    {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 5.0f, 0.0f},  // 8 Synthwave
    {3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f},  // 9 Slushwave
    {1.0f, 2.0f, 0.0f, 1.0f, 0.0f, 5.0f, 0.0f},  // 10 Nuwave
    {1.0f, 0.0f, 2.0f, 0.0f, 3.0f, 0.0f, 0.5f},  // 11 Future RnB
};

// Echo Plucks, Sparkle, Vox Chops, Drone, Counter, Off.
constexpr float textureStyleRows[genreCount][textureStyleCount] = {
    {1.0f, 2.0f, 4.0f, 0.0f, 1.0f, 0.5f},  // 1 Hyperpop
    {3.0f, 4.0f, 0.5f, 2.0f, 1.0f, 0.3f},  // 2 Botanica
    {2.0f, 1.0f, 0.5f, 1.0f, 2.0f, 0.5f},  // 3 RnB
    {2.0f, 2.0f, 1.0f, 0.5f, 2.0f, 0.5f},  // 4 Nu Disco
    {1.0f, 2.0f, 4.0f, 1.0f, 1.0f, 0.5f},  // 5 Future Bass
    {2.0f, 2.0f, 1.0f, 2.0f, 1.0f, 1.0f},  // 6 Trap
    {1.0f, 3.0f, 2.0f, 1.0f, 1.0f, 0.5f},  // 7 Digicore
    {2.0f, 1.0f, 0.0f, 3.0f, 2.0f, 0.5f},  // 8 Synthwave
    {2.0f, 1.0f, 1.0f, 3.0f, 1.0f, 0.5f},  // 9 Slushwave
    {2.0f, 2.0f, 0.5f, 1.0f, 2.0f, 0.5f},  // 10 Nuwave
    {3.0f, 2.0f, 3.0f, 2.0f, 1.0f, 0.5f},  // 11 Future RnB
};

// Arp steps of 6, 4, 3, 12 ticks.
constexpr float arpRateRows[genreCount][arpRateCount] = {
    {3.0f, 1.0f, 2.0f, 0.5f},  // 1 Hyperpop
    {2.0f, 2.0f, 0.3f, 3.0f},  // 2 Botanica
    {3.0f, 2.0f, 0.5f, 1.0f},  // 3 RnB
    {4.0f, 0.5f, 0.5f, 2.0f},  // 4 Nu Disco
    {3.0f, 2.0f, 1.0f, 0.5f},  // 5 Future Bass
    {2.0f, 2.0f, 1.0f, 2.0f},  // 6 Trap
    {2.0f, 2.0f, 3.0f, 0.5f},  // 7 Digicore
    {4.0f, 0.5f, 0.5f, 2.0f},  // 8 Synthwave
    {2.0f, 1.0f, 0.0f, 3.0f},  // 9 Slushwave
    {3.0f, 1.0f, 0.5f, 3.0f},  // 10 Nuwave
    {3.0f, 2.0f, 1.0f, 1.0f},  // 11 Future RnB
};

// Ranges lo, hi of delayMix, reverbMix, chorus, crush, pump, wobble, drive, lofi, swing.
// clang-format off
constexpr ValueRange rangeRows[genreCount][rangeCount] = {
    { {0.15f, 0.4f},  {0.15f, 0.4f}, {0.1f, 0.5f},  {0.1f, 0.6f},  {0.2f, 0.6f},  {0.0f, 0.1f},   {0.2f, 0.6f}, {0.0f, 0.15f},   {0.0f, 0.1f}},  // 1 Hyperpop
    {  {0.3f, 0.6f},   {0.4f, 0.7f}, {0.1f, 0.4f},  {0.0f, 0.0f},  {0.0f, 0.1f},  {0.0f, 0.2f},  {0.0f, 0.15f},  {0.0f, 0.2f},  {0.0f, 0.15f}},  // 2 Botanica
    {{0.15f, 0.35f}, {0.25f, 0.45f}, {0.2f, 0.5f},  {0.0f, 0.0f},  {0.0f, 0.1f}, {0.0f, 0.15f}, {0.05f, 0.25f}, {0.0f, 0.15f}, {0.25f, 0.55f}},  // 3 RnB
    {{0.15f, 0.35f},   {0.2f, 0.4f}, {0.3f, 0.6f},  {0.0f, 0.0f},  {0.2f, 0.5f}, {0.0f, 0.05f},   {0.1f, 0.3f},  {0.0f, 0.1f},   {0.0f, 0.1f}},  // 4 Nu Disco
    { {0.15f, 0.4f},  {0.25f, 0.5f}, {0.2f, 0.5f},  {0.0f, 0.1f},  {0.4f, 0.8f}, {0.0f, 0.05f},  {0.1f, 0.35f},  {0.0f, 0.1f},  {0.0f, 0.15f}},  // 5 Future Bass
    {  {0.1f, 0.3f},  {0.2f, 0.45f}, {0.0f, 0.3f},  {0.0f, 0.1f},  {0.0f, 0.1f},  {0.0f, 0.1f},   {0.2f, 0.5f}, {0.0f, 0.15f},  {0.0f, 0.15f}},  // 6 Trap
    { {0.1f, 0.35f},  {0.15f, 0.4f}, {0.1f, 0.4f}, {0.25f, 0.7f},  {0.0f, 0.3f}, {0.0f, 0.15f},  {0.25f, 0.6f}, {0.0f, 0.25f},   {0.0f, 0.1f}},  // 7 Digicore
    {  {0.2f, 0.4f},  {0.3f, 0.55f}, {0.3f, 0.7f},  {0.0f, 0.0f}, {0.0f, 0.15f},  {0.0f, 0.1f}, {0.05f, 0.25f},  {0.0f, 0.1f},   {0.0f, 0.0f}},  // 8 Synthwave
    { {0.25f, 0.5f},  {0.45f, 0.8f}, {0.3f, 0.7f}, {0.0f, 0.15f},  {0.0f, 0.1f}, {0.35f, 0.8f},   {0.0f, 0.2f}, {0.25f, 0.6f},  {0.0f, 0.15f}},  // 9 Slushwave
    {{0.15f, 0.35f}, {0.25f, 0.45f}, {0.3f, 0.7f}, {0.0f, 0.05f},  {0.0f, 0.1f},  {0.0f, 0.1f},   {0.1f, 0.3f},  {0.0f, 0.1f},  {0.0f, 0.05f}},  // 10 Nuwave
    { {0.2f, 0.45f},   {0.3f, 0.6f}, {0.2f, 0.5f},  {0.0f, 0.1f},  {0.0f, 0.2f},  {0.0f, 0.2f},  {0.05f, 0.3f}, {0.0f, 0.25f},   {0.2f, 0.5f}},  // 11 Future RnB
};
// clang-format on

// Patch cutoff shift; 0.5 is neutral.
// clang-format off
constexpr float brightnessRows[genreCount] = {
    0.85f,  // 1 Hyperpop
    0.55f,  // 2 Botanica
    0.45f,  // 3 RnB
     0.7f,  // 4 Nu Disco
     0.8f,  // 5 Future Bass
    0.35f,  // 6 Trap
    0.75f,  // 7 Digicore
     0.6f,  // 8 Synthwave
     0.3f,  // 9 Slushwave
     0.6f,  // 10 Nuwave
     0.5f,  // 11 Future RnB
};
// clang-format on

// First words of song names.
// clang-format off
constexpr const char* nameFirstRows[genreCount][nameWordCount] = {
    {"GLITTER", "SUGAR",   "CYBER",  "BUBBLEGUM", "DIGITAL",  "NEON",     "HEART"  },  // 1 Hyperpop
    {"MOSS",    "FERN",    "DEW",    "SOFT",      "LILY",     "WILD",     "SPORE"  },  // 2 Botanica
    {"VELVET",  "LATE",    "SILK",   "SLOW",      "HONEY",    "MIDNIGHT", "CANDLE" },  // 3 RnB
    {"MIRROR",  "ROLLER",  "GOLDEN", "SUNSET",    "VELOUR",   "DISCO",    "STUDIO" },  // 4 Nu Disco
    {"SKY",     "LUCID",   "PASTEL", "COLOR",     "ORBIT",    "SHINE",    "HALO"   },  // 5 Future Bass
    {"DARK",    "ICY",     "COLD",   "SLIME",     "BLACK",    "MONEY",    "NIGHT"  },  // 6 Trap
    {"EMO",     "LOW-BIT", "LAPTOP", "GLITCH",    "PINK",     "BROKEN",   "DISCORD"},  // 7 Digicore
    {"CHROME",  "NEON",    "MIAMI",  "OUTRUN",    "VECTOR",   "LASER",    "TURBO"  },  // 8 Synthwave
    {"MALL",    "VHS",     "SLOWED", "HAZY",      "PASTEL",   "PLAZA",    "FADED"  },  // 9 Slushwave
    {"COLD",    "MODERN",  "PARIS",  "VIDEO",     "ELECTRIC", "BLUE",     "PLASTIC"},  // 10 Nuwave
    {"LIQUID",  "FROSTED", "AFTER",  "SATIN",     "LUNAR",    "QUIET",    "BLURRED"},  // 11 Future RnB
};
// clang-format on

// Second words of song names.
// clang-format off
constexpr const char* nameSecondRows[genreCount][nameWordCount] = {
    {"CRUSH",    "RUSH",    "ANGEL",     "PIXEL",   "STAR",    "BOOST",    "KISS"   },  // 1 Hyperpop
    {"GARDEN",   "BLOOM",   "ROOT",      "CANOPY",  "PETAL",   "SPRING",   "GROVE"  },  // 2 Botanica
    {"CALL",     "FEELING", "TOUCH",     "DRIVE",   "LOVE",    "NIGHTS",   "GLOW"   },  // 3 RnB
    {"BALL",     "RINK",    "FEVER",     "BOOGIE",  "LIGHTS",  "GROOVE",   "PALACE" },  // 4 Nu Disco
    {"WAVES",    "DREAMS",  "FLIGHT",    "HORIZON", "SPARK",   "LIFT",     "ECHO"   },  // 5 Future Bass
    {"DRIP",     "SMOKE",   "BANDS",     "MOON",    "FLEX",    "GHOST",    "VAULT"  },  // 6 Trap
    {"CORE",     "SPRITE",  "CLOUD",     "STATIC",  "SAVE",    "RAIN",     "SCREEN" },  // 7 Digicore
    {"DRIVE",    "SKYLINE", "NIGHTS",    "GRID",    "HIGHWAY", "SUNSET",   "PURSUIT"},  // 8 Synthwave
    {"FOUNTAIN", "MEMORY",  "ESCALATOR", "LOBBY",   "TAPE",    "DAYDREAM", "ATRIUM" },  // 9 Slushwave
    {"ROMANCE",  "SIGNAL",  "MONDAY",    "MACHINE", "STATION", "HEARTS",   "RADIO"  },  // 10 Nuwave
    {"HOURS",    "MOTION",  "TEXT",      "LIGHTS",  "ORBIT",   "REPLY",    "SIGNAL" },  // 11 Future RnB
};
// clang-format on

template <int N>
void copyRow(float (&target)[N], const float (&source)[N]) {
    std::copy(source, source + N, target);
}

GenreProfile buildProfile(int row) {
    GenreProfile p{};
    copyRow(p.modeWeights, modeWeightRows[row]);
    for (const auto& degrees : progressionRows[row]) {
        p.progressions.emplace_back(std::begin(degrees), std::end(degrees));
    }
    p.seventhChance = chanceRows[row][0];
    p.ninthChance = chanceRows[row][1];
    copyRow(p.chordLengthWeights, chordLengthRows[row]);
    copyRow(p.kindWeights[leadTrack], kindWeightLeadRows[row]);
    copyRow(p.kindWeights[chordsTrack], kindWeightChordsRows[row]);
    copyRow(p.kindWeights[bassTrack], kindWeightBassRows[row]);
    copyRow(p.kindWeights[textureTrack], kindWeightTextureRows[row]);
    copyRow(p.leadStyleWeights, leadStyleRows[row]);
    copyRow(p.chordStyleWeights, chordStyleRows[row]);
    copyRow(p.bassStyleWeights, bassStyleRows[row]);
    copyRow(p.textureStyleWeights, textureStyleRows[row]);
    copyRow(p.arpRateWeights, arpRateRows[row]);
    p.genreId = row + 1;
    const ValueRange* ranges = rangeRows[row];
    p.delayMixRange = ranges[0];
    p.reverbMixRange = ranges[1];
    p.chorusRange = ranges[2];
    p.crushRange = ranges[3];
    p.pumpRange = ranges[4];
    p.wobbleRange = ranges[5];
    p.driveRange = ranges[6];
    p.lofiRange = ranges[7];
    p.swingRange = ranges[8];
    p.brightness = brightnessRows[row];
    p.nameFirstWords.assign(std::begin(nameFirstRows[row]), std::end(nameFirstRows[row]));
    p.nameSecondWords.assign(std::begin(nameSecondRows[row]), std::end(nameSecondRows[row]));
    return p;
}

struct ProfileTable {
    GenreProfile profiles[genreCount];
    ProfileTable() {
        for (int row = 0; row < genreCount; ++row) profiles[row] = buildProfile(row);
    }
};

}  // namespace

const GenreProfile& genreProfile(int32_t genre) {
    // A function-local static is initialised exactly once, even with concurrent first calls.
    static const ProfileTable table;
    const int32_t index = std::clamp<int32_t>(genre, 1, genreCount);
    return table.profiles[index - 1];
}

const char* genreName(int32_t genre) { return genreNames[std::clamp<int32_t>(genre, 0, genreNameCount - 1)]; }

const char* kindName(int32_t kind) { return kindNames[std::clamp<int32_t>(kind, 0, synthKindCount - 1)]; }

}  // namespace mpc
