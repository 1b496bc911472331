// The picture in the mixer strip: a host with the inline-display feature is asked to draw when
// the picture changes, and gets the 32 x 12 grid scaled to whole square cells in the picture's
// colours; a space too small for one pixel per cell gets no image.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <set>
#include <thread>

#include "engine/parameters.h"
#include "tests/lv2/lv2_host.h"
#include "worker/display_palette.h"

namespace mpc::lv2test {
namespace {

struct Surface {
    unsigned char* data;
    int width;
    int height;
    int stride;
};
struct QueueDraw {
    void* handle;
    void (*queueDraw)(void*);
};
struct DisplayInterface {
    Surface* (*render)(LV2_Handle, uint32_t, uint32_t);
};

std::atomic<int> drawRequests{0};

TEST(InlineDisplay, ThePictureScaledInItsColours) {
    QueueDraw queue{nullptr, [](void*) { drawRequests.fetch_add(1); }};
    const LV2_Feature feature{"http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw", &queue};
    Lv2Host host(44100.0, 512, &feature);
    ASSERT_TRUE(host.open());
    host.controls[paramVisual] = 3.0f;  // "Bars": the part meters as columns
    host.activate();
    const auto* display = static_cast<const DisplayInterface*>(
        lilv_instance_get_extension_data(host.instance, "http://harrisonconsoles.com/lv2/inlinedisplay#interface"));
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(waitForSong(host, ""));
    Position transport;
    for (int b = 0; b < 200; ++b) {  // 2.3 s, over many display refreshes
        host.addPosition(0, transport);
        transport.beats += 512 * transport.bpm / (60.0 * host.rate);
        host.run(512);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(drawRequests.load(), 0);

    struct SizeCase {
        uint32_t w, h;
        int cell;  // 0: no image
    };
    const SizeCase sizes[] = {{64, 24, 2}, {200, 50, 4}, {32, 12, 1}, {300, 20, 1}, {31, 100, 0}, {100, 11, 0}};
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        Surface* s = display->render(lilv_instance_get_handle(host.instance), c.w, c.h);
        if (c.cell == 0) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->width, 32 * c.cell);
        ASSERT_EQ(s->height, 12 * c.cell);
        ASSERT_GE(s->stride, s->width * 4);
        std::set<uint32_t> colours;
        for (int y = 0; y < s->height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(s->data + y * s->stride);
            for (int x = 0; x < s->width; ++x) {
                // each cell one colour: the pixel equals its cell's first pixel
                const auto* first = reinterpret_cast<const uint32_t*>(s->data + (y / c.cell * c.cell) * s->stride);
                ASSERT_EQ(row[x], first[x / c.cell * c.cell]) << x << ", " << y;
                colours.insert(row[x]);
            }
        }
        for (uint32_t argb : colours) {
            bool known = false;
            for (uint32_t rgb : pictureRgbColours) known = known || argb == (0xFF000000u | rgb);
            EXPECT_TRUE(known) << std::hex << argb;
        }
        EXPECT_GE(colours.size(), 2u) << "the picture shows more than the dark ground";
    }
}

}  // namespace
}  // namespace mpc::lv2test
