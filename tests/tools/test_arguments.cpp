// Bad command lines, unwritable outputs and foreign plug-ins each give one clear line on stderr
// and their exit code, and leave no file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "generator/song_code.h"
#include "tests/tools/cli_rig.h"
#include "tools/veldmoor/plugin_host.h"

namespace mpc {
namespace {

// Drives the tool with input it must refuse and compares the exit code, the text on both streams
// and the files left over. Command lines mostly go through runInProcess, which captures the
// streams; the last test starts the built program, so that the codes are also seen as a real exit
// status. Output paths lie in a ScratchFolder, whose listing after a failed command shows what
// stayed behind. The plug-in check is called directly on fabricated AEffect records, so no faulty
// plug-in has to be built for it.
struct BadArguments {
    std::vector<std::string> args;
    const char* message;  // part of the one stderr line
};

// Counts newline characters, not pieces of text: "a\n" gives 1, and so does "a\nb", while a
// message without its final newline gives 0. The tests that expect 1 therefore also insist that
// the message ends its line.
int lineCount(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    return lines;
}

// Table test: a row gives the arguments after the program name and a part of the message that is
// specific enough to tell this mistake from the others. To cover a new option, add a row; the loop
// checks the exit code, prefix, message, line count and empty stdout for it.
TEST(Arguments, EachMistakeGetsItsMessageAndTheUsageExitCode) {
    // A valid code made at run time, so that the rows using it fail for the intended reason: one
    // character too many, or a clash with --seed or --genre, and not because the code itself is
    // bad.
    const std::string code = encodeSongCode(SongSelection());
    // clang-format off
    const BadArguments cases[] = {
        {{}, "no command given"},
        {{"dance"}, "unknown command 'dance'"},
        {{"song", "--genre", "polka"},
         "unknown genre 'polka' (one of: Any, Hyperpop, Botanica, RnB, Nu Disco, Future Bass, Trap, "
         "Digicore, Synthwave, Slushwave, Nuwave, Future RnB)"},
        {{"song", "--genre", "12"}, "unknown genre '12'"},
        {{"song", "--seed", "xyz"}, "bad seed 'xyz'"},
        {{"song", "--seed", "123456789"}, "bad seed '123456789'"},
        {{"song", "--seed", "-1"}, "bad seed '-1'"},
        {{"song", "--code", "ABC"}, "bad song code 'ABC'"},
        {{"song", "--code", code + "0"}, "bad song code"},
        {{"song", "--words", "1,2,3"}, "bad words"},
        {{"song", "--seed", "1", "--code", code}, "exclude each other"},
        {{"song", "--code", code, "--genre", "Trap"}, "--genre goes with --seed; a song code carries the genre"},
        {{"song", "--words", "1,2,3,4,5,6,7,8,9,A,B,C,D,Trap", "--genre", "Trap"},
         "--genre goes with --seed; the words carry the genre"},
        {{"song", "--key-lock", "H", "Minor"}, "bad key 'H'"},
        {{"song", "--key-lock", "C", "Blues"}, "bad mode 'Blues'"},
        {{"song", "--key-lock", "C"}, "--key-lock needs two values"},
        {{"song", "--seed"}, "--seed needs a value"},
        {{"song", "--bogus"}, "unknown option '--bogus'"},
        {{"song", "--summary", "--dump"}, "exclude each other"},
        {{"song", "extra"}, "unexpected argument 'extra'"},
        {{"song", "--form", "verse"}, "bad --form 'verse' (loop or song)"},
        {{"render", "--form", "song", "song.wav"}, "--form does not apply to render"},
        {{"render", "--seed", "1"}, "render needs an output file"},
        {{"render", "song.mp3"}, "render writes .wav or .flac files"},
        {{"render", "--float", "song.flac"}, "--float needs a .wav file"},
        {{"render", "--bars", "2", "--seconds", "3", "song.wav"}, "--bars and --seconds exclude"},
        {{"render", "--rate", "1000", "song.wav"}, "bad --rate '1000'"},
        {{"render", "--block", "0", "song.wav"}, "bad --block '0'"},
        {{"render", "--seconds", "nan", "song.wav"}, "bad --seconds 'nan'"},
        {{"midi", "--seconds", "3", "song.mid"}, "--seconds does not apply to midi"},
        {{"midi", "--tempo", "500", "song.mid"}, "bad --tempo '500'"},
        {{"midi", "--density", "1.5", "song.mid"}, "bad --density '1.5'"},
        {{"midi", "--bars", "0", "song.mid"}, "bad --bars '0'"},
        {{"midi", "--bars", "0x10", "song.mid"}, "bad --bars '0x10' (a whole number 1..1024)"},
        {{"render", "--bars", "+4", "song.wav"}, "bad --bars '+4'"},
        {{"render", "--rate", "0xAC44", "song.wav"}, "bad --rate '0xAC44'"},
        {{"render", "--plugin", "", "song.wav"}, "bad --plugin ''"},
        {{"song", "--plugin", ""}, "bad --plugin ''"},
        {{"--version", "--plugin", ""}, "bad --plugin ''"},
        {{"--version", "extra"}, "--version takes only --plugin PATH"},
        {{"render", "--stems", "", "song.wav"}, "bad --stems ''"},
        {{"render", "--loop", "--seconds", "3", "song.wav"}, "--loop plays whole song cycles"},
        {{"render", "--loudness", "-3", "song.wav"}, "bad --loudness '-3' (LUFS, -60..-5)"},
        {{"render", "--loudness", "loud", "song.wav"}, "bad --loudness 'loud'"},
        {{"render", "--tail", "61", "song.wav"}, "bad --tail '61'"},
        {{"midi", "--loop", "song.mid"}, "--loop does not apply to midi"},
        {{"preset", "--stems", "dir", "song.fxp"}, "--stems does not apply to preset"},
        {{"midi", "song.wav"}, "midi writes .mid files"},
        {{"preset", "song.fxp", "other.fxp"}, "unexpected argument 'other.fxp'"},
        {{"preset", "song.txt"}, "preset writes .fxp files"},
    };
    // clang-format on
    for (const BadArguments& c : cases) {
        // Joined arguments for the failure output, since the rows have no names; the row without
        // arguments shows as an empty string.
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        const clitest::CliResult result = clitest::runInProcess(c.args);
        EXPECT_EQ(result.status, exitUsage) << shown;
        // rfind with start position 0 can match only at the very beginning, so this is a prefix
        // test. It gives npos when the prefix is missing or stands later in the text.
        EXPECT_EQ(result.err.rfind("veldmoor: ", 0), 0u) << shown << ": " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << ": " << result.err;
        EXPECT_EQ(lineCount(result.err), 1) << shown << ": " << result.err;
        EXPECT_TRUE(result.out.empty()) << shown;
    }
}

// Help that was asked for is a success: the usage goes to stdout and stderr stays empty, the
// reverse of what the table above expects of a mistake.
TEST(Arguments, HelpPrintsTheUsage) {
    for (const char* word : {"help", "--help", "-h"}) {
        const clitest::CliResult result = clitest::runInProcess({word});
        EXPECT_EQ(result.status, exitOk);
        EXPECT_NE(result.out.find("usage: veldmoor COMMAND"), std::string::npos);
        EXPECT_TRUE(result.err.empty());
    }
}

// Two ways for an output to be unwritable: its parent folder does not exist, or a folder already
// has the file's name. The message must name the path exactly as it was given, which is the last
// argument of each case.
TEST(Arguments, UnwritableOutputsFailAndLeaveNothingBehind) {
    clitest::ScratchFolder folder;
    // These folders stand where the tool wants to put its file. They must exist before the
    // commands run and must still be there afterwards.
    ASSERT_EQ(mkdir(folder.file("taken.mid").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.file("taken.fxp").c_str(), 0755), 0);
    // Ends in a slash so that a file name can be appended directly; none of the folders below the
    // scratch folder is created.
    const std::string missing = folder.file("no/such/folder/");
    const std::vector<std::vector<std::string>> cases = {
        {"midi", "--seed", "1", missing + "song.mid"},
        {"preset", "--seed", "1", missing + "song.fxp"},
        {"render", "--seed", "1", "--plugin", VELDMOOR_PLUGIN_PATH, missing + "song.wav"},
        {"midi", "--seed", "1", folder.file("taken.mid")},
        {"preset", "--seed", "1", folder.file("taken.fxp")},
    };
    for (const auto& args : cases) {
        const clitest::CliResult result = clitest::runInProcess(args);
        EXPECT_EQ(result.status, exitOutput) << args.back();
        EXPECT_EQ(result.err.rfind("veldmoor: cannot write " + args.back() + ": ", 0), 0u) << result.err;
        EXPECT_EQ(lineCount(result.err), 1) << result.err;
    }
    // A directory listing has no guaranteed order, so it is sorted before the comparison. The two
    // folders made above are all that may remain; a partial or temporary file would show up as an
    // extra name, hidden ones included.
    std::vector<std::string> left = folder.entries();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"taken.fxp", "taken.mid"}));
}

