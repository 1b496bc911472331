// A song shaped in a host comes back to the tool: --state takes the .fxp, .fxb or raw chunk the
// plug-in saved after mutate, dice, a lock and moved controls, and renders exactly what the
// plug-in plays from that state. Files that are not a Veldmoor state are refused with one line
// and exit code 2.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_constants.h"
#include "plugin/parameter_table.h"
#include "plugin/state_chunk.h"
#include "tests/tools/cli_rig.h"
#include "tools/veldmoor/plugin_host.h"
#include "tools/veldmoor/preset_file.h"
#include "tools/veldmoor/render_audio.h"
#include "tools/veldmoor/song_session.h"
#include "worker/request_record.h"

namespace mpc {
namespace {

constexpr double tempo = 120.0;
constexpr int32_t bars = 2;
constexpr int64_t tailFrames = 44100;  // --tail 1
constexpr int32_t block = 512;

RequestState recordOf(const std::vector<std::uint8_t>& chunk) {
    RequestState state;
    if (chunk.size() >= requestRecordBytes) {
        readRequestRecord(chunk.data() + chunk.size() - requestRecordBytes, requestRecordBytes, state);
    }
    return state;
}

bool sameRecord(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return a.size() >= requestRecordBytes && b.size() >= requestRecordBytes &&
           std::memcmp(a.data() + a.size() - requestRecordBytes, b.data() + b.size() - requestRecordBytes,
                       requestRecordBytes) == 0;
}

bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A state chunk as loaded, with the compose-pending mark in the name info entry so the song's
// arrival shows. Every other byte stays the state's.
std::vector<std::uint8_t> markedChunk(const std::vector<std::uint8_t>& chunk) {
    ParameterSheet sheet;
    EXPECT_TRUE(loadStateChunk(sheet, chunk.data(), chunk.size()));
    sheet.setNormalizedValue(paramInfoName, composePendingMark);
    std::vector<std::uint8_t> marked;
    buildStateChunk(sheet, marked);
    return marked;
}

// The instance with the state's song composed, started as the tool starts it.
bool openWithState(PluginHost& host, const std::vector<std::uint8_t>& chunk) {
    std::string error;
    if (!openPlugin(host, VELDMOOR_PLUGIN_PATH, error)) return false;
    startAudio(host, 44100.0f, block, tempo);
    return loadChunk(host, markedChunk(chunk)) && waitForSong(host, recordOf(chunk).request.seed, 120.0);
}

// What the plug-in plays from a state: the music with the transport running, then the tail
// with play switched off.
std::vector<float> pluginRendering(const std::vector<std::uint8_t>& chunk) {
    PluginHost host;
    if (!openWithState(host, chunk)) return {};
    const int64_t music = musicFrameCount(4.0 * bars, tempo, 44100);
    std::vector<float> out, left(block), right(block);
    for (int stage = 0; stage < 2; ++stage) {
        const int64_t frames = stage == 0 ? music : tailFrames;
        if (stage == 1) setParameterValue(host, paramPlay, 0.0f);
        for (int64_t at = 0; at < frames; at += block) {
            const auto n = static_cast<int32_t>(std::min<int64_t>(block, frames - at));
            processBlock(host, left.data(), right.data(), n);
            for (int32_t i = 0; i < n; ++i) {
                out.push_back(left[static_cast<size_t>(i)]);
                out.push_back(right[static_cast<size_t>(i)]);
            }
        }
    }
    closePlugin(host);
    return out;
}

// Presses a push button and waits until the plug-in's saved request has changed.
bool pressAndWait(PluginHost& host, int32_t button) {
    const std::vector<std::uint8_t> before = saveChunk(host);
    setParameterValue(host, button, 1.0f);
    return waitFor([&] {
        const std::vector<std::uint8_t> now = saveChunk(host);
        return parameterValue(host, button) == 0.0f && !sameRecord(before, now) &&
               parameterDisplay(host, paramInfoSeed).find("SEED") == 0;
    });
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A VST bank file in chunk form around a chunk, as hosts save a whole bank.
std::vector<std::uint8_t> bankFile(const std::vector<std::uint8_t>& chunk, std::uint32_t pluginId) {
    std::vector<std::uint8_t> out = {'C', 'c', 'n', 'K'};
    putBigEndian(out, static_cast<std::uint32_t>(160 - 8 + chunk.size()));
    out.insert(out.end(), {'F', 'B', 'C', 'h'});
    putBigEndian(out, 2);  // fxVersion
    putBigEndian(out, pluginId);
    putBigEndian(out, static_cast<std::uint32_t>(veldmoorVersion));
    putBigEndian(out, 1);               // numPrograms
    out.insert(out.end(), 4 + 124, 0);  // current program, reserved
    putBigEndian(out, static_cast<std::uint32_t>(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return clitest::writeText(path, std::string(bytes.begin(), bytes.end()));
}

clitest::CliResult renderState(const std::string& state, const std::string& out) {
    return clitest::runInProcess({"render", "--state", state, "--bars", std::to_string(bars), "--tempo",
                                  "120", "--tail", "1", "--block", std::to_string(block), "--float",
                                  "--plugin", VELDMOOR_PLUGIN_PATH, out});
}

// The state of a song shaped in the plug-in: a Nu Disco roll, mutated, the bass diced, the
// lead locked, density, swing, a level and the reverb moved.
std::vector<std::uint8_t> shapedState() {
    clitest::ScratchFolder folder;
    if (clitest::runInProcess({"preset", "--genre", "Nu Disco", "--seed", "5A17", folder.file("roll.fxp")})
            .status != 0) {
        return {};
    }
    const std::vector<std::uint8_t> fxp = clitest::readFile(folder.file("roll.fxp"));
    const std::vector<std::uint8_t> roll(fxp.begin() + presetHeaderBytes, fxp.end());
    PluginHost host;
    if (!openWithState(host, roll)) return {};
    EXPECT_TRUE(pressAndWait(host, paramMutate));
    EXPECT_TRUE(pressAndWait(host, paramDice + bassTrack));
    setParameterValue(host, paramLock + leadTrack, 1.0f);
    setParameterValue(host, paramDensity, 0.85f);
    setParameterValue(host, paramSwing, 0.4f);
    setParameterValue(host, paramLevel + drumsTrack, 0.3f);
    setParameterValue(host, paramReverbMix, 0.9f);
    const std::vector<std::uint8_t> saved = saveChunk(host);
    closePlugin(host);
    return saved;
}

TEST(SavedStates, AShapedSongRendersAsThePluginPlaysItFromEachKindOfFile) {
    const std::vector<std::uint8_t> chunk = shapedState();
    ASSERT_FALSE(chunk.empty());
    // The mark aside, the chunk the tool hands over is the state's, byte for byte.
    const std::vector<std::uint8_t> marked = markedChunk(chunk);
    ASSERT_EQ(marked.size(), chunk.size());
    size_t differing = 0;
    for (size_t i = 0; i < chunk.size(); ++i) differing += marked[i] != chunk[i] ? 1 : 0;
    EXPECT_LE(differing, 8u) << "only the name info entry's two values differ";

    const std::vector<float> expected = pluginRendering(chunk);
    ASSERT_FALSE(expected.empty());
    clitest::ScratchFolder folder;
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } files[] = {
        {"song.vstchunk", chunk},
        {"song.fxp", buildPresetFile(veldmoorUniqueId, veldmoorVersion, "SHAPED", chunk)},
        {"song.fxb", bankFile(chunk, static_cast<std::uint32_t>(veldmoorUniqueId))},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(writeBytes(folder.file(f.name), f.bytes));
        const std::string out = folder.file(std::string(f.name) + ".wav");
        const clitest::CliResult result = renderState(folder.file(f.name), out);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<float> rendered = clitest::readSamples(out);
        ASSERT_EQ(rendered.size(), expected.size());
        EXPECT_TRUE(rendered == expected) << "the tool played something else than the plug-in";
    }
    // The shaping is audible: the rolled song alone sounds otherwise.
    const clitest::CliResult plain = clitest::runInProcess(
        {"render", "--genre", "Nu Disco", "--seed", "5A17", "--bars", std::to_string(bars), "--tempo", "120",
         "--tail", "1", "--block", std::to_string(block), "--float", "--plugin", VELDMOOR_PLUGIN_PATH,
         folder.file("plain.wav")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_FALSE(clitest::readSamples(folder.file("plain.wav")) == expected);
    // The song's own tempo without --tempo, and the other commands take the state too.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"song", "--state", folder.file("song.fxp")},
          std::vector<std::string>{"midi", "--state", folder.file("song.fxb"), folder.file("song.mid")},
          std::vector<std::string>{"preset", "--state", folder.file("song.vstchunk"),
                                   folder.file("again.fxp")}}) {
        const clitest::CliResult result = clitest::runInProcess(args);
        EXPECT_EQ(result.status, 0) << args[0] << ": " << result.err;
    }
    const std::vector<std::uint8_t> again = clitest::readFile(folder.file("again.fxp"));
    ASSERT_GT(again.size(), static_cast<size_t>(presetHeaderBytes));
    EXPECT_TRUE(std::vector<std::uint8_t>(again.begin() + presetHeaderBytes, again.end()) == chunk)
        << "the state converted to a program file holds the same chunk";
}

TEST(SavedStates, FilesThatAreNotAVeldmoorStateAreRefused) {
    clitest::ScratchFolder folder;
    ASSERT_EQ(
        clitest::runInProcess({"preset", "--genre", "Trap", "--seed", "1", folder.file("good.fxp")}).status,
        0);
    const std::vector<std::uint8_t> fxp = clitest::readFile(folder.file("good.fxp"));
    ASSERT_GT(fxp.size(), 200u);
    const std::vector<std::uint8_t> chunk(fxp.begin() + presetHeaderBytes, fxp.end());
    std::vector<std::uint8_t> foreign = fxp, parameters = fxp;
    for (size_t i = 0; i < 4; ++i) {
        foreign.at(16 + i) = static_cast<std::uint8_t>("Xfoo"[i]);
        parameters.at(8 + i) = static_cast<std::uint8_t>("FxCk"[i]);
    }
    std::vector<std::uint8_t> cutChunk(chunk.begin(), chunk.begin() + 40);
    std::vector<std::uint8_t> noRecord(chunk.begin(), chunk.end() - requestRecordBytes - 4);
    noRecord.insert(noRecord.end(), 4, 0);  // an empty extension
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "neither a VST program"},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "neither a VST program"},
        {"truncated fxp", std::vector<std::uint8_t>(fxp.begin(), fxp.begin() + 100), "truncated VST file"},
        {"another plug-in's fxp", foreign, "belongs to another plug-in"},
        {"parameter preset", parameters, "without the plug-in's chunk"},
        {"another plug-in's fxb", bankFile(chunk, 0x41424344), "belongs to another plug-in"},
        {"truncated chunk", cutChunk, "malformed"},
        {"chunk without a request", noRecord, "holds no song request"},
        {"another plug-in's LV2 state",
         std::vector<std::uint8_t>({'@', 'p', 'r', 'e', 'f', 'i', 'x', ' ', 'x', ':', ' ',
                                    '<', 'u', 'r', 'n', ':', 'x', '>', ' ', '.', '\n'}),
         "another plug-in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeBytes(folder.file("bad.state"), c.bytes));
        for (const char* command : {"render", "song"}) {
            std::vector<std::string> args = {command, "--state", folder.file("bad.state")};
            if (std::string(command) == "render")
                args.insert(args.end(), {"--plugin", VELDMOOR_PLUGIN_PATH, folder.file("out.wav")});
            const clitest::CliResult result = clitest::runInProcess(args);
            EXPECT_EQ(result.status, exitUsage);
            EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            EXPECT_TRUE(result.out.empty()) << result.out;
        }
        EXPECT_NE(access(folder.file("out.wav").c_str(), F_OK), 0);
    }
    // A missing file, and a folder without a state.ttl.
    ASSERT_EQ(mkdir(folder.file("empty").c_str(), 0755), 0);
    for (const std::string& path : {folder.file("missing.fxp"), folder.file("empty")}) {
        const clitest::CliResult result = clitest::runInProcess({"song", "--state", path});
        EXPECT_EQ(result.status, exitUsage);
        EXPECT_NE(result.err.find("cannot read state"), std::string::npos) << result.err;
    }
    // The state is the whole song: no other song options with it.
    const clitest::CliResult mixed =
        clitest::runInProcess({"song", "--state", folder.file("good.fxp"), "--seed", "1"});
    EXPECT_EQ(mixed.status, exitUsage);
    EXPECT_NE(mixed.err.find("--state holds the whole song"), std::string::npos) << mixed.err;
}

}  // namespace
}  // namespace mpc
