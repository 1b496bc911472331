// Songs restored from state chunks, as a host sees and keeps them: the info read-outs of a
// restored worked song, a saved project reopened in new instances playing the same song, and
// the chunk a fixed state writes being the same bytes on every target.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "generator/info_texts.h"
#include "generator/request.h"
#include "generator/song_generator.h"
#include "plugin/parameter_table.h"
#include "tests/fnv1a.h"
#include "tests/plugin/worker_rig.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

const std::string dot = "\xC2\xB7";  // U+00B7 as UTF-8

bool sameExtension(const ChunkExtension& a, const ChunkExtension& b) {
    return sameWords(toRequest(a), toRequest(b)) && a.heldKey == b.heldKey && a.heldMode == b.heldMode &&
           a.keyHeld == b.keyHeld;
}

// The nine info texts as a host reads them (32-byte buffers: at most 31 characters).
std::vector<std::string> infoTexts(TestHost& host) {
    std::vector<std::string> texts;
    for (std::int32_t i = 0; i < infoParamCount; ++i) texts.push_back(host.paramDisplay(paramInfoName + i));
    return texts;
}

std::string cut31(const std::string& s) { return s.substr(0, 31); }

// Loads chunk into a fresh host and waits until the worker has composed its song: the seed
// read-out shows seedText and the info values of that rebuild are all in (parameter 79 is the
// last one written, and 71 has moved off the value the chunk carried).
bool loadAndWait(TestHost& host, const std::vector<std::uint8_t>& chunk, const std::string& seedText) {
    ChunkExtension carried;
    if (!readExtension(chunk, carried)) return false;
    if (host.setChunk(chunk) != 1) return false;
    const float loaded71 = host.getParameter(paramInfoName);
    return waitUntil(
        [&] {
            const float v71 = host.getParameter(paramInfoName);
            return host.paramDisplay(paramInfoSeed) == seedText &&
                   sameWords(toRequest(inPlay(host)), toRequest(carried)) && v71 != loaded71 &&
                   host.getParameter(paramInfoName + 8) == infoValue(8, v71);
        },
        workerWaitMs);
}

std::vector<std::uint8_t> chunkWith(const ChunkExtension& extension) {
    TestHost blank;
    EXPECT_TRUE(blank.open());
    std::vector<std::uint8_t> chunk = blank.getChunk();
    EXPECT_TRUE(writeExtension(chunk, extension));
    return chunk;
}

// Renders `blocks` blocks of `frames`, handing the host a playing transport that advances with
// every block like a host's timeline.
StereoBlock renderWithTransport(TestHost& host, int blocks, int frames, double startPpq) {
    StereoBlock out;
    out.left.resize(static_cast<std::size_t>(blocks) * frames);
    out.right.resize(out.left.size());
    const double tempo = 128.0;
    for (int b = 0; b < blocks; ++b) {
        VstTimeInfo info = {};
        info.flags =
            kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
        info.samplePos = static_cast<double>(b) * frames;
        info.sampleRate = 44100.0;
        info.tempo = tempo;
        info.ppqPos = startPpq + info.samplePos / 44100.0 * tempo / 60.0;
        info.barStartPos = static_cast<double>(static_cast<long long>(info.ppqPos / 4.0)) * 4.0;
        info.timeSigNumerator = 4;
        info.timeSigDenominator = 4;
        host.setTimeInfo(&info);
        host.process(out.left.data() + static_cast<std::size_t>(b) * frames,
                     out.right.data() + static_cast<std::size_t>(b) * frames, frames);
    }
    return out;
}

