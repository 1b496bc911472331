// The picture after a state load or a program, as a host sees it: the pixel parameters must
// show what the display draws for the song in play. Loading and programs write the pixel
// parameters too (their saved defaults), and the display writes only the cells that differ from
// what it published last, so without a full rewrite every cell the new picture shares with the
// old one stayed dark. The engine is never run here, so the pictures are still ones: Steps (the
// song's step pattern) and Scope (a flat line, the same for every song), computed in the test
// from the song the request composes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/parameters.h"
#include "engine/sound_engine.h"
#include "generator/request.h"
#include "generator/song_generator.h"
#include "tests/plugin/host_fixture.h"
#include "tests/plugin/worker_rig.h"
#include "worker/display.h"

namespace mpc::testhost {
namespace {

using Picture = std::vector<std::uint8_t>;

constexpr float densityDefault = 0.5f;  // the chunks keep the density at its default

// The extension of a state saved while the song of `r` plays.
ChunkExtension extensionOf(const SongRequest& r) {
    // As the plug-in saves it once the song is composed: the song's own key.
    Song song;
    generateSong(r, song, false, 9, 1);
    return toExtension(r, song.key, song.mode, false);
}

// What the display draws for the song of `request` with the engine never run.
Picture stillPicture(const SongRequest& request, float visual, std::int32_t* songStyle = nullptr) {
    Song song;
    generateSong(request, song, false, 9, 1);
    if (songStyle != nullptr) *songStyle = song.visualStyle;
    SoundEngine idle;
    DisplayState state;
    displayNewSong(state, song.visualStyle);
    std::mt19937_64 random(1);
    updateDisplay(state, idle, &song, visual, densityDefault, random, PixelCells{});
    return Picture(std::begin(state.frame), std::end(state.frame));
}

Picture shownPicture(TestHost& host) {
    Picture picture(static_cast<size_t>(kDisplayCells));
    for (std::int32_t n = 0; n < kDisplayCells; ++n) {
        picture[static_cast<size_t>(n)] =
            static_cast<std::uint8_t>(std::lround(host.getParameter(kFirstPixelParam + n) * 5.0f));
    }
    return picture;
}

std::string printed(const Picture& picture) {
    std::string text = "\n";
    for (std::int32_t y = 0; y < kDisplayRows; ++y) {
        for (std::int32_t x = 0; x < kDisplayColumns; ++x) {
            const std::uint8_t c = picture[static_cast<size_t>(y * kDisplayColumns + x)];
            text += c == 0 ? '.' : static_cast<char>('0' + c);
        }
        text += '\n';
    }
    return text;
}

// Waits until the host sees `expected`; on a timeout, says what it saw instead.
::testing::AssertionResult showsPicture(TestHost& host, const Picture& expected) {
    if (waitUntil([&] { return shownPicture(host) == expected; }, workerWaitMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected" << printed(expected) << "shown" << printed(shownPicture(host));
}

struct StyleCase {
    const char* name;
    float visual;  // plain value of "visual"
};

const StyleCase stillStyles[] = {{"Scope", kStyleScope}, {"Steps", kStyleSteps}};

TEST(PictureAfterLoad, ThePixelParametersShowTheLoadedSongInEveryStillStyle) {
    for (const StyleCase& style : stillStyles) {
        TestHost host;
        ASSERT_TRUE(host.open());
        host.setParameter(paramVisual, style.visual / 8.0f);
        const std::vector<std::uint8_t> base = host.getChunk();
        ASSERT_TRUE(showsPicture(host, stillPicture(toRequest(inPlay(host)), style.visual)))
            << style.name << " start-up song";

        for (std::uint32_t seed : {0x1234u, 0xBEEF01u, 0x7u, 0xC0FFEEu, 0x51DEu}) {
            const SongRequest request = deriveRequest(seed, 1 + static_cast<std::int32_t>(seed % 11), nullptr,
                                                      false, initialRequest());
            std::vector<std::uint8_t> chunk = base;
            ASSERT_TRUE(writeExtension(chunk, extensionOf(request)));
            ASSERT_EQ(host.setChunk(chunk), 1);
            EXPECT_TRUE(showsPicture(host, stillPicture(request, style.visual)))
                << style.name << " seed " << seed;
            // Read-outs are saved at their defaults: the state saves as it was loaded.
            EXPECT_EQ(host.getChunk(), chunk) << style.name << " seed " << seed;
        }
    }
}

// A program sets the pixel parameters to their default too; the song and "Auto" stay, so the
// picture must come back as it was.
TEST(PictureAfterLoad, AProgramLeavesThePictureOfTheSongInPlay) {
    TestHost host;
    ASSERT_TRUE(host.open());
    // The program of the genre value in place: the worker has no genre change to act on.
    const std::int32_t genre = static_cast<std::int32_t>(std::lround(host.getParameter(paramGenre) * 11.0f));
    const std::int32_t program = genre == 0 ? 11 : genre - 1;

    SongRequest request;
    std::int32_t songStyle = 0;
    Picture expected;
    for (std::uint32_t seed = 1; seed < 4000; ++seed) {
        request = deriveRequest(seed, genre, nullptr, false, initialRequest());
        expected = stillPicture(request, kStyleAuto, &songStyle);
        if (songStyle == kStyleScope || songStyle == kStyleSteps) break;
    }
    ASSERT_TRUE(songStyle == kStyleScope || songStyle == kStyleSteps)
        << "no song with a still style of its own";

    std::vector<std::uint8_t> chunk = host.getChunk();  // "visual" at its default, Auto
    ASSERT_TRUE(writeExtension(chunk, extensionOf(request)));
    ASSERT_EQ(host.setChunk(chunk), 1);
    ASSERT_TRUE(showsPicture(host, expected)) << "after the load";

    host.dispatch(effSetProgram, 0, program);
    EXPECT_TRUE(showsPicture(host, expected)) << "after the program";
    EXPECT_TRUE(sameWords(toRequest(inPlay(host)), request));
}

}  // namespace
}  // namespace mpc::testhost
