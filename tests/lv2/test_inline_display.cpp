// The picture in the mixer strip: a host with the inline-display feature is asked to draw when
// the picture changes, and gets the 32 x 12 grid scaled to whole square cells in the picture's
// colours; a space too small for one pixel per cell gets no image, one too large for any strip
// the largest picture. A restored state shows its song's picture whole (the restore leaves the
// picture's cells to the display).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "engine/parameters.h"
#include "engine/sound_engine.h"
#include "generator/request.h"
#include "generator/song_generator.h"
#include "tests/lv2/lv2_host.h"
#include "worker/composer.h"
#include "worker/display.h"
#include "worker/display_palette.h"
#include "worker/request_record.h"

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
    const auto* display = static_cast<const DisplayInterface*>(lilv_instance_get_extension_data(
        host.instance, "http://harrisonconsoles.com/lv2/inlinedisplay#interface"));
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
    // Sizes beyond any strip get the largest picture (64-pixel cells), never an exception.
    const SizeCase sizes[] = {{64, 24, 2},
                              {200, 50, 4},
                              {32, 12, 1},
                              {300, 20, 1},
                              {31, 100, 0},
                              {100, 11, 0},
                              {2048, 768, 64},
                              {32 * 4096, 12 * 4096, 64},
                              {UINT32_MAX, UINT32_MAX, 64}};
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
                const auto* first =
                    reinterpret_cast<const uint32_t*>(s->data + (y / c.cell * c.cell) * s->stride);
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

// The colour codes of a picture rendered one pixel per cell; 255 for a colour not in the palette.
std::vector<uint8_t> renderedCodes(const Surface& s) {
    std::vector<uint8_t> codes;
    for (int y = 0; y < 12; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(s.data + y * s.stride);
        for (int x = 0; x < 32; ++x) {
            uint8_t code = 255;
            for (uint8_t c = 0; c < pictureColourCount; ++c) {
                if (row[x] == (0xFF000000u | pictureRgbColours[c])) code = c;
            }
            codes.push_back(code);
        }
    }
    return codes;
}

TEST(InlineDisplay, ARestoredStateShowsItsSongsPictureWhole) {
    Lv2Host host(44100.0, 512);
    ASSERT_TRUE(host.open());
    host.controls[paramVisual] = 8.0f;  // "Steps": with nothing run, the song's still step pattern
    host.activate();
    const auto* display = static_cast<const DisplayInterface*>(lilv_instance_get_extension_data(
        host.instance, "http://harrisonconsoles.com/lv2/inlinedisplay#interface"));
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(waitForSong(host, ""));
    for (uint32_t seed : {0x1234u, 0xBEEF01u, 0xC0FFEEu}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const SongRequest request =
            deriveRequest(seed, 1 + static_cast<int32_t>(seed % 11), nullptr, false, initialRequest());
        Song song;
        generateSong(request, song, false, 9, 1);
        SoundEngine idle;
        DisplayState state;
        displayNewSong(state, song.visualStyle);
        std::mt19937_64 random(1);
        updateDisplay(state, idle, &song, 8.0f, paramDefault(paramDensity), random, PixelCells{});
        const std::vector<uint8_t> expected(std::begin(state.frame), std::end(state.frame));

        std::vector<uint8_t> record;
        appendRequestRecord(record, RequestState{request, song.key, song.mode, false});
        const std::string before = songCode(host);
        ASSERT_EQ(host.restoreProperties(
                      {{"urn:veldmoor:instrument#request", "http://lv2plug.in/ns/ext/atom#Chunk", record}}),
                  0);
        ASSERT_TRUE(waitForSong(host, before));
        std::vector<uint8_t> shown;
        for (int tries = 0; tries < 2000 && shown != expected; ++tries) {
            Surface* s = display->render(lilv_instance_get_handle(host.instance), 32, 12);
            ASSERT_NE(s, nullptr);
            shown = renderedCodes(*s);
            if (shown != expected) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(shown, expected);
    }
}

}  // namespace
}  // namespace mpc::lv2test