// Covers three stages of failure: a path with no file, a file that is not a shared library, and a
// real library that loads but lacks the plug-in entry point. The output path itself is fine here,
// so the exit code must be the plug-in's and not the output's.
TEST(Arguments, APluginThatDoesNotLoadStopsTheRenderAndRemovesItsFile) {
    clitest::ScratchFolder folder;
    const std::string out = folder.file("song.wav");
    const struct {
        std::string plugin;
        const char* message;
    } cases[] = {
        {folder.file("missing.so"), "cannot load plug-in"},
        {VELDMOOR_SOURCE_DIR "/README.md", "cannot load plug-in"},
        {"libm.so.6", "exports no VSTPluginMain"},
    };
    for (const auto& c : cases) {
        const clitest::CliResult result =
            clitest::runInProcess({"render", "--seed", "1", "--plugin", c.plugin, out});
        EXPECT_EQ(result.status, exitPlugin) << c.plugin;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(lineCount(result.err), 1) << result.err;
        // Checked inside the loop because the cases share one output path: a file left by one case
        // would otherwise be hidden or blamed on a later one.
        EXPECT_TRUE(folder.entries().empty()) << c.plugin;
    }
}

// Entry points for fabricated plug-in records.
VstIntPtr noDispatch(AEffect*, std::int32_t, std::int32_t, VstIntPtr, void*, float) { return 0; }
// These do nothing; the record needs them because null entry points are among the reasons for
// refusal tested below.
void noProcess(AEffect*, float**, float**, std::int32_t) {}
void noSet(AEffect*, std::int32_t, float) {}
float noGet(AEffect*, std::int32_t) { return 0.0f; }

