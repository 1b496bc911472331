// The song code read-out through the host: after the start-up song, a roll, a mutate, dice, a
// roll with the key held and a chunk load its text is the code of the request in play (the one
// the state chunk carries); a code longer than a host's display buffer is cut with a mark; the
// read-out is saved at its default, and a chunk saved before it existed still loads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generator/request.h"
#include "generator/song_code.h"
#include "plugin/parameter_table.h"
#include "tests/plugin/worker_rig.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

constexpr std::size_t displayChars = 31;  // a host's 32-byte display buffer

SongSelection selectionOf(const ChunkExtension& e) {
    return {toRequest(e), e.keyHeld, e.heldKey, e.heldMode};
}

// The read-out decodes to the request in play, held key included.
void expectCodeOfTheSongInPlay(TestHost& host, const char* what) {
    SCOPED_TRACE(what);
    const std::string shown = host.paramDisplay(paramSongCode);
    const SongSelection playing = selectionOf(inPlay(host));
    SongSelection back;
    std::string reason;
    ASSERT_TRUE(decodeSongCode(shown, back, reason)) << "\"" << shown << "\": " << reason;
    EXPECT_TRUE(back == playing) << shown;
}

// Loads chunk into a fresh host and waits until the song it carries is composed and its
// read-outs rebuilt: the load puts the read-outs at their saved defaults (0), the rebuild
// nudges the info values, the song code's last.
bool loadAndWait(TestHost& host, const std::vector<std::uint8_t>& chunk) {
    ChunkExtension carried;
    if (!readExtension(chunk, carried)) return false;
    if (host.setChunk(chunk) != 1) return false;
    return waitUntil(
        [&] {
            const float v71 = pulseMark(host);
            return v71 != 0.0f && host.getParameter(paramSongCode) == infoValue(infoTextCount, v71) &&
                   sameWords(toRequest(inPlay(host)), toRequest(carried));
        },
        workerWaitMs);
}

// The chunk entry of the parameter with `key`: its plain and normalized value. False when absent.
bool chunkEntry(const std::vector<std::uint8_t>& chunk, const std::string& key, float& plain,
                float& normalized) {
    std::size_t p = 12;
    for (std::int32_t i = 0; i < parameterTotal && p < chunk.size(); ++i) {
        const std::size_t length = chunk[p];
        if (std::string(reinterpret_cast<const char*>(chunk.data() + p + 1), length) == key) {
            std::memcpy(&plain, chunk.data() + p + 1 + length, 4);
            std::memcpy(&normalized, chunk.data() + p + 5 + length, 4);
            return true;
        }
        p += 1 + length + 8;
    }
    return false;
}

// The chunk as an instrument without the song code read-out wrote it: that entry left out.
std::vector<std::uint8_t> withoutSongCodeEntry(const std::vector<std::uint8_t>& chunk) {
    std::size_t p = 12;
    for (std::int32_t i = 0; i < parameterTotal && p < chunk.size(); ++i) {
        const std::size_t length = chunk[p];
        if (std::string(reinterpret_cast<const char*>(chunk.data() + p + 1), length) == "songcode") {
            std::vector<std::uint8_t> out(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(p));
            out.insert(out.end(), chunk.begin() + static_cast<std::ptrdiff_t>(p + 1 + length + 8),
                       chunk.end());
            const std::uint32_t count = static_cast<std::uint32_t>(parameterTotal - 1);
            for (int b = 0; b < 4; ++b) out[8 + b] = static_cast<std::uint8_t>(count >> (8 * b));
            return out;
        }
        p += 1 + length + 8;
    }
    ADD_FAILURE() << "no songcode entry";
    return chunk;
}

}  // namespace