TEST(RestoredSongs, WorkedSongsShowTheirInfoTextsThroughTheHost) {
    const struct {
        std::int32_t genre;
        const char* nameLine;  // before the 31-character cut
        const char* keyText;
        const char* chords;
        const char* leadLine;
        const char* chordsLine;  // nullptr: not documented for this genre
        const char* bassLine;
        const char* textureStyle;  // the texture line ends with it
        const char* drumsLine;
    } cases[] = {
        {1, "BUBBLEGUM PIXEL   \xC2\xB7   Hyperpop", "A Major", "Amaj7  F#m7  Dmaj7  E7",
         "Chip  \xC2\xB7  Chip Arp", "FM  \xC2\xB7  Chops", "808  \xC2\xB7  808 Slides", "Vox Chops",
         "Kit  \xC2\xB7  Hyperpop"},
        {6, "SLIME MOON   \xC2\xB7   Trap", "A Minor", "Am7  Dm7  Fmaj7  Em7", "Chip  \xC2\xB7  Chip Arp",
         nullptr, "808  \xC2\xB7  808 Slides", "Drone", "Kit  \xC2\xB7  Trap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nameLine);
        const SongRequest request = deriveRequest(0x12345678u, c.genre, nullptr, false, initialRequest());
        const std::vector<std::uint8_t> chunk = chunkWith(toExtension(request, 9, 0, false));

        TestHost host;
        ASSERT_TRUE(host.open());
        ASSERT_TRUE(loadAndWait(host, chunk, "SEED 12345678"));
        const std::vector<std::string> shown = infoTexts(host);

        EXPECT_EQ(shown[0], cut31(c.nameLine));
        EXPECT_EQ(shown[1], "SEED 12345678");
        EXPECT_EQ(shown[2], c.keyText);
        EXPECT_EQ(shown[3], c.chords);
        EXPECT_EQ(shown[4], c.leadLine);
        if (c.chordsLine != nullptr) {
            EXPECT_EQ(shown[5], c.chordsLine);
        }
        EXPECT_EQ(shown[6], c.bassLine);
        const std::string textureTail = "  " + dot + "  " + c.textureStyle;
        ASSERT_GE(shown[7].size(), textureTail.size());
        EXPECT_EQ(shown[7].substr(shown[7].size() - textureTail.size()), textureTail);
        EXPECT_EQ(shown[8], c.drumsLine);

        // Every line is the generator's own text for this request, cut as a host cuts it.
        auto song = std::make_unique<Song>();
        generateSong(request, *song, false, 0, 0);
        const InfoTexts made = makeInfoTexts(*song, request, false);
        for (int i = 0; i < infoParamCount; ++i)
            EXPECT_EQ(shown[i], cut31(made.text[i])) << "info " << 71 + i;
    }
}

TEST(RestoredSongs, ReopenedProjectShowsAndPlaysTheSavedSong) {
    TestHost source;
    ASSERT_TRUE(source.open());
    ASSERT_TRUE(press(source, rollButton));
    source.setParameter(lockKeyParam, 1.0f);  // the saved song carries a held key
    ASSERT_TRUE(press(source, rollButton));
    source.setParameter(paramTone, 0.8f);  // user settings saved with the project
    source.setParameter(paramVolume, 0.6f);
    const std::vector<std::uint8_t> saved = source.getChunk();
    ChunkExtension savedExtension;
    ASSERT_TRUE(readExtension(saved, savedExtension));
    ASSERT_TRUE(savedExtension.keyHeld);
    ASSERT_NE(savedExtension.seed, startupSeed);
    const std::vector<std::string> sourceTexts = infoTexts(source);
    char seedText[32];
    std::snprintf(seedText, sizeof seedText, "SEED %08X%s", static_cast<unsigned>(savedExtension.seed),
                  savedExtension.anyLocked ? " *" : "");  // a roll with the key held counts as locked
    ASSERT_EQ(sourceTexts[1], seedText);
    ASSERT_NE(sourceTexts[2].find("(locked)"), std::string::npos) << sourceTexts[2];

    TestHost first, second;
    ASSERT_TRUE(first.open() && second.open());
    ASSERT_TRUE(loadAndWait(first, saved, seedText));
    ASSERT_TRUE(loadAndWait(second, saved, seedText));
    EXPECT_EQ(infoTexts(first), sourceTexts);
    EXPECT_EQ(infoTexts(second), sourceTexts);
    for (TestHost* reopened : {&first, &second}) {
        ChunkExtension back;
        ASSERT_TRUE(readExtension(reopened->getChunk(), back));
        EXPECT_TRUE(sameExtension(back, savedExtension));
        EXPECT_EQ(reopened->getParameter(paramTone), 0.8f);
        EXPECT_EQ(reopened->getParameter(paramVolume), 0.6f);
    }

    first.resume(44100.0f, 512);
    second.resume(44100.0f, 512);
    const int blocks = 44100 * 3 / 512;
    const StereoBlock a = renderWithTransport(first, blocks, 512, 8.0);
    const StereoBlock b = renderWithTransport(second, blocks, 512, 8.0);
    EXPECT_TRUE(allFinite(a.left) && allFinite(a.right));
    EXPECT_GT(peak(a.left), 0.001f);
    EXPECT_GT(peak(a.right), 0.001f);
    ASSERT_EQ(a.left.size(), b.left.size());
    EXPECT_EQ(std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)), 0);
}

