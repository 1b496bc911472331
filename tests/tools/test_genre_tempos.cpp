// Each genre plays at a tempo of its own unless --tempo is given, and the help lists every
// genre with its tempo range and default.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "generator/genre_profiles.h"
#include "generator/request.h"
#include "tests/tools/cli_rig.h"
#include "tools/veldmoor/genre_tempos.h"

namespace mpc {
namespace {

// The tempo of a MIDI file's set-tempo event, in beats per minute; 0 without one.
double midiTempo(const std::vector<std::uint8_t>& bytes) {
    for (size_t i = 0; i + 5 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0x51 && bytes[i + 2] == 3) {
            const double micros = (bytes[i + 3] << 16) | (bytes[i + 4] << 8) | bytes[i + 5];
            return 60000000.0 / micros;
        }
    }
    return 0.0;
}

TEST(GenreTempos, EachGenrePlaysAtItsOwnTempoUnlessOneIsGiven) {
    clitest::ScratchFolder folder;
    const std::string path = folder.file("song.mid");
    std::set<long> defaults;
    for (int32_t genre = 1; genre <= genreCount; ++genre) {
        SCOPED_TRACE(genreName(genre));
        const GenreTempo& row = genreTempo(genre);
        EXPECT_EQ(row.genre, genre);
        EXPECT_LE(row.lowest, row.typical);
        EXPECT_LE(row.typical, row.highest);
        EXPECT_GE(row.lowest, 30.0);
        EXPECT_LE(row.highest, 300.0);
        defaults.insert(std::lround(row.typical));
        ASSERT_EQ(clitest::runInProcess({"midi", "--genre", genreName(genre), "--seed", "1", path}).status,
                  0);
        EXPECT_NEAR(midiTempo(clitest::readFile(path)), row.typical, 0.01);
        ASSERT_EQ(
            clitest::runInProcess({"midi", "--genre", genreName(genre), "--seed", "1", "--tempo", "97", path})
                .status,
            0);
        EXPECT_NEAR(midiTempo(clitest::readFile(path)), 97.0, 0.01);
    }
    EXPECT_GT(defaults.size(), 5u) << "the genres have tempos of their own";
    // With the genre left to the seed, the tempo follows the genre the seed picked.
    const int32_t picked = deriveRequest(0x5EED, genreAny, nullptr, false, initialRequest()).genre;
    ASSERT_EQ(clitest::runInProcess({"midi", "--seed", "5EED", path}).status, 0);
    EXPECT_NEAR(midiTempo(clitest::readFile(path)), genreTempo(picked).typical, 0.01);
}

TEST(GenreTempos, TheHelpListsEveryGenreWithItsTempos) {
    const clitest::CliResult help = clitest::runInProcess({"--help"});
    ASSERT_EQ(help.status, 0);
    for (int32_t genre = 1; genre <= genreCount; ++genre) {
        const GenreTempo& row = genreTempo(genre);
        char range[64];
        std::snprintf(range, sizeof range, "%.0f-%3.0f BPM (default %3.0f)", row.lowest, row.highest,
                      row.typical);
        const size_t at = help.out.find(std::string(" ") + genreName(genre) + " ");
        ASSERT_NE(at, std::string::npos) << genreName(genre);
        const std::string line = help.out.substr(at, help.out.find('\n', at) - at);
        EXPECT_NE(line.find(range), std::string::npos) << line;
        EXPECT_NE(line.find(row.character), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace mpc
