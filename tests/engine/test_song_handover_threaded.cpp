// The song hand-over between a worker and the audio thread: the worker stores a new song, waits
// until no render call can still hold the old one and frees it, while rendering never stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/playback.h"
#include "engine_rig.h"

namespace mpc {
namespace {

// The worker side of the hand-over: store, then poll while a render that may hold the old song
// is still running (1 ms polls, at most 200), then release it.
void replaceSong(SoundEngine& engine, Song* next, Song*& current) {
    engine.song.store(next);
    if (current != nullptr) {
        const int32_t count = engine.renderCount.load();
        for (int32_t polls = 0; polls < 200 && engine.rendering.load() && engine.renderCount.load() == count;
             ++polls) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // spoil the old song before freeing it, so a late reader would play nonsense
        for (Track& track : current->tracks) {
            for (NoteEvent& e : track.events) e.kind = 0xEE;
            track.loopTicks = -7;
        }
        delete current;
    }
    current = next;
}

TEST(SongHandover, TheAudioThreadNeverSeesAReleasedSong) {
    std::vector<std::unique_ptr<Song>> templates;
    for (int32_t genre = 1; genre <= 4; ++genre) templates.push_back(test::generatedSong(99u + genre, genre));

    auto engine = test::makeEngine(22050.0);
    std::atomic<bool> stop{false};
    std::atomic<bool> bad{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        const test::Values values = test::defaultValues();
        std::vector<float> left(64);
        std::vector<float> right(64);
        while (!stop.load()) {
            render(*engine, left.data(), right.data(), 64, values.data(), false, nullptr, 0, 140.0, 0.0);
            for (float x : left) {
                if (!(x >= -1.0f && x <= 1.0f)) bad = true;
            }
            blocks.fetch_add(1);
        }
    });

    Song* current = nullptr;
    for (int32_t i = 0; i < 60; ++i) {
        replaceSong(*engine, new Song(*templates[i % templates.size()]), current);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    replaceSong(*engine, nullptr, current);
    stop = true;
    audio.join();
    EXPECT_FALSE(bad.load());
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(engine->song.load(), nullptr);
}

}  // namespace
}  // namespace mpc