TEST(SongCodeReadout, ShowsTheCodeOfTheSongInPlayAfterEveryWayToANewSong) {
    TestHost host;
    ASSERT_TRUE(host.open());
    EXPECT_EQ(host.paramName(paramSongCode), "Song Code");
    EXPECT_EQ(host.dispatch(effCanBeAutomated, paramSongCode), 0);
    expectCodeOfTheSongInPlay(host, "start-up song");
    ASSERT_EQ(host.paramDisplay(paramSongCode).size(), 9u) << "a plain song takes the short form";

    ASSERT_TRUE(press(host, rollButton));
    expectCodeOfTheSongInPlay(host, "roll");
    ASSERT_TRUE(press(host, mutateButton));
    ASSERT_TRUE(inPlay(host).anyLocked);
    expectCodeOfTheSongInPlay(host, "mutate");
    ASSERT_TRUE(press(host, rollButton));
    ASSERT_TRUE(press(host, diceButton + 2));
    expectCodeOfTheSongInPlay(host, "bass dice");
    host.setParameter(lockKeyParam, 1.0f);
    ASSERT_TRUE(press(host, rollButton));
    ASSERT_TRUE(inPlay(host).keyHeld);
    expectCodeOfTheSongInPlay(host, "roll with the key held");
    ASSERT_TRUE(press(host, prevButton));
    expectCodeOfTheSongInPlay(host, "prev");
}

TEST(SongCodeReadout, ChunkLoadsShowTheLoadedSongAndLongCodesAreMarkedAsCut) {
    struct Case {
        const char* what;
        int wordsChanged;  // pattern words 0.. replaced, the rest as the seed derives them
        bool keyHeld;
        bool fits;
    };
    const Case cases[] = {
        {"plain request", 0, false, true},
        {"two words and a held key", 2, true, true},
        {"five words", 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SongRequest request = deriveRequest(0x5EEDC0DEu, 8, nullptr, false, initialRequest());
        for (int i = 0; i < c.wordsChanged; ++i)
            request.patternSeeds[i] ^= 0x0BADF00Du + static_cast<std::uint32_t>(i);
        request.anyLocked = c.wordsChanged > 0;
        const ChunkExtension extension = toExtension(request, 2, 3, c.keyHeld);
        const std::string whole = encodeSongCode(selectionOf(extension));
        ASSERT_EQ(whole.size() <= displayChars, c.fits) << whole;

        TestHost blank;
        ASSERT_TRUE(blank.open());
        std::vector<std::uint8_t> chunk = blank.getChunk();
        ASSERT_TRUE(writeExtension(chunk, extension));

        TestHost host;
        ASSERT_TRUE(host.open());
        ASSERT_TRUE(loadAndWait(host, chunk));
        if (c.fits) {
            expectCodeOfTheSongInPlay(host, "loaded");
            EXPECT_EQ(host.paramDisplay(paramSongCode), whole);
        } else {
            EXPECT_EQ(host.paramDisplay(paramSongCode), whole.substr(0, displayChars - 3) + "...");
        }
    }
}

TEST(SongCodeReadout, IsSavedAtItsDefaultAndOldChunksWithoutItLoad) {
    TestHost source;
    ASSERT_TRUE(source.open());
    ASSERT_TRUE(press(source, rollButton));
    ASSERT_NE(source.getParameter(paramSongCode), 0.0f) << "the rebuild nudges the read-out";
    const std::vector<std::uint8_t> saved = source.getChunk();
    float plain = -1.0f, normalized = -1.0f;
    ASSERT_TRUE(chunkEntry(saved, "songcode", plain, normalized));
    EXPECT_EQ(plain, 0.0f);
    EXPECT_EQ(normalized, 0.0f);
    ASSERT_TRUE(press(source, rollButton));
    const std::vector<std::uint8_t> again = source.getChunk();
    ASSERT_TRUE(chunkEntry(again, "songcode", plain, normalized));
    EXPECT_EQ(normalized, 0.0f) << "a re-save after another song writes the same entry";

    // A chunk from before the read-out: every other entry restores, the read-out shows the song.
    const std::vector<std::uint8_t> old = withoutSongCodeEntry(saved);
    ASSERT_EQ(old.size(), saved.size() - (1 + 8 + 8));
    TestHost reopened;
    ASSERT_TRUE(reopened.open());
    ASSERT_TRUE(loadAndWait(reopened, old));
    expectCodeOfTheSongInPlay(reopened, "old chunk");
    ChunkExtension savedExtension;
    ASSERT_TRUE(readExtension(saved, savedExtension));
    EXPECT_TRUE(selectionOf(inPlay(reopened)) == selectionOf(savedExtension));
    EXPECT_EQ(reopened.getChunk().size(), saved.size()) << "the re-save carries the read-out again";
}
