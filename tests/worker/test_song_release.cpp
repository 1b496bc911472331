// Release of a replaced song: freed at once when no render call is running, kept while the
// render call that may read it is still in progress, and freed once the engine has moved on.
#include <gtest/gtest.h>

#include "worker/song_release.h"

namespace mpc {
namespace {

// Simulates the audio thread sitting inside one render call.
void enterRenderCall(SoundEngine& engine) {
    engine.rendering.store(true);
    engine.renderCount.fetch_add(1);
}

TEST(SongRelease, IdleEngineFreesTheOldSongAtOnce) {
    SoundEngine engine;
    WorkerState state;
    releaseReplacedSong(state, engine, new Song);
    EXPECT_EQ(state.retiredCount, 0);
    releaseReplacedSong(state, engine, nullptr);  // the first song has no predecessor
    EXPECT_EQ(state.retiredCount, 0);
}

TEST(SongRelease, SongOutlivesARenderCallLongerThanThePolls) {
    SoundEngine engine;
    WorkerState state;
    enterRenderCall(engine);
    Song* old = new Song;
    releaseReplacedSong(state, engine, old, 3);
    ASSERT_EQ(state.retiredCount, 1);
    EXPECT_EQ(state.retired[0].song, old);

    releaseRetiredSongs(state, engine);  // same call still running: kept
    EXPECT_EQ(state.retiredCount, 1);

    enterRenderCall(engine);  // a later call has started: it reads the new pointer
    releaseRetiredSongs(state, engine);
    EXPECT_EQ(state.retiredCount, 0);
    EXPECT_EQ(state.retired[0].song, nullptr);
}

TEST(SongRelease, EndOfTheRenderCallFreesARetiredSong) {
    SoundEngine engine;
    WorkerState state;
    enterRenderCall(engine);
    releaseReplacedSong(state, engine, new Song, 1);
    ASSERT_EQ(state.retiredCount, 1);
    engine.rendering.store(false);
    // The next replacement first frees what the engine has moved past, then its own old song.
    releaseReplacedSong(state, engine, new Song, 1);
    EXPECT_EQ(state.retiredCount, 0);
}

TEST(SongRelease, SeveralSongsWaitOnOneStuckCall) {
    SoundEngine engine;
    WorkerState state;
    enterRenderCall(engine);
    for (int i = 0; i < kRetiredSongSlots; ++i) releaseReplacedSong(state, engine, new Song, 0);
    EXPECT_EQ(state.retiredCount, kRetiredSongSlots);
    engine.rendering.store(false);
    releaseRetiredSongs(state, engine);
    EXPECT_EQ(state.retiredCount, 0);
}

TEST(SongRelease, DestroyingTheStateFreesRetiredSongs) {
    // Leak checkers (the address-sanitizer build) see a leak here if the destructor forgets them.
    SoundEngine engine;
    enterRenderCall(engine);
    WorkerState state;
    releaseReplacedSong(state, engine, new Song, 0);
    releaseReplacedSong(state, engine, new Song, 0);
    EXPECT_EQ(state.retiredCount, 2);
}

}  // namespace
}  // namespace mpc
