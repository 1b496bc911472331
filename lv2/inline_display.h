// The picture in a host's mixer strip through the inline-display extension Ardour offers: the
// 32 x 12 grid scaled to whole pixels per cell, in the picture's colours. The extension's three
// records are declared here as the host documents them.
#pragma once

#include <lv2/core/lv2.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace mpc {

constexpr const char* inlineDisplayInterfaceUri = "http://harrisonconsoles.com/lv2/inlinedisplay#interface";
constexpr const char* inlineDisplayQueueDrawUri = "http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw";

// An ARGB32 image (premultiplied, native-endian 32-bit pixels) the plug-in owns.
struct InlineDisplaySurface {
    unsigned char* data;
    int width;
    int height;
    int stride;  // bytes per row
};

// The host's feature: run() asks it to call render soon.
struct InlineDisplayFeature {
    void* handle;
    void (*queueDraw)(void* handle);
};

// The plug-in's extension data: render at most w x h pixels, on a host thread that is not the
// audio thread.
struct InlineDisplayInterface {
    InlineDisplaySurface* (*render)(LV2_Handle instance, uint32_t w, uint32_t h);
};

struct InlineDisplay {
    const InlineDisplayFeature* host = nullptr;  // null: the host has no inline display
    std::atomic<uint32_t> changes{0};            // picture changes written by the composer's display
    uint32_t drawn = 0;                          // changes run() last asked the host to draw
    std::vector<uint32_t> pixels;                // the last image rendered
    InlineDisplaySurface surface{};
};

constexpr uint32_t maxPictureCell = 64;  // pixels a side: at most 2048 x 768

// Draws cells (colour / 5 per cell, 384 of them) into display's image, each cell a square of
// whole pixels as large as w x h holds up to maxPictureCell; null when w x h cannot hold one
// pixel per cell or the image cannot be had. Never throws.
InlineDisplaySurface* renderPicture(InlineDisplay& display, const float* cells, uint32_t w, uint32_t h);

// From run(): asks the host to draw when the picture changed since it last asked.
inline void queuePictureDraw(InlineDisplay& display) {
    const uint32_t changes = display.changes.load(std::memory_order_relaxed);
    if (display.host == nullptr || display.host->queueDraw == nullptr || changes == display.drawn) return;
    display.drawn = changes;
    display.host->queueDraw(display.host->handle);
}

}  // namespace mpc
