// The picture scaled into an ARGB32 image: each cell a square of whole pixels in its colour.
#include "lv2/inline_display.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/shared_field.h"
#include "worker/display.h"
#include "worker/display_palette.h"

namespace mpc {

InlineDisplaySurface* renderPicture(InlineDisplay& display, const float* cells, uint32_t w, uint32_t h) {
    // A host asking for more space than any strip has gets the largest picture, not a giant one.
    const uint32_t cell = std::min({w / kDisplayColumns, h / kDisplayRows, maxPictureCell});
    if (cell == 0) return nullptr;
    const uint32_t width = cell * kDisplayColumns;
    const uint32_t height = cell * kDisplayRows;
    try {
        display.pixels.assign(static_cast<size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        display.pixels = {};
        return nullptr;  // nothing throws back through the host's C call
    }
    for (int32_t y = 0; y < kDisplayRows; ++y) {
        for (int32_t x = 0; x < kDisplayColumns; ++x) {
            // The composer's display writes the cells on its own thread.
            float v = loadRelaxed(cells[y * kDisplayColumns + x]);
            if (!(v == v)) v = 0.0f;
            const long code = std::clamp(std::lround(static_cast<double>(v) * 5.0), 0L, 5L);
            const uint32_t argb = 0xFF000000u | pictureRgbColours[code];
            for (uint32_t py = 0; py < cell; ++py) {
                uint32_t* row =
                    display.pixels.data() + (static_cast<size_t>(y) * cell + py) * width + x * cell;
                std::fill(row, row + cell, argb);
            }
        }
    }
    display.surface.data = reinterpret_cast<unsigned char*>(display.pixels.data());
    display.surface.width = static_cast<int>(width);
    display.surface.height = static_cast<int>(height);
    display.surface.stride = static_cast<int>(width * sizeof(uint32_t));
    return &display.surface;
}

}  // namespace mpc
