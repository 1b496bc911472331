// Loudness levelling of a new song: each part is played alone offline on the analysis engine over
// the song's whole progression, its loudness measured as BS.1770 measures it (K-weighted, gated),
// and its level scaled toward a fixed target per part before the song is published.
#pragma once

#include <cstdint>

#include "engine/engine_constants.h"
#include "engine/sound_engine.h"
#include "generator/song.h"

namespace mpc {

constexpr double analysisRate = 22050.0;  // the analysis engine's fixed rate, whatever the host's

// Target loudness per part, LUFS of the part alone, dry (lead, chords, bass, texture, drums). The
// five together come to about -15 LUFS, so the mix reaches the output stage with headroom.
constexpr double loudnessTargetLufs[trackCount] = {-21.0, -22.5, -22.0, -24.5, -20.5};

// No part's sample peak is raised above this (-6 dBFS).
constexpr double partPeakCeiling = 0.5;

// What one solo measurement saw: peak of either channel and the gated K-weighted power of both
// (BS.1770's integrated loudness is -0.691 + 10 log10 power; 0 when every block was silent).
struct PartLoudness {
    float peak = 0.0f;
    double power = 0.0;
    int64_t frames = 0;  // frames rendered
};

// Frames measured for a song: its progression, at most 32 beats, at 120 beats per minute.
int64_t measureFrames(const Song& song, double rate);

// The plain values render takes for a solo measurement of part (all other parts muted).
void soloValues(int32_t part, float values[engineValueCount]);

// Plays part alone for measureFrames frames on engine (reset first, song pointer null afterwards).
PartLoudness measurePart(const Song& song, int32_t part, SoundEngine& engine, double rate);

// Gain for a part from its measurement: toward the target, peak kept at partPeakCeiling,
// clamped 0.2..6; 1 when the part measured silent (every block at or below -70 LUFS).
double levelGain(const PartLoudness& measured, int32_t part);

// Scales every measured melodic track's patch.level and the song's drumGain. Tracks that are
// inactive or have no events are not measured. Leaves engine reset with a null song pointer.
void normalizeSongLevels(Song& song, SoundEngine& engine, double rate);

}  // namespace mpc
