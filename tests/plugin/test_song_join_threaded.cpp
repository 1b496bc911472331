// A change of song in the middle of a song, as a host makes it on its timeline: a program
// selected or another song's state chunk loaded joins the way a roll at the same frame does. The
// voices sounding ring on, the new song's notes follow, and the output neither steps beyond what
// the music itself has nor falls silent; a program that composes nothing plays as its values
// written by the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "generator/request.h"
#include "plugin/parameter_table.h"
#include "tests/plugin/worker_rig.h"

using namespace mpc;
using namespace mpc::testhost;

namespace {

constexpr int blockFrames = 512;
constexpr double rate = 44100.0;
constexpr double tempo = 120.0;
// The change comes 2.18 s in: the songs are under way, and the frame lies between sixteenths
// (a sixteenth is 5512.5 frames), where no note of the old song starts.
constexpr int changeBlock = 188;
constexpr int changeFrame = changeBlock * blockFrames;
constexpr int windowFrames = 220;            // 5 ms
constexpr int watchFrames = 44100 * 3 / 10;  // the 300 ms after the change
// A window of the songs here never falls below this while they play (the quietest 5 ms of their
// renders is far above it); a cut leaves +0.
constexpr float rmsFloor = 1e-3f;

std::vector<std::uint8_t> songChunk(std::uint32_t seed, std::int32_t genre) {
    TestHost blank;
    EXPECT_TRUE(blank.open());
    std::vector<std::uint8_t> chunk = blank.getChunk();
    const SongRequest r = deriveRequest(seed, genre, nullptr, false, initialRequest());
    ChunkExtension e;
    EXPECT_TRUE(readExtension(chunk, e));
    e = toExtension(r, e.heldKey, e.heldMode, false);
    EXPECT_TRUE(writeExtension(chunk, e));
    return chunk;
}

// Loads the chunk and waits until the worker has its song in play.
bool loadSong(TestHost& host, const std::vector<std::uint8_t>& chunk) {
    ChunkExtension carried;
    if (!readExtension(chunk, carried)) return false;
    const float mark = pulseMark(host);
    if (host.setChunk(chunk) != 1) return false;
    return waitForSong(host, mark,
                       [&](const ChunkExtension& e) { return sameWords(toRequest(e), toRequest(carried)); });
}

// Renders `blocks` blocks on a playing timeline from beat 0; before block `atBlock` it calls
// `change`.
StereoBlock renderTimeline(TestHost& host, int blocks, int atBlock, const std::function<void()>& change) {
    StereoBlock out;
    out.left.resize(static_cast<std::size_t>(blocks) * blockFrames);
    out.right.resize(out.left.size());
    for (int b = 0; b < blocks; ++b) {
        if (b == atBlock && change) change();
        VstTimeInfo info = {};
        info.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid;
        info.samplePos = static_cast<double>(b) * blockFrames;
        info.sampleRate = rate;
        info.tempo = tempo;
        info.ppqPos = info.samplePos / rate * tempo / 60.0;
        host.setTimeInfo(&info);
        host.process(out.left.data() + static_cast<std::size_t>(b) * blockFrames,
                     out.right.data() + static_cast<std::size_t>(b) * blockFrames, blockFrames);
    }
    return out;
}

// The largest sample-to-sample difference in [from, to) of either channel.
float largestStep(const StereoBlock& s, int from, int to) {
    float worst = 0.0f;
    for (int i = std::max(from, 1); i < to; ++i) {
        const auto k = static_cast<std::size_t>(i);
        worst = std::max(worst, std::fabs(s.left[k] - s.left[k - 1]));
        worst = std::max(worst, std::fabs(s.right[k] - s.right[k - 1]));
    }
    return worst;
}

// The smallest RMS (both channels together) of the 5 ms windows in [from, to), and where it is.
float quietestWindow(const StereoBlock& s, int from, int to, int* at = nullptr) {
    float quietest = INFINITY;
    for (int w = from; w + windowFrames <= to; w += windowFrames) {
        double sum = 0.0;
        for (int i = w; i < w + windowFrames; ++i) {
            const auto k = static_cast<std::size_t>(i);
            sum += static_cast<double>(s.left[k]) * s.left[k] + static_cast<double>(s.right[k]) * s.right[k];
        }
        const auto rms = static_cast<float>(std::sqrt(sum / (2.0 * windowFrames)));
        if (rms < quietest) {
            quietest = rms;
            if (at != nullptr) *at = w;
        }
    }
    return quietest;
}

enum class Change { roll, program, chunk };

struct JoinCase {
    const char* name;
    std::uint32_t seed;  // the song in play
    std::int32_t genre;
    std::uint32_t nextSeed;  // the chunk's song
    std::int32_t nextGenre;
};

// Renders the case's song with `change` at the change frame; 1.5 s past it.
StereoBlock renderWithChange(const JoinCase& c, Change change) {
    TestHost host;
    EXPECT_TRUE(host.open());
    EXPECT_TRUE(loadSong(host, songChunk(c.seed, c.genre)));
    host.resume(static_cast<float>(rate), blockFrames);
    const std::vector<std::uint8_t> next = songChunk(c.nextSeed, c.nextGenre);
    const int blocks = changeBlock + 44100 * 3 / 2 / blockFrames;
    return renderTimeline(host, blocks, changeBlock, [&] {
        switch (change) {
            case Change::roll: host.setParameter(paramRoll, 1.0f); break;
            // the program of the chunk's genre: its song follows once the genre has rested
            case Change::program: host.dispatch(effSetProgram, 0, c.nextGenre - 1); break;
            case Change::chunk: EXPECT_EQ(host.setChunk(next), 1); break;
        }
    });
}

const JoinCase joinCases[] = {
    {"Hyperpop to Trap", 0x12345678u, 1, 0x0BADF00Du, 6},
    {"Nu Disco to Synthwave", 0x5EEDF00Du, 4, 0x2468ACE0u, 8},
    {"Trap to Botanica", 0x0F1E2D3Cu, 6, 0x13572468u, 2},
};

TEST(SongJoin, AProgramOrAChunkJoinsTheSongInPlayAsARollDoes) {
    for (const JoinCase& c : joinCases) {
        SCOPED_TRACE(c.name);
        const StereoBlock rolled = renderWithChange(c, Change::roll);
        ASSERT_TRUE(allFinite(rolled.left) && allFinite(rolled.right));
        // What the music itself has: its largest step before the change, and the roll's around it.
        const float musicStep = std::max(largestStep(rolled, 44100 / 2, changeFrame),
                                         largestStep(rolled, changeFrame - 64, changeFrame + watchFrames));
        ASSERT_GT(quietestWindow(rolled, changeFrame, changeFrame + watchFrames), rmsFloor)
            << "the roll sets the floor";

        for (const Change change : {Change::program, Change::chunk}) {
            SCOPED_TRACE(change == Change::program ? "program" : "chunk");
            const StereoBlock changed = renderWithChange(c, change);
            ASSERT_TRUE(allFinite(changed.left) && allFinite(changed.right));
            // Identical up to the change: the same song on the same timeline.
            ASSERT_EQ(std::memcmp(changed.left.data(), rolled.left.data(), changeFrame * sizeof(float)), 0);
            const float step = largestStep(changed, changeFrame - 64, changeFrame + watchFrames);
            EXPECT_LE(step, musicStep) << "the music's own largest step " << musicStep;
            int at = 0;
            const float quietest = quietestWindow(changed, changeFrame, changeFrame + watchFrames, &at);
            EXPECT_GT(quietest, rmsFloor)
                << "5 ms from " << (at - changeFrame) * 1000.0 / rate << " ms after the change";
        }
    }
}

// A program of the genre the worker last acted on composes nothing: selecting it mid-song plays,
// bit for bit, what the host writing the program's values there plays. The song in play goes on
// under the new values, nothing is cut.
TEST(SongJoin, AProgramPlaysAsItsValuesWrittenByTheHost) {
    const JoinCase& c = joinCases[1];
    const std::vector<std::uint8_t> chunk = songChunk(c.seed, c.genre);
    const int blocks = changeBlock + 44100 / blockFrames;

    TestHost selected;
    ASSERT_TRUE(selected.open());
    ASSERT_TRUE(loadSong(selected, chunk));
    // The chunk's genre value is the one the worker acted on; its program composes no song.
    const int genre = static_cast<int>(std::lround(selected.getParameter(genreParam) * 11.0f));
    const VstIntPtr program = genre == 0 ? 11 : genre - 1;
    std::vector<float> programValues;
    {
        TestHost probe;
        ASSERT_TRUE(probe.open());
        probe.dispatch(effSetProgram, 0, program);
        for (std::int32_t i = 0; i < paramInfoName; ++i) programValues.push_back(probe.getParameter(i));
    }
    selected.resume(static_cast<float>(rate), blockFrames);
    const StereoBlock bySelection =
        renderTimeline(selected, blocks, changeBlock, [&] { selected.dispatch(effSetProgram, 0, program); });

    TestHost written;
    ASSERT_TRUE(written.open());
    ASSERT_TRUE(loadSong(written, chunk));
    written.resume(static_cast<float>(rate), blockFrames);
    const StereoBlock byWrites = renderTimeline(written, blocks, changeBlock, [&] {
        for (std::int32_t i = 0; i < paramInfoName; ++i)
            written.setParameter(i, programValues[static_cast<std::size_t>(i)]);
    });

    ASSERT_GT(peak(byWrites.left), 1e-3f);
    const std::size_t bytes = bySelection.left.size() * sizeof(float);
    EXPECT_EQ(std::memcmp(bySelection.left.data(), byWrites.left.data(), bytes), 0);
    EXPECT_EQ(std::memcmp(bySelection.right.data(), byWrites.right.data(), bytes), 0);
    EXPECT_GT(quietestWindow(bySelection, changeFrame, changeFrame + watchFrames), rmsFloor);
}

}  // namespace
