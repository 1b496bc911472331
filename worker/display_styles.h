// The eight picture styles of the display, each drawing one update into DisplayState::frame
// from what the engine played. Internal to worker/display*.cpp; updateDisplay is the entry.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "worker/display.h"

namespace mpc {

constexpr int32_t kDisplayNoteLimit = 64;    // notes drawn per update at most
constexpr int32_t kDisplayRingWindow = 256;  // notes looked at per update at most

// One played note taken from the engine's ring.
struct PlayedNote {
    int32_t part = 0;      // 0 lead .. 4 drums
    int32_t note = 0;      // MIDI note number
    int32_t velocity = 0;  // 0..127
};

// What one update reads from the engine and the plug-in, gathered once.
struct DisplayInput {
    PlayedNote notes[kDisplayNoteLimit];
    int32_t noteCount = 0;
    bool sounding = false;
    float tick = 0.0f;             // engine blockTick
    float meters[5] = {};          // engine partMeter
    const float* scope = nullptr;  // 256 values
    uint32_t scopeWrite = 0;
    const Song* song = nullptr;  // may be null
    float density = 0.0f;        // "density" plain value
};

void drawLife(DisplayState& state, const DisplayInput& in);
void drawRain(DisplayState& state, const DisplayInput& in);
void drawBars(DisplayState& state, const DisplayInput& in);
void drawTunnel(DisplayState& state, const DisplayInput& in);
void drawRoll(DisplayState& state, const DisplayInput& in);
void drawScope(DisplayState& state, const DisplayInput& in);
void drawDust(DisplayState& state, const DisplayInput& in, std::mt19937_64& random);
void drawSteps(DisplayState& state, const DisplayInput& in);

// Cell n = 32 y + x of a 384-byte picture.
inline int32_t cellIndex(int32_t x, int32_t y) { return y * kDisplayColumns + x; }

inline bool insideGrid(int32_t x, int32_t y) {
    return x >= 0 && x < kDisplayColumns && y >= 0 && y < kDisplayRows;
}

// Colour of a note of part p (parts are 0..4, so colours 1..5).
inline uint8_t partColour(int32_t part) { return static_cast<uint8_t>(part + 1); }

// a mod m in 0..m-1 for any sign of a (m > 0).
inline int64_t floorMod(int64_t a, int64_t m) {
    int64_t r = a % m;
    return r < 0 ? r + m : r;
}

// A whole-valued double as a 64-bit integer; NaN gives 0, out-of-range values saturate, so a
// wild song position never turns into undefined conversions.
inline int64_t wholeToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 9.0e18) return static_cast<int64_t>(9.0e18);
    if (v <= -9.0e18) return static_cast<int64_t>(-9.0e18);
    return static_cast<int64_t>(v);
}

// round(v) (halves away from zero) clamped to lo..hi; NaN gives lo.
inline int32_t roundClamped(float v, int32_t lo, int32_t hi) {
    float r = std::round(v);
    if (!(r >= static_cast<float>(lo))) return lo;
    if (r >= static_cast<float>(hi)) return hi;
    return static_cast<int32_t>(r);
}

}  // namespace mpc
