// The pixel picture: turns what the playback engine played (notes, meters, scope, position) into
// the 32 x 12 grid of colour codes held by the read-only pixel parameters "px0_0".."px31_11".
#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/parameters.h"

namespace mpc {

struct SoundEngine;
struct Song;

constexpr int32_t kDisplayColumns = pixelColumns;                  // 32
constexpr int32_t kDisplayRows = pixelRows;                        // 12
constexpr int32_t kDisplayCells = kDisplayColumns * kDisplayRows;  // 384
constexpr int32_t kFirstPixelParam = paramPixel;                   // cell n is parameter paramPixel + n
constexpr int32_t kDisplayColours = 5;  // 1 lead .. 5 drums; 5 is also the highlight

// Picture styles, by the "visual" parameter's value; 0 "Auto" takes the song's own style.
enum DisplayStyle : int32_t {
    kStyleAuto = 0,
    kStyleLife = 1,
    kStyleRain = 2,
    kStyleBars = 3,
    kStyleTunnel = 4,
    kStyleRoll = 5,
    kStyleScope = 6,
    kStyleDust = 7,
    kStyleSteps = 8,
};

// One Dust particle, in grid units.
struct Particle {
    float x = 0.0f;
    float y = 0.0f;
    float vx = 0.0f;
    float vy = 0.0f;
    int32_t colour = 1;  // 1..5
    float life = 1.0f;   // 1 at birth, removed at 0
};

// Everything the picture keeps between updates. Touched only by the worker thread.
struct DisplayState {
    uint8_t frame[kDisplayCells] = {};      // the picture being drawn this update
    uint8_t published[kDisplayCells] = {};  // values last written to the pixel parameters
    uint8_t canvas[kDisplayCells] = {};     // persistent picture of Life, Rain and Roll
    float peaks[5] = {};                    // Bars peak-hold heights, per part
    std::vector<Particle> particles;        // Dust particles
    uint32_t ringRead = 0;                  // noteRingWrite value up to which notes were taken
    double lastStep = -1.0;                 // sixteenth-step number at the last Life step
    int32_t updateCount = 0;                // updates so far
    bool newSong = true;                    // a new song was installed since the last update
    int32_t songStyle = 1;                  // visualStyle of the current song
    int32_t lastPart = 1;                   // colour (part + 1) of the latest note taken
    uint32_t overwritesSeen = 0;            // the shell's overwrite count at the last publish
};

// Called for every pixel parameter whose value the update changed (the plug-in's
// parameterChanged hook): the parameter index and its new plain value.
using PixelChangedHook = void (*)(void* context, int32_t index, float plain);

// Where the picture goes: the value cells of the first cellCount pixel parameters (normalized,
// colour c stored as c / 5). Cells past cellCount, or null pointers, are not written.
// `overwrites`, when set, is a count the shell advances (release) each time something other
// than the display has written the cells, such as a state load or a program; the next update
// then writes every cell, since the cells no longer hold what was published.
struct PixelCells {
    float* const* cells = nullptr;
    int32_t cellCount = 0;
    PixelChangedHook changed = nullptr;
    void* context = nullptr;
    const std::atomic<uint32_t>* overwrites = nullptr;
};

// Regeneration calls this each time it installs a song: the next update clears the evolving
// content and "Auto" follows the song's own style.
inline void displayNewSong(DisplayState& state, int32_t visualStyle) {
    state.songStyle = visualStyle;
    state.newSong = true;
}

// One refresh, about every 80 ms on the worker thread. `visual` and `density` are the plain
// values of the "visual" and "density" parameters; `song` is the song in play (may be null);
// `random` is the instance's entropy generator (sparkles, Dust). Only cells whose colour changed
// are written to `out`, or every cell after the shell overwrote them.
void updateDisplay(DisplayState& state, const SoundEngine& engine, const Song* song, float visual,
                   float density, std::mt19937_64& random, const PixelCells& out);

// Column of MIDI note k: trunc((32 k - 1152) / 60) clamped to 0..31; notes up to 37 share
// column 0, notes from 95 on column 31.
int32_t noteColumn(int32_t k);

}  // namespace mpc
