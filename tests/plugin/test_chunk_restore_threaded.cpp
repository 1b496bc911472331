// A loaded state chunk through the host: the worker composes the chunk's song without writing
// any parameter, with the chunk's held key, records it in the history, and the genre value that
// came with the chunk composes no second song.
#include <gtest/gtest.h>

#include "tests/plugin/worker_rig.h"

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
    EXPECT_EQ(target.getParameter(36), 0.9f);   // not reset to the centre
    EXPECT_EQ(target.getParameter(60), 0.01f);  // not the song's suggestion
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

// A host saving right after it loaded a project (or a session manager taking a snapshot) gets
// the loaded song, not the one it replaces, although that song is still being composed; a second
// load before the first is composed is the one saved. Reopening the saved chunk plays the loaded
// song, and once the worker has composed it the save is unchanged.
TEST(ChunkRestore, ASaveRightAfterALoadWritesTheLoadedRequest) {
    TestHost host;
    ASSERT_TRUE(host.open());
    const std::vector<std::uint8_t> blank = host.getChunk();
    struct Load {
        std::uint32_t seed;
        std::int32_t genre;
        std::int32_t heldKey;
        std::int32_t heldMode;
        bool keyHeld;
    };
    const Load loads[] = {{0x13572468u, 8, 2, 0, false}, {0x0F1E2D3Cu, 3, 7, 4, true}};
    ChunkExtension last;
    for (const Load& load : loads) {
        ChunkExtension fields;
        ASSERT_TRUE(readExtension(blank, fields));
        fields.seed = load.seed;
        fields.harmonySeed = load.seed ^ 0x55u;
        fields.soundSeeds[2] = load.seed + 2u;
        fields.patternSeeds[4] = load.seed + 4u;
        fields.genre = load.genre;
        fields.anyLocked = true;
        fields.heldKey = load.heldKey;
        fields.heldMode = load.heldMode;
        fields.keyHeld = load.keyHeld;
        std::vector<std::uint8_t> chunk = blank;
        ASSERT_TRUE(writeExtension(chunk, fields));
        ASSERT_EQ(host.setChunk(chunk), 1);

        const ChunkExtension saved = inPlay(host);  // at once: the worker has not composed it yet
        EXPECT_TRUE(sameWords(toRequest(saved), toRequest(fields)))
            << std::hex << load.seed << " saved as " << saved.seed;
        EXPECT_EQ(saved.heldKey, load.heldKey);
        EXPECT_EQ(saved.heldMode, load.heldMode);
        EXPECT_EQ(saved.keyHeld, load.keyHeld);
        last = fields;
    }

    // The saved chunk reopens the last loaded song.
    const std::vector<std::uint8_t> savedChunk = host.getChunk();
    TestHost reopened;
    ASSERT_TRUE(reopened.open());
    const float mark = pulseMark(reopened);
    ASSERT_EQ(reopened.setChunk(savedChunk), 1);
    ASSERT_TRUE(waitForSong(
        reopened, mark, [&](const ChunkExtension& e) { return sameWords(toRequest(e), toRequest(last)); }));
    EXPECT_EQ(reopened.paramDisplay(72), "SEED 0F1E2D3C *");

    // Once composed, the request in play is the loaded one and the save says the same.
    ASSERT_TRUE(waitUntil([&] { return host.paramDisplay(72) == "SEED 0F1E2D3C *"; }, workerWaitMs));
    // The last load holds its key, so the held key stays too (without it, the held key would
    // follow the composed song, as after any song).
    const ChunkExtension settled = inPlay(host);
    EXPECT_TRUE(sameWords(toRequest(settled), toRequest(last)));
    EXPECT_TRUE(settled.keyHeld);
    EXPECT_EQ(settled.heldKey, last.heldKey);
    EXPECT_EQ(settled.heldMode, last.heldMode);
}

}  // namespace
