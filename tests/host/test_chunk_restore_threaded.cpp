// A loaded state chunk through the host: the worker composes the chunk's song without writing
// any parameter, with the chunk's held key, records it in the history, and the genre value that
// came with the chunk composes no second song.
#include <gtest/gtest.h>

#include "tests/host/worker_rig.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

TEST(ChunkRestore, ComposesTheChunksSongWithoutWriteBackOrASecondSong) {
    TestHost source;
    ASSERT_TRUE(source.open());
    const float sourceMark = pulseMark(source);
    source.setParameter(genreParam, 5.0f / 11.0f);
    ASSERT_TRUE(waitForSong(source, sourceMark, [](const ChunkExtension& e) { return e.genre == 5; }));
    source.setParameter(lockKeyParam, 1.0f);
    ASSERT_TRUE(press(source, rollButton));  // key held: the chunk carries keyHeld
    source.setParameter(36, 0.9f);           // user settings saved with the chunk
    source.setParameter(60, 0.01f);
    const std::vector<std::uint8_t> chunk = source.getChunk();
    ChunkExtension saved;
    ASSERT_TRUE(readExtension(chunk, saved));
    ASSERT_TRUE(saved.keyHeld);

    TestHost target;
    ASSERT_TRUE(target.open());
    const float startMark = pulseMark(target);
    ASSERT_EQ(target.setChunk(chunk), 1);
    // The request is recorded a moment before the texts are rebuilt: wait for both. The chunk's
    // own info values show in between, so the rebuild is counted on the target's pulse.
    ASSERT_TRUE(waitUntil(
        [&] {
            return sameWords(toRequest(inPlay(target)), toRequest(saved)) &&
                   rebuildsBetween(startMark, pulseMark(target)) == 1;
        },
        workerWaitMs));
    sleepMs(800);  // past the genre debounce: the chunk's genre 5 must not compose again

    const ChunkExtension restored = inPlay(target);
    EXPECT_TRUE(sameWords(toRequest(restored), toRequest(saved)));
    EXPECT_EQ(restored.heldKey, saved.heldKey);
    EXPECT_EQ(restored.heldMode, saved.heldMode);
    EXPECT_TRUE(restored.keyHeld);
    EXPECT_EQ(target.getParameter(36), 0.9f);  // not reset to the centre
    EXPECT_EQ(target.getParameter(60), 0.01f); // not the song's suggestion
    // The info parameters' values came with the chunk; since then exactly one rebuild of the
    // target's own (its start-up song, then the restored one).
    EXPECT_EQ(rebuildsBetween(startMark, pulseMark(target)), 1);
    const std::string keyText = target.paramDisplay(73);
    EXPECT_NE(keyText.find("(locked)"), std::string::npos) << keyText;

    // The restored song is in the history after the start-up song.
    ASSERT_TRUE(press(target, prevButton));
    EXPECT_EQ(inPlay(target).seed, 0x3C7A91D6u);
    ASSERT_TRUE(press(target, nextButton));
    EXPECT_TRUE(sameWords(toRequest(inPlay(target)), toRequest(saved)));
}

}  // namespace