// Builds a record that checkVeldmoor accepts unchanged. Zero initialisation clears the fields not
// named here, so nothing in the record is indeterminate. If the check starts to require another
// field, set it here too, or the accepted case fails and the refused ones may fail for the wrong
// reason.
AEffect veldmoorLikeRecord() {
    AEffect e = {};
    e.magic = kEffectMagic;
    e.dispatcher = noDispatch;
    e.processReplacing = noProcess;
    e.setParameter = noSet;
    e.getParameter = noGet;
    e.numOutputs = 2;
    e.numParams = 464;
    e.flags = effFlagsProgramChunks | effFlagsIsSynth | effFlagsCanReplacing;
    e.uniqueID = veldmoorUniqueId;
    return e;
}

// Each refused case spoils one field of a good record, so the message can be traced to that field.
// The foreign id shows how ids are printed: the bytes 58 6D 70 6C of 0x586D706C are the characters
// X, m, p, l, highest byte first.
TEST(Arguments, OnlyVeldmoorIsAccepted) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(AEffect&);
        const char* message;  // nullptr: accepted
    };
    // clang-format off
    const Case cases[] = {
        {"Veldmoor", [](AEffect&) {}, nullptr},
        {"another plug-in", [](AEffect& e) { e.uniqueID = 0x586D706C; }, "not Veldmoor (unique id 'Xmpl', expected 'Vmdr')"},
        {"no record magic", [](AEffect& e) { e.magic = 0; }, "no VST 2.4 plug-in record"},
        {"no processReplacing", [](AEffect& e) { e.processReplacing = nullptr; }, "lacks entry points"},
        {"no dispatcher", [](AEffect& e) { e.dispatcher = nullptr; }, "lacks entry points"},
        {"mono", [](AEffect& e) { e.numOutputs = 1; }, "not the Veldmoor this tool knows"},
        {"no chunks", [](AEffect& e) { e.flags = effFlagsIsSynth; }, "not the Veldmoor this tool knows"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A fresh record for each case, so that one change does not carry over to the next.
        AEffect record = veldmoorLikeRecord();
        c.change(record);
        std::string error;
        const bool accepted = checkVeldmoor(&record, error);
        EXPECT_EQ(accepted, c.message == nullptr) << c.what;
        if (c.message != nullptr) {
            EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        }
    }
    // Beyond the table: a null record must be refused without being read, and the plug-in that was
    // really built must open, which the fabricated record alone cannot show.
    std::string error;
    EXPECT_FALSE(checkVeldmoor(nullptr, error));
    PluginHost host;
    EXPECT_TRUE(openPlugin(host, VELDMOOR_PLUGIN_PATH, error)) << error;
    closePlugin(host);
}

// Repeats a few cases in a child process, where the status has passed through main and the
// operating system and the text through real pipes. runProgramAt gives -1 when the program cannot
// be started or does not exit normally, so a crash cannot pass for one of the expected codes.
TEST(Arguments, TheBuiltProgramReportsMistakesThroughItsExitStatus) {
    const clitest::CliResult genre = clitest::runProgram({"song", "--genre", "polka"});
    EXPECT_EQ(genre.status, exitUsage);
    EXPECT_EQ(genre.err.rfind("veldmoor: unknown genre 'polka' (one of: Any, Hyperpop", 0), 0u) << genre.err;
    EXPECT_EQ(lineCount(genre.err), 1);
    EXPECT_TRUE(genre.out.empty());
    const clitest::CliResult plugin = clitest::runProgram(
        {"render", "--seed", "1", "--plugin", "/nonexistent/veldmoor.so", "/nonexistent/out.wav"});
    EXPECT_EQ(plugin.status, exitOutput) << plugin.err;  // the output is checked first
    const clitest::CliResult help = clitest::runProgram({"help"});
    EXPECT_EQ(help.status, exitOk);
    EXPECT_NE(help.out.find("usage: veldmoor COMMAND"), std::string::npos);
}

}  // namespace
}  // namespace mpc
