// The song hand-over under a real audio thread: songs are replaced continuously while another
// thread renders tiny blocks; no song is freed while a render call can still read it (the
// address-sanitizer build turns any such read into a failure) and none is leaked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/engine_constants.h"
#include "engine/playback.h"
#include "generator/song_generator.h"
#include "worker/song_release.h"

namespace mpc {
namespace {

TEST(SongReleaseThreaded, ReplacingSongsWhileRenderingNeverFreesOneInUse) {
    SoundEngine engine;
    setSampleRate(engine, 44100.0);
    WorkerState state;

    float values[engineValueCount];
    for (int32_t i = 0; i < engineValueCount; ++i) values[i] = paramDefault(i);
    values[paramDensity] = 1.0f;  // every event sounds

    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        float left[7];
        float right[7];
        while (!stop.load()) {
            for (int i = 0; i < 7; ++i) left[i] = right[i] = 0.0f;
            render(engine, left, right, 7, values, false, nullptr, 0, 120.0, 0.0);
            for (int i = 0; i < 7; ++i)
                if (!std::isfinite(left[i]) || !std::isfinite(right[i])) finite.store(false);
        }
    });

    Song* current = nullptr;
    for (uint32_t i = 0; i < 1500; ++i) {
        Song* song = new Song;
        generateSong(
            deriveRequest(0x1000u + i, 1 + static_cast<int32_t>(i % 11), nullptr, false, SongRequest{}),
            *song, false, 0, 0);
        Song* old = current;
        current = song;
        engine.song.store(song);
        releaseReplacedSong(state, engine, old);
    }
    stop.store(true);
    audio.join();
    engine.song.store(nullptr);
    delete current;
    EXPECT_TRUE(finite.load());
    EXPECT_EQ(state.retiredCount, 0);  // the render calls are short: nothing needed retiring
}

TEST(SongReleaseThreaded, FullRetiredTableWaitsForTheStuckCallToEnd) {
    SoundEngine engine;
    WorkerState state;
    engine.rendering.store(true);
    engine.renderCount.fetch_add(1);
    for (int i = 0; i < kRetiredSongSlots; ++i) releaseReplacedSong(state, engine, new Song, 0);
    ASSERT_EQ(state.retiredCount, kRetiredSongSlots);

    std::atomic<bool> released{false};
    std::thread audio([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        released.store(true);
        engine.rendering.store(false);  // the stuck render call ends
    });
    releaseReplacedSong(state, engine, new Song, 0);  // no free slot: waits for the call to end
    EXPECT_TRUE(released.load());
    audio.join();
    releaseRetiredSongs(state, engine);
    EXPECT_EQ(state.retiredCount, 0);
}

}  // namespace
}  // namespace mpc
