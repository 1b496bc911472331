// Regeneration on the plug-in object itself (linked in, with its worker running): the analysis
// engine is made once at 22050 Hz and reused, the song in play is the engine's, and a song
// replaced while a render call is still running outlives that call (the address-sanitizer build
// turns a premature release into a failure).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "plugin/veldmoor.h"

namespace mpc {
namespace {

bool waitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Presses roll through the value cell, as a host would, and waits for the engine's new song.
const Song* rollAndWait(Veldmoor& plugin) {
    const Song* before = plugin.engine->song.load();
    plugin.setNormalizedValue(paramRoll, 1.0f);
    EXPECT_TRUE(waitFor([&] { return plugin.engine->song.load() != before; }));
    return plugin.engine->song.load();
}

TEST(Regenerate, AnalysisEngineIsMadeOnceAt22050AndTheSongInPlayIsTheEngines) {
    Veldmoor plugin;
    ASSERT_NE(plugin.analysisEngine, nullptr);
    const SoundEngine* analysis = plugin.analysisEngine.get();
    EXPECT_EQ(analysis->sampleRate, 22050.0f);
    EXPECT_EQ(analysis->song.load(), nullptr);  // levelling leaves it empty
    {
        // Under requestLock, which the next regeneration takes before it replaces currentSong.
        std::lock_guard<std::mutex> lock(plugin.requestLock);
        EXPECT_EQ(plugin.engine->song.load(), plugin.currentSong);
    }

    const Song* rolled = rollAndWait(plugin);
    ASSERT_NE(rolled, nullptr);
    EXPECT_EQ(plugin.currentSong, rolled);  // written before the engine's pointer
    EXPECT_EQ(plugin.analysisEngine.get(), analysis);
    EXPECT_EQ(plugin.analysisEngine->sampleRate, 22050.0f);
}

TEST(Regenerate, SongReplacedDuringALongRenderCallOutlivesIt) {
    Veldmoor plugin;
    const Song* first = plugin.engine->song.load();
    const std::string firstName = first->name;

    // This thread plays the audio thread stuck inside one render call that read `first`.
    plugin.engine->rendering.store(true);
    plugin.engine->renderCount.fetch_add(1);
    const Song* second = rollAndWait(plugin);
    ASSERT_NE(second, first);
    // Past the worker's 200 polls of 1 ms: the render call still runs, so `first` must live.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(first->name, firstName);
    EXPECT_EQ(first->tracks[drumsTrack].styleName, "Kit");

    // The call ends; the next regeneration or pass frees it, and songs keep changing.
    plugin.engine->rendering.store(false);
    const Song* third = rollAndWait(plugin);
    EXPECT_NE(third, second);
}

}  // namespace
}  // namespace mpc
