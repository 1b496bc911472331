// The render streams to its files: memory stays bounded by the tail however long the render,
// the passes a loop or a loudness target needs give the samples one whole rendering gives, the
// line names the container written, and a set of stems is placed whole or not at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/cli_rig.h"
#include "tools/veldmoor/audio_file.h"
#include "tools/veldmoor/render_audio.h"
#include "tools/veldmoor/song_session.h"

namespace mpc {
namespace {

clitest::CliResult render(std::vector<std::string> args, const std::string& out) {
    args.insert(args.begin(), "render");
    args.insert(args.end(), {"--plugin", VELDMOOR_PLUGIN_PATH, out});
    return clitest::runInProcess(args);
}

// The peak resident memory of the built program running a command, in bytes; -1 when it did
// not run or failed.
long peakMemoryOfProgram(const std::vector<std::string>& args) {
    std::vector<std::string> words = {VELDMOOR_TOOL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    struct rusage usage = {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss * 1024L;
}

bool measuredNatively() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;  // the sanitizers' shadow memory is not the tool's
#else
    return std::string(VELDMOOR_TOOL_EMULATOR).empty();  // nor is an emulator's
#endif
}

// Ten minutes at 44.1 kHz held whole take 212 MB for the samples alone (and were held in
// three copies); streamed, the tool needs a few megabytes beside the plug-in.
TEST(RenderStreaming, PeakMemoryStaysFarBelowTheRenderingsSize) {
    if (!measuredNatively()) GTEST_SKIP() << "memory is measured on native, unsanitized builds";
    clitest::ScratchFolder folder;
    const long bound = 64L << 20;
    const struct {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"one pass", {"--seconds", "600"}},
        {"two passes for the loudness", {"--seconds", "600", "--loudness", "-16", "--float"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"render", "--genre", "Trap", "--seed", "1", "--tempo", "120"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--plugin", VELDMOOR_PLUGIN_PATH, folder.file("long.wav")});
        const long peak = peakMemoryOfProgram(args);
        ASSERT_GT(peak, 0) << c.what << ": the render failed";
        EXPECT_LT(peak, bound) << c.what << ": " << peak / 1048576 << " MB";
        struct stat info;
        ASSERT_EQ(stat(folder.file("long.wav").c_str(), &info), 0);
        EXPECT_GT(info.st_size, 600L * 44100 * 6) << "the whole render is in the file";
    }
}

// The loudness passes write what one whole rendering scaled by the measured gain holds, with
// and without a loop (whose ring-out pass comes first).
TEST(RenderStreaming, ThePassesGiveTheSamplesOfOneWholeRendering) {
    clitest::ScratchFolder folder;
    SongSelection selection;
    selection.request = plainRequest(0x2A, 4);
    const std::string cycle = std::to_string(songCycleBars(openSession(selection, SessionSettings())->song));
    const struct {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"default tail", {"--bars", "4"}},
        {"fixed tail", {"--bars", "2", "--tail", "3"}},
        {"loop", {"--bars", cycle, "--loop"}},
        {"loop with a short block", {"--bars", cycle, "--loop", "--tail", "2", "--block", "100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--genre", "Nu Disco", "--seed", "2A", "--tempo", "124", "--float"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(render(args, folder.file("plain.wav")).status, 0);
        std::vector<std::string> louder = args;
        louder.insert(louder.end(), {"--loudness", "-12"});
        const clitest::CliResult result = render(louder, folder.file("loud.wav"));
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<float> expected = clitest::readSamples(folder.file("plain.wav"));
        LoudnessReading reading;
        ASSERT_TRUE(measureLoudness(expected, 44100, reading));
        const LoudnessGain gain = loudnessGain(reading, -12.0);
        ASSERT_NE(gain.gain, 1.0);
        applyGain(expected, gain.gain);
        const std::vector<float> loud = clitest::readSamples(folder.file("loud.wav"));
        ASSERT_EQ(loud.size(), expected.size());
        EXPECT_TRUE(loud == expected) << "the two-pass render differs from the scaled whole one";
        EXPECT_EQ(result.out.find("differently"), std::string::npos);
    }
}

TEST(RenderStreaming, TheLineNamesTheContainerWritten) {
    const int64_t pcmLimit = 0xFFFF0000LL / 6, floatLimit = 0xFFFF0000LL / 8;
    const struct {
        bool flac, floatSamples;
        int64_t frames;
        const char* name;
    } cases[] = {
        {false, false, 44100, "WAV 24-bit"},
        {false, false, pcmLimit - 1, "WAV 24-bit"},
        {false, false, pcmLimit + 1, "RF64 24-bit"},
        {false, true, floatLimit - 1, "WAV 32-bit float"},
        {false, true, floatLimit + 1, "RF64 32-bit float"},
        {false, true, 1400LL * 384000, "RF64 32-bit float"},
        {true, false, pcmLimit + 1, "FLAC 24-bit"},
    };
    for (const auto& c : cases) {
        AudioFormat format;
        format.flac = c.flac;
        format.floatSamples = c.floatSamples;
        format.frames = c.frames;
        EXPECT_EQ(audioFormatName(format), c.name) << c.frames;
        if (!c.flac) {
            EXPECT_EQ(needsRf64(c.frames, c.floatSamples), std::string(c.name).rfind("RF64", 0) == 0)
                << c.frames;
        }
    }
}

// A stem set that cannot be completed leaves nothing: not the main file, not the mix, not the
// stems written before the failure, and no temporary file.
TEST(RenderStreaming, AStemSetIsPlacedWholeOrNotAtAll) {
    SongSelection selection;
    selection.request = plainRequest(0x3C7A91D6u, 6);
    const Song song = openSession(selection, SessionSettings())->song;
    const char* names[trackCount] = {"lead", "chords", "bass", "texture", "drums"};
    const char* lastPart = nullptr;
    for (int32_t u = 0; u < trackCount; ++u) {
        if (song.tracks[u].active) lastPart = names[u];
    }
    ASSERT_NE(lastPart, nullptr);
    const std::vector<std::string> args = {"--seed", "3C7A91D6", "--genre", "6",      "--bars",
                                           "1",      "--tempo",  "120",     "--tail", "0.5"};
    const struct {
        const char* what;
        bool fullDisk;  // else the last stem's path is a folder
    } cases[] = {{"the last stem cannot be made", false}, {"the disk is full", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clitest::ScratchFolder folder;
        const std::string stems = folder.file("stems");
        ASSERT_EQ(mkdir(stems.c_str(), 0755), 0);
        const std::string obstacle = stems + "/song-" + lastPart + ".wav";
        if (!c.fullDisk) {
            ASSERT_EQ(mkdir(obstacle.c_str(), 0755), 0);
        }
        std::vector<std::string> full = args;
        full.insert(full.end(), {"--stems", stems});
        clitest::CliResult result;
        if (c.fullDisk) {
            // Files may not grow past 64 kB: writes fail as on a full disk.
            struct rlimit before;
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
            struct rlimit small = before;
            small.rlim_cur = 64 * 1024;
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            result = render(full, folder.file("song.wav"));
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, oldHandler);
        } else {
            result = render(full, folder.file("song.wav"));
        }
        EXPECT_EQ(result.status, exitOutput) << result.out;
        EXPECT_NE(result.err.find("cannot write "), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"stems"});
        const std::vector<std::string> left = clitest::ScratchFolder::listFolder(stems);
        EXPECT_EQ(left, c.fullDisk ? std::vector<std::string>{}
                                   : std::vector<std::string>{"song-" + std::string(lastPart) + ".wav"});
        EXPECT_EQ(result.out.find("wrote "), std::string::npos) << result.out;
    }
}

}  // namespace
}  // namespace mpc