// FNV-1a 64 over a chunk's bytes, all of them: the read-outs (info values and pixels) are
// written as fixed values. Returns 0 for a chunk without the instrument's parameter count.
std::uint64_t stateDigest(const std::vector<std::uint8_t>& chunk) {
    if (chunk.size() < 12) return 0;
    std::uint32_t count = 0;
    for (int i = 0; i < 4; ++i) count |= static_cast<std::uint32_t>(chunk[8 + i]) << (8 * i);
    if (count != static_cast<std::uint32_t>(parameterTotal) || extensionLengthOffset(chunk) == 0) return 0;
    mpc::test::Fnv1a digest;
    digest.add(chunk.data(), chunk.size());
    return digest.hash;
}

TEST(RestoredSongs, FixedStateWritesTheSameChunkOnEveryTarget) {
    // A fixed state: the constructed instance's chunk with a few settings changed and a fixed
    // request with a held key in its extension.
    TestHost blank;
    ASSERT_TRUE(blank.open());
    blank.setParameter(paramVolume, 0.3f);
    blank.setParameter(paramTone, 0.25f);
    blank.setParameter(paramDelayMix, 0.7f);
    blank.setParameter(paramOctave, 0.75f);
    std::vector<std::uint8_t> chunk = blank.getChunk();
    SongRequest request = deriveRequest(0x5EEDF00Du, 1, nullptr, false, initialRequest());
    request.soundSeeds[3] = 0x0BADCAFEu;
    request.anyLocked = true;
    ASSERT_TRUE(writeExtension(chunk, toExtension(request, 2, 1, true)));

    TestHost host;
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(loadAndWait(host, chunk, "SEED 5EEDF00D *"));
    const std::vector<std::uint8_t> written = host.getChunk();
    ChunkExtension back;
    ASSERT_TRUE(readExtension(written, back));
    EXPECT_TRUE(sameExtension(back, toExtension(request, 2, 1, true)));
    EXPECT_EQ(host.getParameter(paramVolume), 0.3f);

    const std::uint64_t digest = stateDigest(written);
    ASSERT_NE(digest, 0u) << "malformed chunk";
    const char* print = std::getenv("VELDMOOR_PRINT_CHUNK_DIGEST");
    if (print != nullptr && std::strcmp(print, "1") == 0) {
        std::printf("chunk digest on %s: 0x%016llXull\n", VELDMOOR_TARGET_NAME,
                    static_cast<unsigned long long>(digest));
        GTEST_SKIP() << "print mode";
    }
    constexpr std::uint64_t golden = 0x31ABA7D272B4AFB0ull;
    EXPECT_EQ(digest, golden) << std::hex << "digest 0x" << digest;
}

}  // namespace
