// Life: each played note drops a glider into the persistent canvas, and the canvas runs Conway's
// rule on the 12 x 32 torus, one generation per sixteenth step (every third update when silent).
#include <cmath>
#include <cstring>

#include "worker/display_styles.h"

namespace mpc {

namespace {

// A glider whose 3 x 3 box has its top-left corner at (row r, column c), wrapping on the torus.
void placeGlider(uint8_t* canvas, int64_t r, int64_t c, uint8_t colour) {
    static constexpr int32_t shape[5][2] = {{0, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};  // {row, column}
    for (const auto& cell : shape) {
        const int32_t y = static_cast<int32_t>(floorMod(r + cell[0], kDisplayRows));
        const int32_t x = static_cast<int32_t>(floorMod(c + cell[1], kDisplayColumns));
        canvas[cellIndex(x, y)] = colour;
    }
}

// The colour most frequent among three neighbour colours, the lower one on a tie.
uint8_t birthColour(const uint8_t* colours) {
    uint8_t best = 0;
    int32_t bestCount = 0;
    for (int32_t i = 0; i < 3; ++i) {
        int32_t count = 0;
        for (int32_t j = 0; j < 3; ++j) count += colours[j] == colours[i] ? 1 : 0;
        if (count > bestCount || (count == bestCount && colours[i] < best)) {
            best = colours[i];
            bestCount = count;
        }
    }
    return best;
}

// One generation, computed entirely from the old canvas.
void stepGeneration(uint8_t* canvas) {
    uint8_t next[kDisplayCells];
    for (int32_t y = 0; y < kDisplayRows; ++y) {
        for (int32_t x = 0; x < kDisplayColumns; ++x) {
            uint8_t colours[8];
            int32_t live = 0;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    const int32_t ny = static_cast<int32_t>(floorMod(y + dy, kDisplayRows));
                    const int32_t nx = static_cast<int32_t>(floorMod(x + dx, kDisplayColumns));
                    const uint8_t c = canvas[cellIndex(nx, ny)];
                    if (c != 0) colours[live++] = c;
                }
            }
            const uint8_t self = canvas[cellIndex(x, y)];
            uint8_t result = 0;
            if (self != 0 && (live == 2 || live == 3)) {
                result = self;
            } else if (self == 0 && live == 3) {
                result = birthColour(colours);
            }
            next[cellIndex(x, y)] = result;
        }
    }
    std::memcpy(canvas, next, sizeof next);
}

}  // namespace

void drawLife(DisplayState& state, const DisplayInput& in) {
    for (int32_t i = 0; i < in.noteCount; ++i) {
        const PlayedNote& note = in.notes[i];
        const int64_t row = floorMod(static_cast<int64_t>(state.updateCount) + 7 * note.note, kDisplayRows);
        placeGlider(state.canvas, row, noteColumn(note.note), partColour(note.part));
    }

    const double step = static_cast<double>(std::trunc(in.tick / 6.0f));
    const bool due = in.sounding ? step != state.lastStep : state.updateCount % 3 == 0;
    if (due) {
        state.lastStep = step;
        stepGeneration(state.canvas);
    }
    std::memcpy(state.frame, state.canvas, sizeof state.frame);
}

}  // namespace mpc
