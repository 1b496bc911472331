// The nine info read-outs of the song in play (the info parameters, in order): name and genre, seed, key,
// chords and one line per track. Byte strings; the middle dot is UTF-8 (0xC2 0xB7).
#pragma once

#include <cstdint>
#include <string>

#include "generator/request.h"
#include "generator/song.h"

namespace mpc {

constexpr int32_t infoTextCount = 9;
constexpr float infoPulseStep = 0.0137f;  // advance of the info values per rebuild
constexpr float infoPulseWrap = 0.9f;     // above this the pulse starts over at 0

struct InfoTexts {
    std::string text[infoTextCount];  // in parameter order
};

// The track line of track t: "off", "Kit  ·  <genre>" for the drums, else "<kind>  ·  <style>".
std::string trackInfoLine(const Song& song, int32_t track);

// All nine strings from the song in play, its request and whether its key was held.
InfoTexts makeInfoTexts(const Song& song, const SongRequest& request, bool keyHeld);

// The next info pulse after pulse: + 0.0137, back to 0 once above 0.9.
float advanceInfoPulse(float pulse);

// Normalized value of info parameter i for a pulse: i * 0.001 + pulse (one fused
// multiply-add), clamped to 0..1.
float infoValue(int32_t i, float pulse);

}  // namespace mpc
