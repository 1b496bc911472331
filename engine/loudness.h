// Loudness levelling of a new song: each part is played alone offline on the analysis engine and
// its level is scaled toward a fixed target per part before the song is published.
#pragma once

#include <cstdint>

#include "engine/engine_constants.h"
#include "engine/sound_engine.h"
#include "generator/song.h"

namespace mpc {

constexpr double analysisRate = 22050.0;  // the analysis engine's fixed rate, whatever the host's

// Target loudness per part, dB of mean square of the mono mix (lead, chords, bass, texture, drums).
constexpr double loudnessTargetDb[trackCount] = {-18.0, -19.0, -17.5, -21.0, -15.5};

// What one solo measurement saw: peak of either channel and mean square of the mono mix.
struct PartLoudness {
    float peak = 0.0f;
    double meanSquare = 1e-12;
    int64_t frames = 0;  // frames rendered
};

// Frames measured for a song: at most eight beats at 120 beats per minute.
int64_t measureFrames(const Song& song, double rate);

// The plain values render takes for a solo measurement of part (all other parts muted).
void soloValues(int32_t part, float values[engineValueCount]);

// Plays part alone for measureFrames frames on engine (reset first, song pointer null afterwards).
PartLoudness measurePart(const Song& song, int32_t part, SoundEngine& engine, double rate);

// Gain for a part from its measurement: toward the target, peak kept at 0.7, clamped 0.2..6;
// 1 when the part measured below -90 dB (left unchanged).
double levelGain(const PartLoudness& measured, int32_t part);

// Scales every measured melodic track's patch.level and the song's drumGain. Tracks that are
// inactive or have no events are not measured. Leaves engine reset with a null song pointer.
void normalizeSongLevels(Song& song, SoundEngine& engine, double rate);

}  // namespace mpc
