// The .fxp export: a standard chunk program file whose chunk, handed to the built plug-in the way
// a host loads a preset, opens exactly the exported song with the exported settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/parameter_table.h"
#include "plugin/state_chunk.h"
#include "tests/tools/cli_rig.h"
#include "tools/veldmoor/plugin_host.h"
#include "tools/veldmoor/song_session.h"

namespace mpc {
namespace {

uint32_t bigEndian(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

std::string tagAt(const std::vector<uint8_t>& b, size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

// The "VDM1" extension at the end of a state chunk (the last 76 bytes, after its length).
std::vector<uint8_t> extensionOf(const std::vector<uint8_t>& chunk) {
    if (chunk.size() < 80) return {};
    const uint32_t length = readU32(chunk.data() + chunk.size() - 80);
    if (length != 76) return {};
    return std::vector<uint8_t>(chunk.end() - 76, chunk.end());
}

// Normalized values of the chunk's entries, in table order (version 2 entries).
std::vector<float> entryValues(const std::vector<uint8_t>& chunk) {
    std::vector<float> values;
    const uint32_t count = readU32(chunk.data() + 8);
    size_t p = 12;
    for (uint32_t i = 0; i < count && p < chunk.size(); ++i) {
        const size_t length = chunk[p];
        values.push_back(readF32(chunk.data() + p + 1 + length + 4));
        p += 1 + length + 8;
    }
    return values;
}

struct PresetCase {
    const char* what;
    std::vector<std::string> song;  // the song options of the command line
};

// clang-format off
const PresetCase presetCases[] = {
    {"plain roll", {"--seed", "00C0FFEE", "--genre", "Hyperpop"}},
    {"key held, sparse and swung", {"--seed", "5EED0001", "--genre", "Botanica", "--key-lock", "F#",
                                    "Dorian", "--density", "0.25", "--swing", "0.6"}},
    {"own words", {"--words", "1,2,3,4,5,6,7,8,9,A,B,C,D,Synthwave"}},
};
// clang-format on

TEST(PresetFile, HeaderIsAChunkProgramOfVeldmoor) {
    clitest::ScratchFolder folder;
    const std::string path = folder.file("song.fxp");
    const clitest::CliResult result =
        clitest::runInProcess({"preset", "--seed", "3C7A91D6", "--genre", "Trap", path});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<uint8_t> file = clitest::readFile(path);
    ASSERT_GT(file.size(), 60u);
    EXPECT_EQ(tagAt(file, 0), "CcnK");
    EXPECT_EQ(bigEndian(file, 4), file.size() - 8);
    EXPECT_EQ(tagAt(file, 8), "FPCh");
    EXPECT_EQ(bigEndian(file, 12), 1u);     // fxVersion
    EXPECT_EQ(tagAt(file, 16), "Vmdr");     // the plug-in's unique id
    EXPECT_EQ(bigEndian(file, 20), 1000u);  // its version
    EXPECT_EQ(bigEndian(file, 24), 1u);     // numPrograms
    const std::string name(reinterpret_cast<const char*>(file.data() + 28));
    SongSelection selection;
    selection.request = plainRequest(0x3C7A91D6u, 6);
    const auto session = openSession(selection, SessionSettings());
    EXPECT_EQ(name, session->song.name.substr(0, 27));
    for (size_t i = 28 + name.size(); i < 56; ++i) EXPECT_EQ(file[i], 0) << "name padding at " << i;
    EXPECT_EQ(bigEndian(file, 56), file.size() - 60);
    EXPECT_EQ(tagAt(file, 60), "MPCP");
    EXPECT_NE(result.out.find("program \"" + session->song.name + "\""), std::string::npos);
}

TEST(PresetFile, ChunkOpensTheSameSongInThePlugin) {
    clitest::ScratchFolder folder;
    for (const PresetCase& c : presetCases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.file("song.fxp");
        std::vector<std::string> args = {"preset"};
        args.insert(args.end(), c.song.begin(), c.song.end());
        args.push_back(path);
        const clitest::CliResult result = clitest::runInProcess(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<uint8_t> file = clitest::readFile(path);
        ASSERT_GT(file.size(), 60u);
        const std::vector<uint8_t> chunk(file.begin() + 60, file.end());

        // The same song in-process, for the texts the plug-in must show.
        CliOptions options;
        std::vector<const char*> argv = {"veldmoor"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::string error;
        ASSERT_TRUE(parseCommandLine(static_cast<int>(argv.size()), argv.data(), options, error));
        const SongSelection selection = selectSong(options);
        const auto session = openSession(selection, SessionSettings());

        PluginHost host;
        ASSERT_TRUE(openPlugin(host, VELDMOOR_PLUGIN_PATH, error)) << error;
        startAudio(host, 44100.0f, 512, 120.0);
        ASSERT_TRUE(loadChunk(host, chunk));
        ASSERT_TRUE(waitForSong(host, selection.request.seed, 120.0));

        for (int32_t i = 0; i < infoTextCount; ++i) {
            EXPECT_EQ(parameterDisplay(host, paramInfoName + i), session->info.text[i].substr(0, 31))
                << "info line " << i;
        }
        // The plug-in now plays that request with that held key, and the exported settings
        // (loading a chunk writes no suggestions over them).
        const std::vector<uint8_t> saved = saveChunk(host);
        EXPECT_EQ(extensionOf(saved), extensionOf(chunk));
        const std::vector<float> exported = entryValues(chunk);
        ASSERT_EQ(exported.size(), static_cast<size_t>(parameterTotal));
        for (int32_t i = 0; i < paramInfoName; ++i) {
            EXPECT_EQ(parameterValue(host, i), exported[static_cast<size_t>(i)]) << "parameter " << i;
        }
        closePlugin(host);
    }
}

}  // namespace
}  // namespace mpc
