// The simpler picture styles: Rain and Roll scroll the persistent canvas, Bars shows the part
// meters with peak hold, Tunnel pulses rings with the beat, Scope traces the output.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "worker/display_styles.h"

namespace mpc {

// The canvas holds one row per update, so a drop falls one row each time and vanishes after the
// bottom row. Source and destination overlap in the shift, hence memmove.
void drawRain(DisplayState& state, const DisplayInput& in) {
    uint8_t* canvas = state.canvas;
    std::memmove(canvas + kDisplayColumns, canvas, (kDisplayRows - 1) * kDisplayColumns);
    std::memset(canvas, 0, kDisplayColumns);
    for (int32_t i = 0; i < in.noteCount; ++i) {
        canvas[cellIndex(noteColumn(in.notes[i].note), 0)] = partColour(in.notes[i].part);
    }
    // The copy comes before the flicker, which goes only into the frame; drawn into the canvas,
    // the trails would fall and grow with the drops.
    std::memcpy(state.frame, canvas, sizeof state.frame);

    // The trail above each drop flickers in a checkerboard.
    for (int32_t y = kDisplayRows - 2; y >= 0; --y) {
        for (int32_t x = 0; x < kDisplayColumns; ++x) {
            const uint8_t below = canvas[cellIndex(x, y + 1)];
            const bool odd = (static_cast<int64_t>(x) + state.updateCount) % 2 != 0;
            if (state.frame[cellIndex(x, y)] == 0 && below != 0 && odd) state.frame[cellIndex(x, y)] = below;
        }
    }
}

void drawBars(DisplayState& state, const DisplayInput& in) {
    // A meter of 0.1 is about -20 dB, giving 22 / 42 * 12 = 6.28 and so a height of 6. The small
    // addend keeps the logarithm finite at a meter of 0, where raw is negative and the height
    // stays 0.
    for (int32_t p = 0; p < 5; ++p) {
        // -42 dB at the bottom, 0 dB fills all twelve rows.
        const float raw = std::trunc((20.0f * std::log10(in.meters[p] + 0.00001f) + 42.0f) / 42.0f * 12.0f);
        int32_t h = 0;
        if (raw >= 12.0f) {
            h = 12;
        } else if (raw >= 0.0f) {
            h = static_cast<int32_t>(raw);
        }
        // The peak jumps up to a taller bar at once and otherwise sinks 0.6 rows per update, never
        // below the current bar.
        state.peaks[p] = std::max(state.peaks[p] - 0.6f, static_cast<float>(h));

        // A peak of 6 gives row 5, just above a bar filling rows 6 to 11. A peak of 12 is held to
        // row 0, so the highlight then replaces the bar's top row.
        const int32_t peakRow =
            kDisplayRows - 1 - std::min(static_cast<int32_t>(std::trunc(state.peaks[p])), 11);
        for (int32_t x = 6 * p + 1; x <= 6 * p + 4; ++x) {
            if (raw >= 1.0f) {
                for (int32_t y = kDisplayRows - 1; y >= kDisplayRows - h; --y)
                    state.frame[cellIndex(x, y)] = partColour(p);
            }
            state.frame[cellIndex(x, peakRow)] = 5;
        }
    }
}

namespace {

// Outline of the rectangle rows top..bottom, columns left..right, clipped to the grid.
void drawOutline(uint8_t* frame, int32_t top, int32_t bottom, int32_t left, int32_t right, uint8_t colour) {
    for (int32_t y = top; y <= bottom; ++y) {
        for (int32_t x = left; x <= right; ++x) {
            const bool edge = y == top || y == bottom || x == left || x == right;
            if (edge && insideGrid(x, y)) frame[cellIndex(x, y)] = colour;
        }
    }
}

}  // namespace

void drawTunnel(DisplayState& state, const DisplayInput& in) {
    // With the song silent, half a step per update keeps the rings moving.
    const float drift = in.sounding ? 0.0f : 0.5f * static_cast<float>(state.updateCount);
    const double g = std::floor(static_cast<double>(in.tick / 6.0f + drift));
    const int64_t whole = wholeToInt(g);
    for (int32_t m = 0; m <= 6; ++m) {
        // The centre is drawn on every update, the other rings three apart and one further out per
        // step: m = 1 and 4 at whole = 10, then 2 and 5 at 11.
        if (m != 0 && floorMod(whole - m, 3) != 0) continue;
        const uint8_t colour =
            m == 0 ? static_cast<uint8_t>(state.lastPart)
                   : static_cast<uint8_t>(floorMod(wholeToInt(std::trunc(g / 3.0 + m)), 5) + 1);
        // Ring 6 spans rows -1 to 12, so only its sides at columns 2 and 28 show.
        drawOutline(state.frame, 5 - m, 6 + m, 14 - 2 * m, 16 + 2 * m, colour);
    }

    // Notes flash at the sides: k mod 4 picks column 0, 1, 31 or none.
    static constexpr int32_t sideColumn[4] = {0, 1, kDisplayColumns - 1, -1};
    for (int32_t i = 0; i < in.noteCount; ++i) {
        const int32_t k = in.notes[i].note;
        const int32_t x = sideColumn[floorMod(k, 4)];
        if (x >= 0)
            state.frame[cellIndex(x, static_cast<int32_t>(floorMod(k, kDisplayRows)))] =
                partColour(in.notes[i].part);
    }
}

void drawRoll(DisplayState& state, const DisplayInput& in) {
    uint8_t* canvas = state.canvas;
    for (int32_t y = 0; y < kDisplayRows; ++y) {
        uint8_t* row = canvas + cellIndex(0, y);
        // Shifting row by row keeps a row's first cell from sliding into the end of the row above.
        std::memmove(row, row + 1, kDisplayColumns - 1);
        row[kDisplayColumns - 1] = 0;
    }
    for (int32_t i = 0; i < in.noteCount; ++i) {
        const PlayedNote& note = in.notes[i];
        const int32_t rise = 12 * (note.note - 36);
        int32_t y = kDisplayRows - 1;
        // Five semitones make one row: note 40 stays on row 11, 41 gives 60 / 60 = 1 and row 10,
        // and 91 or higher reaches row 0. Part 4 stays on the bottom row.
        if (note.part != 4 && rise > 58) y = kDisplayRows - 1 - std::min(rise / 60, 11);
        canvas[cellIndex(kDisplayColumns - 1, y)] = partColour(note.part);
    }
    std::memcpy(state.frame, canvas, sizeof state.frame);
}

void drawScope(DisplayState& state, const DisplayInput& in) {
    if (in.scope == nullptr) return;
    const uint8_t colour = static_cast<uint8_t>(floorMod(wholeToInt(std::trunc(in.tick / 24.0f)), 5) + 1);
    int32_t previous = 0;
    for (int32_t x = 0; x < kDisplayColumns; ++x) {
        // 32 columns, 8 samples apart, span the 256 entries once, starting at the write position.
        const float v = in.scope[(in.scopeWrite + 8u * static_cast<uint32_t>(x)) % 256u];
        const int32_t y = roundClamped(5.5f - 14.0f * v, 0, kDisplayRows - 1);
        // Filling from the previous column's row to this one keeps steep waves connected; column 0
        // has no predecessor and draws a single cell.
        const int32_t from = x == 0 ? y : std::min(previous, y);
        const int32_t to = x == 0 ? y : std::max(previous, y);
        for (int32_t r = from; r <= to; ++r) state.frame[cellIndex(x, r)] = colour;
        previous = y;
    }
}

}  // namespace mpc
