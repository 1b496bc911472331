// Regeneration on a composer of its own, with no plug-in around it: the analysis engine is made
// once at 22050 Hz and reused, the song in play is the engine's, and a song replaced while a
// render call is still running outlives that call (the address-sanitizer build turns a premature
// release into a failure).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/worker/plain_values.h"
#include "worker/composer.h"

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

using test::PlainValues;

struct Rig {
    PlainValues values;
    SoundEngine engine;
    Composer composer{engine, values.port()};
    Rig() { startComposer(composer); }

    // Presses roll as a host would and waits for the engine's new song.
    const Song* rollAndWait() {
        const Song* before = engine.song.load();
        values.plain[paramRoll].store(1.0f);
        EXPECT_TRUE(waitFor([&] { return engine.song.load() != before; }));
        return engine.song.load();
    }
};

TEST(Regenerate, AnalysisEngineIsMadeOnceAt22050AndTheSongInPlayIsTheEngines) {
    Rig rig;
    ASSERT_NE(rig.composer.analysisEngine, nullptr);
    const SoundEngine* analysis = rig.composer.analysisEngine.get();
    EXPECT_EQ(analysis->sampleRate, 22050.0f);
    EXPECT_EQ(analysis->song.load(), nullptr);  // levelling leaves it empty
    {
        // Under requestLock, which the next regeneration takes before it replaces currentSong.
        std::lock_guard<std::mutex> lock(rig.composer.requestLock);
        EXPECT_EQ(rig.engine.song.load(), rig.composer.currentSong);
    }

    const Song* rolled = rig.rollAndWait();
    ASSERT_NE(rolled, nullptr);
    EXPECT_EQ(rig.composer.currentSong, rolled);  // written before the engine's pointer
    EXPECT_EQ(rig.composer.analysisEngine.get(), analysis);
    EXPECT_EQ(rig.composer.analysisEngine->sampleRate, 22050.0f);
    EXPECT_EQ(rig.values.plain[paramRoll].load(), 0.0f);  // the button sprang back through the port
}

TEST(Regenerate, SongReplacedDuringALongRenderCallOutlivesIt) {
    Rig rig;
    const Song* first = rig.engine.song.load();
    const std::string firstName = first->name;

    // This thread plays the audio thread stuck inside one render call that read `first`.
    rig.engine.rendering.store(true);
    rig.engine.renderCount.fetch_add(1);
    const Song* second = rig.rollAndWait();
    ASSERT_NE(second, first);
    // Past the worker's 200 polls of 1 ms: the render call still runs, so `first` must live.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(first->name, firstName);
    EXPECT_EQ(first->tracks[drumsTrack].styleName, "Kit");

    // The call ends; the next regeneration or pass frees it, and songs keep changing.
    rig.engine.rendering.store(false);
    const Song* third = rig.rollAndWait();
    EXPECT_NE(third, second);
}

}  // namespace
}  // namespace mpc
