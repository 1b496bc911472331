// Song codes mean the same song on every target: the built program's `song --code C --dump`
// output for a fixed set of codes matches the digests in code_dumps.txt, one file shared by the
// three targets. Regenerate the file after an intended change of the songs with
//   VELDMOOR_PRINT_CODE_DUMPS=1 build-dir/tests/tools_tests --gtest_filter='CodeDumps.*' > tests/tools/code_dumps.txt
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "generator/form.h"
#include "generator/request.h"
#include "generator/song_code.h"
#include "tests/fnv1a.h"
#include "tests/tools/cli_rig.h"
#include "tools/veldmoor/song_session.h"

namespace mpc {
namespace {

// Checks that a song code reopens exactly the same song, by comparing the text printed by the song
// command. The first part builds a fixed list of selections, encodes them, runs the built program
// on the codes and compares FNV-1a digests of the dumps with a recorded file; an environment
// variable switches that test to printing the file instead. The remaining tests run the command
// in-process and compare its output with that of other routes to the same song, or with a session
// opened directly, covering the info lines, the section plan and the key lock.
uint64_t digest(const std::string& text) { return test::fnv1a(text); }

// The songs of the file: plain rolls of every genre and requests of every other shape.
std::vector<SongSelection> fileSelections() {
    // The order is part of the contract: entries are matched with the lines of the recorded file
    // by position. After adding, removing or moving a song here, the file has to be printed again.
    std::vector<SongSelection> list;
    for (int32_t genre = 1; genre <= 11; ++genre) {
        SongSelection s;
        // The product wraps at 32 bits, which gives well spread but fixed seeds: genre 2 gets
        // 0x9E3779B9 x 2 = 0x13C6EF372, cut to 0x3C6EF372.
        s.request = plainRequest(0x9E3779B9u * static_cast<uint32_t>(genre), genre);
        list.push_back(s);
    }
    // Fixed seed, and the C++ standard defines this generator's sequence, so the numbers handed to
    // diceRequest are the same on every target.
    std::mt19937_64 random(2024);
    SongSelection locked;
    // Entries 0 and 3 are locked. The request is derived from an earlier one of the same genre,
    // which supplies something for the locks to keep.
    const bool locks[5] = {true, false, false, true, false};
    locked.request = deriveRequest(0x600DCAFEu, 7, locks, false, plainRequest(0x1234u, 7));
    list.push_back(locked);
    SongSelection held;
    held.request = deriveRequest(0x0BADBEEFu, 9, nullptr, true, plainRequest(0x4321u, 9));
    // The selection states the held key itself, next to the flag already passed to deriveRequest
    // above; the two have to agree.
    held.keyHeld = true;
    held.heldKey = 2;
    held.heldMode = 5;
    list.push_back(held);
    SongSelection diced;
    diced.request = plainRequest(0xD1CED1CEu, 3);
    diceRequest(diced.request, 4, random);
    list.push_back(diced);
    return list;
}

struct FileLine {
    std::string code;
    uint64_t hash;
};

// Reads the first two words of each line, code and digest; the song name after them is there for
// people and is ignored. Blank lines and lines starting with # are skipped. A file that cannot be
// opened gives an empty list, which the caller's size check reports.
std::vector<FileLine> readCodeFile() {
    std::vector<FileLine> lines;
    std::ifstream in(VELDMOOR_SOURCE_DIR "/tests/tools/code_dumps.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        FileLine entry;
        std::string hash;
        words >> entry.code >> hash;
        // Base 16 without a prefix, matching the %016llX that prints the digest.
        entry.hash = std::strtoull(hash.c_str(), nullptr, 16);
        lines.push_back(entry);
    }
    return lines;
}

TEST(CodeDumps, CodesGiveTheRecordedSongOnEveryTarget) {
    const std::vector<SongSelection> selections = fileSelections();
    // Being set is enough, whatever the value. Printing uses the same child process and digest as
    // the comparison below, so a freshly printed file matches by construction.
    if (std::getenv("VELDMOOR_PRINT_CODE_DUMPS") != nullptr) {
        std::printf("# song code, FNV-1a 64 of `veldmoor song --code CODE --dump`, song name\n");
        for (const SongSelection& s : selections) {
            const std::string code = encodeSongCode(s);
            const clitest::CliResult result = clitest::runProgram({"song", "--code", code, "--dump"});
            // The search text is 6 characters long with its newline. With a match at 100 and the
            // next newline at 112, the title starts at 106 and has 112 - 100 - 6 = 6 characters.
            // The second search starts one further on, or it would find the same newline again.
            const size_t name = result.out.find("\nname ");
            const std::string title =
                name == std::string::npos
                    ? "?"
                    : result.out.substr(name + 6, result.out.find('\n', name + 1) - name - 6);
            std::printf("%s %016llX %s\n", code.c_str(), static_cast<unsigned long long>(digest(result.out)),
                        title.c_str());
        }
        // Skipping also returns from the test, so nothing is compared in printing mode.
        GTEST_SKIP() << "printed the code file";
    }
    const std::vector<FileLine> lines = readCodeFile();
    // Must stop the test, because the loop uses one index for both lists.
    ASSERT_EQ(lines.size(), selections.size()) << "code_dumps.txt does not match this test's songs";
    for (size_t i = 0; i < lines.size(); ++i) {
        // Checked apart from the digest, so that a failure tells a changed code format from a
        // changed song. The program is then given the recorded code, not the new one, since codes
        // already handed out must keep working.
        EXPECT_EQ(encodeSongCode(selections[i]), lines[i].code) << "song " << i << " encodes differently";
        const clitest::CliResult result = clitest::runProgram({"song", "--code", lines[i].code, "--dump"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find("\nCode     " + lines[i].code + "\n"), std::string::npos);
        EXPECT_EQ(digest(result.out), lines[i].hash) << lines[i].code << " dumps a different song";
    }
}

// Follows one song through three routes, seed with genre, code, and word list, and requires
// identical dumps. The code and the words are cut out of the tool's own output, so this also shows
// that what it prints can be pasted back in.
TEST(CodeDumps, ACodeDumpsTheSameSongAsItsSeedAndWords) {
    // The code printed for a seed and genre, and the words of the request, open the same song.
    const clitest::CliResult bySeed =
        clitest::runInProcess({"song", "--seed", "3C7A91D6", "--genre", "Trap", "--dump"});
    ASSERT_EQ(bySeed.status, 0) << bySeed.err;
    // The label is 10 characters with its leading newline: one newline, "Code" and five spaces.
    const size_t codeLine = bySeed.out.find("\nCode     ") + 10;
    const std::string code = bySeed.out.substr(codeLine, bySeed.out.find('\n', codeLine) - codeLine);
    const clitest::CliResult byCode = clitest::runInProcess({"song", "--code", code, "--dump"});
    ASSERT_EQ(byCode.status, 0) << byCode.err;
    EXPECT_EQ(byCode.out, bySeed.out);

    // Without --dump the command prints the summary, which has the line with the request's words.
    const clitest::CliResult summary = clitest::runInProcess({"song", "--code", code});
    const size_t words = summary.out.find("words ");
    ASSERT_NE(words, std::string::npos) << summary.out;
    const std::string list = summary.out.substr(words + 6, summary.out.find('\n', words) - words - 6);
    const clitest::CliResult byWords = clitest::runInProcess({"song", "--words", list, "--dump"});
    ASSERT_EQ(byWords.status, 0) << byWords.err;
    EXPECT_EQ(byWords.out, bySeed.out);
}

}  // namespace
}  // namespace mpc

namespace mpc {
namespace {

// Splits at newlines and drops them. A final newline adds no empty line: "a\nb\n" gives two
// entries, so line counts can be compared directly.
std::vector<std::string> outputLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Returns what follows the nine-character label on the first code line, or an empty string when
// there is none.
std::string codeLine(const std::string& out) {
    for (const std::string& line : outputLines(out)) {
        if (line.rfind("Code     ", 0) == 0) return line.substr(9);
    }
    return std::string();
}

// Fixes the shared head of both outputs at ten lines, from Idea at index 0 to Code at index 9. The
// form test below relies on this when it looks for the plan at index 10.
TEST(SongCommand, TheDumpOpensWithTheInfoLinesAndCodeAsTheSummaryDoes) {
    for (const char* code : {"60000008X", "800000XRF"}) {
        const std::vector<std::string> summary =
            outputLines(clitest::runInProcess({"song", "--code", code}).out);
        const std::vector<std::string> dump =
            outputLines(clitest::runInProcess({"song", "--code", code, "--dump"}).out);
        // Guards the indexing below and demands at least one line after the shared ten.
        ASSERT_GT(summary.size(), 10u);
        ASSERT_GT(dump.size(), 10u);
        for (size_t i = 0; i < 10; ++i) EXPECT_EQ(dump[i], summary[i]) << code << " line " << i;
        EXPECT_EQ(dump[0].rfind("Idea     ", 0), 0u) << dump[0];
        EXPECT_EQ(dump[9], std::string("Code     ") + code);
    }
}

// Compares three runs of one code: no form, loop and song. Loop must equal the plain output, and
// song must equal it apart from an inserted block, whose expected content comes from composeForm
// on a session opened here and not from the tool's text.
TEST(SongCommand, FormSongPrintsTheSectionPlanAfterTheInfoLinesAndFormLoopChangesNothing) {
    for (const char* code : {"60000008X", "800000XRF", "628T5CY05"}) {
        SCOPED_TRACE(code);
        for (const char* shape : {"--summary", "--dump"}) {
            const clitest::CliResult plain = clitest::runInProcess({"song", "--code", code, shape});
            const clitest::CliResult loop =
                clitest::runInProcess({"song", "--code", code, shape, "--form", "loop"});
            // The capital S is deliberate input: the form name is accepted in this spelling too.
            const clitest::CliResult song =
                clitest::runInProcess({"song", "--code", code, shape, "--form", "Song"});
            ASSERT_EQ(plain.status, 0) << plain.err;
            ASSERT_EQ(song.status, 0) << song.err;
            EXPECT_EQ(loop.out, plain.out);
            // The plan goes between the code line and the rest, which stays as it was.
            SongSelection selection;
            std::string reason;
            ASSERT_TRUE(decodeSongCode(code, selection, reason)) << reason;
            const auto session = openSession(selection, SessionSettings());
            const Form form = composeForm(selection.request, session->song);
            const std::vector<std::string> before = outputLines(plain.out);
            const std::vector<std::string> after = outputLines(song.out);
            const size_t planLines = static_cast<size_t>(form.sectionCount) + 1;
            ASSERT_EQ(after.size(), before.size() + planLines);
            for (size_t i = 0; i < 10; ++i) EXPECT_EQ(after[i], before[i]);
            for (size_t i = 10; i < before.size(); ++i) EXPECT_EQ(after[i + planLines], before[i]);
            EXPECT_EQ(after[10], std::string("Form     ") + form.templateName + ", " +
                                     std::to_string(form.totalBars) + " bars in " +
                                     std::to_string(form.sectionCount) + " sections");
            for (int32_t s = 0; s < form.sectionCount; ++s) {
                const FormSection& section = form.sections[s];
                const std::string& line = after[11 + static_cast<size_t>(s)];
                // Bars are stored from 0 and printed from 1 with the last bar included: firstBar 8
                // with 8 bars gives "  9-16 ".
                const std::string bars = "  " + std::to_string(section.firstBar + 1) + "-" +
                                         std::to_string(section.firstBar + section.bars) + " ";
                EXPECT_EQ(line.rfind(bars, 0), 0u) << line;
                EXPECT_NE(line.find(sectionName(section.kind)), std::string::npos) << line;
                // Bit 0 of the parts mask stands for the lead, and the word must appear exactly
                // when that bit is set.
                EXPECT_EQ(line.find("lead") != std::string::npos, (section.plan.parts & 1u) != 0) << line;
            }
        }
    }
}

// Locks a key on a song opened from a code, once where the code holds no key and once where it
// already holds another, which the option must replace. The table pairs the names typed on the
// command line with the numbers they must become, such as F# Dorian with 6 and 2.
TEST(SongCommand, AKeyLockPlaysACodedSongInThatKey) {
    const struct {
        const char* what;
        SongSelection coded;
        const char* key;
        const char* mode;
        int32_t heldKey, heldMode;
        // clang-format off
    } cases[] = {
        {"a plain roll", [] { SongSelection s; s.request = plainRequest(0x3C7A91D6u, 6); return s; }(), "A", "Minor", 9, 1},
        {"a song with a held key, held elsewhere",
         [] {
             SongSelection s;
             s.request = deriveRequest(0x0BADBEEFu, 9, nullptr, true, plainRequest(0x4321u, 9));
             s.keyHeld = true;
             s.heldKey = 2;
             s.heldMode = 5;
             return s;
         }(),
         "F#", "Dorian", 6, 2},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string code = encodeSongCode(c.coded);
        const clitest::CliResult locked =
            clitest::runInProcess({"song", "--code", code, "--key-lock", c.key, c.mode, "--dump"});
        ASSERT_EQ(locked.status, 0) << locked.err;
        // The request stays as coded and just the held key is replaced, which is what the option
        // should amount to.
        SongSelection expected = c.coded;
        expected.keyHeld = true;
        expected.heldKey = c.heldKey;
        expected.heldMode = c.heldMode;
        const auto session = openSession(expected, SessionSettings());
        EXPECT_EQ(session->song.key, c.heldKey);
        EXPECT_EQ(session->song.mode, c.heldMode);
        // Index 2 is the key line in both the printed output and the session's info texts.
        EXPECT_EQ(outputLines(locked.out)[2], "Key      " + session->info.text[2]);
        EXPECT_NE(session->info.text[2].find("(locked)"), std::string::npos);
        // The printed code carries the held key: it opens the same song on its own.
        const std::string printed = codeLine(locked.out);
        EXPECT_EQ(printed, encodeSongCode(expected));
        SongSelection decoded;
        std::string reason;
        ASSERT_TRUE(decodeSongCode(printed, decoded, reason)) << reason;
        EXPECT_TRUE(decoded == expected);
        // Run without --key-lock, so the key can come only from the printed code; the whole dump
        // must match, code line included.
        EXPECT_EQ(clitest::runInProcess({"song", "--code", printed, "--dump"}).out, locked.out);
    }
}

}  // namespace
}  // namespace mpc
