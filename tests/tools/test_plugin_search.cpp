// Where the tool finds the plug-in (beside the program, then the folders hosts scan, in order,
// with the environment's folders taken literally), the ELF check that names a plug-in of
// another machine, --plugin on every command and --version.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/tools/cli_rig.h"
#include "tools/veldmoor/plugin_search.h"

namespace mpc {
namespace {

// The first 64 bytes of an ELF file: magic, class, byte order, version, machine.
std::string elfHeader(unsigned char elfClass, unsigned machine, bool bigEndian = false) {
    // Bytes that are not set below stay zero. The header is built by hand so that one function can
    // produce any mix of class, byte order and machine number.
    std::string header(64, '\0');
    header[0] = 0x7F;
    header[1] = 'E';
    header[2] = 'L';
    header[3] = 'F';
    header[4] = static_cast<char>(elfClass);
    header[5] = bigEndian ? 2 : 1;
    // The file type at offset 16 is written in its low byte only, so it reads as 3 in a
    // little-endian header but not in a big-endian one; the cases here turn on the class and the
    // machine.
    header[6] = 1;
    header[16] = 3;  // ET_DYN
    // The machine is a 16-bit field at offsets 18 and 19, stored in the order byte 5 announces.
    // For 183 (0xB7), a little-endian header holds B7 00 and a big-endian one 00 B7.
    header[bigEndian ? 19 : 18] = static_cast<char>(machine & 0xFF);
    header[bigEndian ? 18 : 19] = static_cast<char>(machine >> 8);
    return header;
}

// A library header of a machine this tool does not run.
std::string foreignHeader() {
    // ELF machine 62 is x86-64 and 183 is AArch64. A tool built for anything but AArch64, 32-bit
    // ARM included, gets the AArch64 header, so the result never matches the tool's own machine.
    return toolMachine() == PluginMachine::Aarch64 ? elfHeader(2, 62) : elfHeader(2, 183);
}
// Must make the same choice as foreignHeader(), because the tests look for this name in the
// message about that header.
const char* foreignName() { return toolMachine() == PluginMachine::Aarch64 ? "x86_64" : "aarch64"; }

// Class and machine number count together: 183 names aarch64 in a 64-bit file but Other in a
// 32-bit one. The 10-byte case has the right magic yet ends before offset 18, where the machine is
// stored, and counts as NotElf.
TEST(PluginSearch, TheElfHeaderNamesTheMachine) {
    clitest::ScratchFolder folder;
    const struct {
        const char* what;
        std::string bytes;
        PluginMachine machine;
    } cases[] = {
        {"x86_64", elfHeader(2, 62), PluginMachine::X86_64},
        {"aarch64", elfHeader(2, 183), PluginMachine::Aarch64},
        {"armhf", elfHeader(1, 40), PluginMachine::Armhf},
        {"64-bit ARM number in a 32-bit file", elfHeader(1, 183), PluginMachine::Other},
        {"big-endian aarch64", elfHeader(2, 183, true), PluginMachine::Aarch64},
        {"RISC-V", elfHeader(2, 243), PluginMachine::Other},
        {"text", std::string(64, 'x'), PluginMachine::NotElf},
        {"cut short", elfHeader(2, 62).substr(0, 10), PluginMachine::NotElf},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file, so the differing answers can come only from the
        // bytes and not from the name.
        const std::string path = folder.file("lib.so");
        ASSERT_TRUE(clitest::writeText(path, c.bytes));
        EXPECT_EQ(pluginMachine(path), c.machine) << c.what;
    }
    // A file that cannot be read is Unknown, kept apart from NotElf, which is for a file that was
    // read and has no usable header.
    EXPECT_EQ(pluginMachine(folder.file("missing.so")), PluginMachine::Unknown);
    EXPECT_EQ(pluginMachine(VELDMOOR_PLUGIN_PATH), toolMachine()) << "the built plug-in";
}

TEST(PluginSearch, FoldersComeBesideTheProgramThenTheHostsList) {
    SearchPlaces places;
    places.programFolder = "/opt/v/bin";
    // Splitting at the colons gives "/a/lx", "", "relative/lx" and "". The empty pieces are
    // dropped and the relative one is kept as written, so two folders come out of this value.
    places.lxvstPath = "/a/lx::relative/lx:";
    places.vstPath = "/b/vst";
    places.home = "/home/m";
    const std::vector<std::string> expected = {"/opt/v/bin",           "/opt/v/bin/../lib/vst",
                                               "/opt/v/bin/../plugin", "/a/lx",
                                               "relative/lx",          "/b/vst",
                                               "/home/m/.lxvst",       "/home/m/.vst",
                                               "/usr/local/lib/lxvst", "/usr/local/lib/vst",
                                               "/usr/lib/lxvst",       "/usr/lib/vst"};
    EXPECT_EQ(pluginFolders(places), expected);

    // An empty home must add nothing; joined blindly it would give "/.lxvst" and "/.vst".
    SearchPlaces bare;  // nothing set: only the system folders
    EXPECT_EQ(pluginFolders(bare), (std::vector<std::string>{"/usr/local/lib/lxvst", "/usr/local/lib/vst",
                                                             "/usr/lib/lxvst", "/usr/lib/vst"}));
    EXPECT_EQ(
        pluginFileNames(),
        (std::vector<std::string>{std::string("veldmoor-") + VELDMOOR_TARGET_NAME + ".so", "veldmoor.so"}));
}

TEST(PluginSearch, TheFirstLibraryOfThisMachineIsTaken) {
    clitest::ScratchFolder folder;
    for (const char* sub : {"/first", "/second", "/third"})
        ASSERT_EQ(mkdir((folder.path + sub).c_str(), 0755), 0);
    const std::string own = std::string("veldmoor-") + VELDMOOR_TARGET_NAME + ".so";
    // A library of another machine first, then two of this one: the earlier folder wins.
    ASSERT_TRUE(clitest::writeText(folder.path + "/first/" + own, foreignHeader()));
    // The second folder has the plain file name and the third the name with the target in it,
    // which pluginFileNames() lists first. Expecting the second shows that folder order outranks
    // name order.
    ASSERT_TRUE(clitest::copyFile(VELDMOOR_PLUGIN_PATH, folder.path + "/second/veldmoor.so"));
    ASSERT_TRUE(clitest::copyFile(VELDMOOR_PLUGIN_PATH, folder.path + "/third/" + own));
    SearchPlaces places;
    places.lxvstPath = folder.path + "/first:" + folder.path + "/second";
    places.vstPath = folder.path + "/third";
    std::string path, error;
    ASSERT_TRUE(findPlugin(places, path, error)) << error;
    EXPECT_EQ(path, folder.path + "/second/veldmoor.so");

    // Only the foreign one: the message says what was found and what it is.
    places.lxvstPath = folder.path + "/first";
    // With this cleared, and no program folder or home set, the system folders are all that is
    // left after the foreign library. They cannot be switched off through SearchPlaces, so both
    // outcomes are accepted below.
    places.vstPath.clear();
    if (!findPlugin(places, path, error)) {
        EXPECT_NE(error.find(folder.path + "/first/" + own + " is built for " + foreignName()),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find("give --plugin PATH"), std::string::npos) << error;
    } else {
        // An installed plug-in in the system folders was found after the foreign one.
        EXPECT_EQ(path.rfind("/usr/", 0), 0u) << path;
    }
}

TEST(PluginSearch, EnvironmentFoldersAreSearchedNotRun) {
    clitest::ScratchFolder folder;
    const std::string marker = folder.file("ran");
    SearchPlaces places;
    // Four entries once split at the colons: a command substitution, a backtick command, a tilde
    // and a variable. A shell expanding either of the first two would create the marker file.
    places.lxvstPath = "$(touch " + marker + "):`touch " + marker + "`:~/" + ":" + folder.path + "/$HOME";
    std::string path, error;
    // The result is ignored, since a plug-in in the system folders may or may not be found; what
    // matters is that the search leaves no marker behind.
    findPlugin(places, path, error);
    struct stat info;
    EXPECT_NE(stat(marker.c_str(), &info), 0) << "a folder name was run by a shell";
    const std::vector<std::string> folders = pluginFolders(places);
    EXPECT_EQ(folders[0], "$(touch " + marker + ")");
    EXPECT_EQ(folders[2], "~/");
    EXPECT_EQ(folders[3], folder.path + "/$HOME");
}

// The built program copied out of the build tree finds the plug-in only where it is put.
TEST(PluginSearch, TheProgramOutsideTheBuildTreeFindsTheInstalledPlugin) {
    clitest::ScratchFolder folder;
    ASSERT_EQ(mkdir(folder.file("bin").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.file("home").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.file("home/.lxvst").c_str(), 0755), 0);
    const std::string program = folder.file("bin/veldmoor");
    ASSERT_TRUE(clitest::copyFile(VELDMOOR_TOOL_PATH, program));
    // Points at a scratch home that has an empty .lxvst, so a plug-in in the real home folder does
    // not decide the result.
    const std::string home = "HOME=" + folder.file("home");

    // Nowhere to be found (unless the machine has one installed in the system folders).
    const clitest::CliResult missing =
        clitest::runProgramAt(program, {"--version"}, {home, "PATH=/usr/bin:/bin"});
    if (missing.status != 0) {
        EXPECT_EQ(missing.status, exitPlugin);
        EXPECT_NE(missing.err.find("no Veldmoor plug-in for " VELDMOOR_TARGET_NAME " found"),
                  std::string::npos)
            << missing.err;
    }
    // The tool's own version line is expected on standard output even when the plug-in search
    // fails. Searching backwards from position 0 makes this a prefix test.
    EXPECT_EQ(missing.out.rfind("veldmoor 1.0.0 (" VELDMOOR_TARGET_NAME ")\n", 0), 0u) << missing.out;

    // The order of the rows matters, because copies from earlier rows stay in place. The
    // LXVST_PATH and VST_PATH rows must each win over the copy in home, and the last must win over
    // the one in lx. The copy beside the program comes last because it would win over all the
    // others.
    const struct {
        const char* what;
        std::string place;  // where the plug-in is put
        std::vector<std::string> environment;
        // clang-format off
    } cases[] = {
        {"~/.lxvst", folder.file("home/.lxvst/veldmoor.so"), {home}},
        {"LXVST_PATH", folder.file("lx/veldmoor.so"), {home, "LXVST_PATH=" + folder.file("none") + ":" + folder.file("lx")}},
        {"VST_PATH", folder.file("vst/veldmoor.so"), {home, "VST_PATH=" + folder.file("vst")}},
        {"beside the program", folder.file("bin/veldmoor.so"), {home, "LXVST_PATH=" + folder.file("lx")}},
    };
    // clang-format on
    for (const auto& c : cases) {
        const std::string dir = c.place.substr(0, c.place.find_last_of('/'));
        // The result is ignored because bin and home/.lxvst already exist, while lx and vst are
        // made here. The folder "none" is never made, so the search has to pass over a missing
        // folder.
        mkdir(dir.c_str(), 0755);
        ASSERT_TRUE(clitest::copyFile(VELDMOOR_PLUGIN_PATH, c.place)) << c.what;
        const clitest::CliResult version = clitest::runProgramAt(program, {"--version"}, c.environment);
        EXPECT_EQ(version.status, 0) << c.what << ": " << version.err;
        EXPECT_NE(version.out.find("plug-in " + c.place + ": Veldmoor version 1.0.0 (1000)"),
                  std::string::npos)
            << c.what << ": " << version.out;
    }
    // And it renders with it, from another folder.
    const clitest::CliResult render =
        clitest::runProgramAt(program,
                              {"render", "--seed", "1", "--genre", "Trap", "--bars", "1", "--tempo", "120",
                               "--tail", "0", folder.file("song.wav")},
                              {home});
    EXPECT_EQ(render.status, 0) << render.err;
    // One bar of four beats at 120 BPM lasts 2 seconds, which is 88200 frames at 44100 Hz, and a
    // tail of 0 adds nothing.
    EXPECT_NE(render.out.find("wrote " + folder.file("song.wav") + ": 88200 frames"), std::string::npos)
        << render.out;
}

TEST(PluginSearch, EveryCommandTakesAndChecksPlugin) {
    clitest::ScratchFolder folder;
    const std::string foreign = folder.file("veldmoor-foreign.so");
    ASSERT_TRUE(clitest::writeText(foreign, foreignHeader()));
    const std::string wrongMachine = "plug-in " + foreign + " is built for " + foreignName() +
                                     "; this veldmoor runs " + VELDMOOR_TARGET_NAME + " plug-ins";
    const struct {
        std::vector<std::string> args;  // the plug-in path follows
        std::string out;                // an output file the command writes
    } commands[] = {
        {{"song", "--seed", "1", "--plugin"}, ""},
        {{"midi", "--seed", "1", "--bars", "1", "--plugin"}, "song.mid"},
        {{"preset", "--seed", "1", "--plugin"}, "song.fxp"},
        {{"render", "--seed", "1", "--bars", "1", "--tail", "0", "--plugin"}, "song.wav"},
        {{"--version", "--plugin"}, ""},
    };
    for (const auto& c : commands) {
        std::vector<std::string> args = c.args;
        // Each args list ends in --plugin, so the path must be pushed directly after it and before
        // the output file.
        args.push_back(foreign);
        if (!c.out.empty()) args.push_back(folder.file(c.out));
        const clitest::CliResult bad = clitest::runInProcess(args);
        EXPECT_EQ(bad.status, exitPlugin) << args[0];
        // The whole of standard error is compared, so the refusal must be this one line and
        // nothing else.
        EXPECT_EQ(bad.err, "veldmoor: " + wrongMachine + " (veldmoor-" VELDMOOR_TARGET_NAME ".so)\n")
            << args[0];

        // Index c.args.size() is the slot of the path pushed above. Replacing it in place keeps
        // the output file after it, and the second run differs from the first in the plug-in
        // alone.
        args[c.args.size()] = VELDMOOR_PLUGIN_PATH;
        const clitest::CliResult good = clitest::runInProcess(args);
        EXPECT_EQ(good.status, 0) << args[0] << ": " << good.err;
        if (!c.out.empty()) {
            EXPECT_EQ(access(folder.file(c.out).c_str(), F_OK), 0) << args[0];
        }
    }
}

TEST(PluginSearch, VersionNamesTheToolAndThePlugin) {
    const clitest::CliResult result = clitest::runInProcess({"--version", "--plugin", VELDMOOR_PLUGIN_PATH});
    ASSERT_EQ(result.status, 0) << result.err;
    // Adjacent literals are joined at compile time, so both macros must expand to string literals.
    // The exact comparison also rules out extra output.
    EXPECT_EQ(result.out, "veldmoor 1.0.0 (" VELDMOOR_TARGET_NAME ")\nplug-in " VELDMOOR_PLUGIN_PATH
                          ": Veldmoor version 1.0.0 (1000)\n");
}

}  // namespace
}  // namespace mpc
