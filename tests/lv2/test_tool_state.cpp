// A song shaped in an LV2 host comes back to the veldmoor tool: the state.ttl lilv saves (as
// jalv, Ardour and Carla do) opens the same song with every control value the instrument saved.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "engine/parameters.h"
#include "tests/lv2/lv2_host.h"
#include "tests/tools/cli_rig.h"
#include "tools/veldmoor/preset_file.h"

namespace mpc::lv2test {
namespace {

constexpr const char* requestKey = "urn:veldmoor:instrument#request";
constexpr const char* controlsKey = "urn:veldmoor:instrument#controls";

float littleFloat(const uint8_t* p) {
    const uint32_t bits = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Entries of a control blob (key length, key, float) or of a VST state chunk's parameter list
// (after its 12-byte header: key length, key, plain, normalized).
std::map<std::string, float> readEntries(const std::vector<uint8_t>& bytes, size_t at, size_t valueBytes,
                                         size_t count) {
    std::map<std::string, float> entries;
    for (size_t n = 0; n < count && at < bytes.size(); ++n) {
        const size_t length = bytes[at];
        if (at + 1 + length + valueBytes > bytes.size()) break;
        entries[std::string(reinterpret_cast<const char*>(&bytes[at + 1]), length)] =
            littleFloat(&bytes[at + 1 + length]);
        at += 1 + length + valueBytes;
    }
    return entries;
}

std::string lineValue(const std::string& out, const std::string& label) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(label, 0) == 0) return line.substr(line.find_first_not_of(' ', label.size()));
    }
    return "";
}

TEST(LV2ToolState, TheToolOpensASavedLv2StateWithEveryControlValue) {
    Lv2Host original(44100.0, 512);
    ASSERT_TRUE(original.open());
    original.activate();
    ASSERT_TRUE(waitForSong(original, ""));
    ASSERT_TRUE(pressAndWait(original, paramRoll));
    ASSERT_TRUE(pressAndWait(original, paramMutate));
    ASSERT_TRUE(pressAndWait(original, paramDice + 2));
    original.controls[paramLock] = 1.0f;
    original.controls[paramDensity] = 0.85f;
    original.controls[paramSwing] = 0.4f;
    original.controls[paramLevel + 4] = 0.3f;
    original.controls[paramReverbMix] = 0.9f;
    original.addPatchGet(0);
    original.run(16);
    const std::string code = songCode(original);
    const std::vector<uint8_t> record = savedProperty(original, requestKey);
    const std::vector<uint8_t> controls = savedProperty(original, controlsKey);
    ASSERT_EQ(record.size(), 76u);
    LilvState* state = original.save();
    ASSERT_NE(state, nullptr);
    clitest::ScratchFolder folder;
    const std::string dir = folder.file("saved.preset.lv2");
    ASSERT_EQ(lilv_state_save(world(), uridMap(), uridUnmap(), state, nullptr, dir.c_str(), "state.ttl"), 0);
    lilv_state_free(state);

    // The song: the same code as the instrument shows, from the folder and from the file.
    for (const std::string& path : {dir, dir + "/state.ttl"}) {
        const clitest::CliResult song = clitest::runInProcess({"song", "--state", path});
        ASSERT_EQ(song.status, 0) << song.err;
        EXPECT_EQ(lineValue(song.out, "Code"), code) << song.out;
    }
    // Every value: the program file the tool makes of the state holds the record and each
    // saved control value (as a VST chunk holds them: the same plain values).
    const clitest::CliResult preset =
        clitest::runInProcess({"preset", "--state", dir, folder.file("song.fxp")});
    ASSERT_EQ(preset.status, 0) << preset.err;
    const std::vector<uint8_t> fxp = clitest::readFile(folder.file("song.fxp"));
    ASSERT_GT(fxp.size(), presetHeaderBytes + 12u + 76u);
    const std::vector<uint8_t> chunk(fxp.begin() + presetHeaderBytes, fxp.end());
    EXPECT_TRUE(std::equal(record.begin(), record.end(), chunk.end() - 76)) << "the request record";
    const std::map<std::string, float> saved = readEntries(controls, 0, 4, controls.size());
    const size_t count = chunk[8] | chunk[9] << 8 | chunk[10] << 16 | static_cast<size_t>(chunk[11]) << 24;
    const std::map<std::string, float> held = readEntries(chunk, 12, 8, count);
    ASSERT_GT(saved.size(), 60u);
    for (const auto& [key, value] : saved) {
        ASSERT_EQ(held.count(key), 1u) << key;
        const float expected = key == "play" ? 1.0f : value;  // the render runs the transport
        EXPECT_NEAR(held.at(key), expected, 1e-5f * (1.0f + std::fabs(expected))) << key;
    }
    EXPECT_FLOAT_EQ(held.at("density"), 0.85f);
    EXPECT_FLOAT_EQ(held.at("drumslvl"), 0.3f);
    EXPECT_FLOAT_EQ(held.at("leadlock"), 1.0f);

    // And it renders as that program file does (which plays as the plug-in plays it).
    for (const std::string& source : {dir, folder.file("song.fxp")}) {
        const clitest::CliResult render = clitest::runInProcess(
            {"render", "--state", source, "--bars", "1", "--tail", "0.5", "--float", "--plugin",
             VELDMOOR_PLUGIN_PATH, folder.file(source == dir ? "lv2.wav" : "vst.wav")});
        ASSERT_EQ(render.status, 0) << render.err;
    }
    const std::vector<float> lv2Audio = clitest::readSamples(folder.file("lv2.wav"));
    ASSERT_GT(lv2Audio.size(), 44100u);
    EXPECT_TRUE(lv2Audio == clitest::readSamples(folder.file("vst.wav")));

    // A state.ttl with a broken record is refused with one line.
    std::ifstream in(dir + "/state.ttl");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find(requestKey);
    ASSERT_NE(at, std::string::npos) << text;
    const size_t quote = text.find("\"\"\"", at);  // lilv writes the base64 as a long literal
    ASSERT_NE(quote, std::string::npos) << text;
    std::string broken = text;
    broken.insert(quote + 3, "!!");
    ASSERT_TRUE(clitest::writeText(folder.file("broken.ttl"), broken));
    const clitest::CliResult refused = clitest::runInProcess({"song", "--state", folder.file("broken.ttl")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("not valid base64"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace mpc::lv2test
