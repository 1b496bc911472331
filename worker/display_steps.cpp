// Steps: a two-bar step-sequencer view of the song in play around the playhead, one column per
// sixteenth step, each part in its own band of rows, with a highlight column at the playhead.
#include <cmath>

#include "generator/song.h"
#include "worker/display_styles.h"

namespace mpc {

namespace {

constexpr int32_t kWindowTicks = 192;  // two bars of 96 ticks

// Rows of the melodic parts, by the parity of the event's value: lead, chords, bass, texture.
constexpr int32_t melodicRows[melodicTrackCount][2] = {{0, 1}, {3, 4}, {6, 7}, {9, 9}};

// Row of each drum voice: kick, snare, clap, closed hat, open hat, perc, rim.
constexpr int32_t drumRows[drumVoiceCount] = {11, 10, 10, 9, 9, 10, 10};

int32_t eventRow(int32_t part, const NoteEvent& event) {
    if (part < melodicTrackCount) return melodicRows[part][event.value & 1];
    if (event.value >= 0 && event.value < drumVoiceCount) return drumRows[event.value];
    return -1;  // not a drum voice: not drawn
}

}  // namespace

void drawSteps(DisplayState& state, const DisplayInput& in) {
    const Song* song = in.song;
    if (song == nullptr) return;

    const float t = in.tick;
    const int64_t windowStart = wholeToInt(std::floor(t / static_cast<float>(kWindowTicks))) * kWindowTicks;

    for (int32_t p = 0; p < trackCount; ++p) {
        const Track& track = song->tracks[p];
        if (!track.active) continue;
        const int64_t loop = track.loopTicks;
        const int64_t offset = floorMod(windowStart, loop > 1 ? loop : 1);
        for (const NoteEvent& event : track.events) {
            if (!(event.threshold <= in.density)) continue;
            const int32_t row = eventRow(p, event);
            if (row < 0) continue;
            const int64_t first = static_cast<int64_t>(event.start) - offset;
            for (const int64_t d : {first, first + loop}) {
                if (d < 0 || d >= kWindowTicks) continue;
                state.frame[cellIndex(static_cast<int32_t>(d / ticksPerStep), row)] = partColour(p);
            }
        }
    }

    if (in.sounding) {
        const float intoWindow = t - static_cast<float>(windowStart);
        const int32_t x =
            static_cast<int32_t>(floorMod(wholeToInt(std::trunc(intoWindow / 6.0f)), kDisplayColumns));
        for (int32_t y = 0; y < kDisplayRows; ++y) {
            uint8_t& cell = state.frame[cellIndex(x, y)];
            if (cell == 0) cell = 5;
        }
    }
}

}  // namespace mpc
