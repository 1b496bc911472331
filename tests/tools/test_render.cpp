// veldmoor render through the built plug-in: the file holds exactly what the instrument's engine
// plays for that song, at the given tempo and rate, in the chosen format, with a tail in which
// playback is switched off.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/loudness.h"
#include "engine/playback.h"
#include "engine/song_notes.h"
#include "engine/sound_engine.h"
#include "generator/song_generator.h"
#include "tests/tools/cli_rig.h"
#include "tools/veldmoor/render_audio.h"
#include "tools/veldmoor/song_session.h"

namespace mpc {
namespace {

// Renders short songs with the command line run in-process and compares the files with a reference
// built by driving a SoundEngine directly. engineRendering makes that reference and readSound
// loads the file, both as interleaved stereo floats, so the two are compared index by index. The
// comparison holds only while both sides use the same seed, genre, tempo, rate, block size, music
// length and tail length. The other tests cover the printed text, the stems with the other tracks
// muted, and the silence of new notes after the music's end.
struct SoundFile {
    SF_INFO info = {};
    std::vector<float> samples;  // interleaved stereo
};

// A file that can't be opened gives zeroed info and no samples, so the callers fail on their
// format or length checks. The buffer is sized in samples (frames times channels) while
// sf_readf_float counts in frames.
SoundFile readSound(const std::string& path) {
    SoundFile file;
    SNDFILE* handle = sf_open(path.c_str(), SFM_READ, &file.info);
    if (handle == nullptr) return file;
    file.samples.resize(static_cast<size_t>(file.info.frames * file.info.channels));
    sf_readf_float(handle, file.samples.data(), file.info.frames);
    sf_close(handle);
    return file;
}

// The song rendered by a SoundEngine of our own, the way the plug-in's process hands blocks to
// it: levelled like a newly composed song, the transport playing at tempo, play switched off
// after the music.
std::vector<float> engineRendering(const std::string& seed, int32_t genre, double tempo, float rate,
                                   int32_t block, int64_t musicFrames, int64_t tailFrames,
                                   int32_t solo = -1) {
    // The seed is read as hexadecimal, as on the command line: "00C0FFEE" becomes 0x00C0FFEE. The
    // song is then copied out of the session, so levelling it below leaves the session's own song
    // alone.
    SongSelection selection;
    selection.request = plainRequest(static_cast<uint32_t>(std::stoul(seed, nullptr, 16)), genre);
    const auto session = openSession(selection, SessionSettings());
    auto song = std::make_unique<Song>(session->song);
    // The level pass depends on what the analysis engine measured before (reset keeps the
    // voices' oscillator phases), so it is run after the plug-in's start-up song, as in the
    // plug-in.
    auto analysis = std::make_unique<SoundEngine>();
    // Levels are measured at analysisRate whatever rate the case renders at; only the second
    // engine below runs at the output rate.
    setSampleRate(*analysis, analysisRate);
    Song startup;
    // The start-up song itself is not used again. It is here for the state it leaves in the
    // analysis engine, so it must be levelled before the real song and on the same engine.
    generateSong(deriveRequest(startupSeed, 1, nullptr, false, SongRequest()), startup, false, 9, 1);
    normalizeSongLevels(startup, *analysis, analysisRate);
    normalizeSongLevels(*song, *analysis, analysisRate);

    std::vector<float> values = enginePlainValues(*session);
    // Solo works by muting the rest: solo 2 sets paramMute + 2 to 0 and the entry of each other
    // track to 1. The default of -1 leaves the mutes as the session gave them.
    if (solo >= 0) {
        for (int32_t u = 0; u < trackCount; ++u)
            values[static_cast<size_t>(paramMute + u)] = u == solo ? 0.0f : 1.0f;
    }
    auto engine = std::make_unique<SoundEngine>();
    setSampleRate(*engine, rate);
    // The engine gets a bare pointer, so the song must outlive it. It does, because it is declared
    // first and so destroyed after the engine.
    engine->song.store(song.get());
    std::vector<float> out;
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    for (int64_t at = 0; at < musicFrames + tailFrames;) {
        // No block crosses the end of the music. With 88200 music frames and blocks of 512, 172
        // full blocks reach frame 88064, a short one of 136 frames ends the music, and the tail
        // starts with a new block.
        const int64_t limit = at < musicFrames ? musicFrames : musicFrames + tailFrames;
        const auto n = static_cast<int32_t>(std::min<int64_t>(block, limit - at));
        // The parameter values are handed over once per block, so play can switch off on the exact
        // frame only because the block was cut there.
        values[paramPlay] = at < musicFrames ? 1.0f : 0.0f;
        // Each block starts from silence, so nothing of the previous block can stay in the samples
        // appended below.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        // The beat position is worked out from the absolute frame each time, not by adding up
        // block lengths, so rounding doesn't build up. It keeps advancing through the tail too,
        // where only paramPlay has changed.
        render(*engine, left.data(), right.data(), n, values.data(), true, nullptr, 0, tempo,
               transportBeats(at, tempo, rate));
        for (int32_t i = 0; i < n; ++i) {
            out.push_back(left[static_cast<size_t>(i)]);
            out.push_back(right[static_cast<size_t>(i)]);
        }
        at += n;
    }
    return out;
}

// The tempo stays text because it goes onto the command line as it is; the test parses the same
// text for its reference.
struct RenderCase {
    const char* what;
    const char* seed;
    int32_t genre;
    const char* tempo;
    int32_t rate;
    int32_t block;
    const char* file;
    bool floatSamples;
    int format;  // expected SF_INFO format
};

// The music's end falls differently on the block grid in each row: 136 frames into a block of 512,
// exactly on a border (73500 is 245 blocks of 300), and 31 frames into a block of 128.
const RenderCase renderCases[] = {
    {"24-bit WAV", "00C0FFEE", 1, "120", 44100, 512, "song.wav", false, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    {"float WAV, slow, odd blocks", "3C7A91D6", 6, "72", 22050, 300, "song.wav", true,
     SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"FLAC, fast", "5EED0001", 2, "174", 48000, 128, "song.flac", false, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
};

TEST(Render, TheFileHoldsWhatTheEnginePlaysAtThatTempo) {
    clitest::ScratchFolder folder;
    for (const RenderCase& c : renderCases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.file(c.file);
        std::vector<std::string> args = {"render",
                                         "--seed",
                                         c.seed,
                                         "--genre",
                                         std::to_string(c.genre),
                                         "--bars",
                                         "1",
                                         "--tail",
                                         "0.5",
                                         "--tempo",
                                         c.tempo,
                                         "--rate",
                                         std::to_string(c.rate),
                                         "--block",
                                         std::to_string(c.block),
                                         "--plugin",
                                         VELDMOOR_PLUGIN_PATH};
        if (c.floatSamples) args.push_back("--float");
        args.push_back(path);
        const clitest::CliResult result = clitest::runInProcess(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(result.err.empty()) << result.err;

        const double tempo = std::stod(c.tempo);
        const auto rate = static_cast<float>(c.rate);
        // One bar is four beats, so at 120 BPM and 44100 Hz this is 2 s or 88200 frames.
        const int64_t music = musicFrameCount(4.0, tempo, c.rate);
        const int64_t tail = std::llround(0.5 * c.rate);
        const SoundFile sound = readSound(path);
        EXPECT_EQ(sound.info.format, c.format);
        EXPECT_EQ(sound.info.channels, 2);
        EXPECT_EQ(sound.info.samplerate, c.rate);
        ASSERT_EQ(sound.info.frames, music + tail);

        const std::vector<float> expected =
            engineRendering(c.seed, c.genre, tempo, rate, c.block, music, tail);
        // Equal sizes are asserted because the loop below indexes both vectors with one counter.
        ASSERT_EQ(expected.size(), sound.samples.size());
        // A whole step is allowed, not half, because of full scale: 1.0 is stored as 8388607, one
        // step short of 8388608. A float file gets only the 1e-6 below.
        const double step = c.floatSamples ? 0.0 : 1.0 / 8388608.0;  // one 24-bit step
        double worst = 0.0, peak = 0.0;
        for (size_t i = 0; i < expected.size(); ++i) {
            const double want = std::clamp(static_cast<double>(expected[i]), -1.0, 1.0);
            worst = std::max(worst, std::fabs(want - sound.samples[i]));
            peak = std::max(peak, std::fabs(want));
        }
        // Without this, two silent renderings would agree and the test would pass.
        EXPECT_GT(peak, 0.01) << "the song is silent";
        EXPECT_LE(worst, step + 1e-6) << "the file differs from the engine's rendering";
    }
}

TEST(Render, ItPrintsTheInfoTheCodeAndThePicture) {
    clitest::ScratchFolder folder;
    const std::string path = folder.file("song.wav");
    const clitest::CliResult result =
        clitest::runInProcess({"render", "--seed", "0BADF00D", "--genre", "Digicore", "--seconds", "1.5",
                               "--tail", "0", "--plugin", VELDMOOR_PLUGIN_PATH, path});
    ASSERT_EQ(result.status, 0) << result.err;
    SongSelection selection;
    selection.request = plainRequest(0x0BADF00Du, 7);
    const auto session = openSession(selection, SessionSettings());

    std::vector<std::string> lines;
    size_t from = 0;
    // Only lines that end in a newline are collected; anything after the last one would be left
    // out.
    for (size_t nl; (nl = result.out.find('\n', from)) != std::string::npos; from = nl + 1) {
        lines.push_back(result.out.substr(from, nl - from));
    }
    // Nine info lines (0 to 8), the code (9), twelve picture rows (10 to 21) and the wrote line
    // (22).
    ASSERT_EQ(lines.size(), 9u + 1u + 12u + 1u);
    for (int32_t i = 0; i < infoTextCount; ++i) {
        // The text starts after a label column nine characters wide, the width of "Code" with its
        // five spaces.
        EXPECT_EQ(lines[static_cast<size_t>(i)].substr(9), session->info.text[i]) << "info line " << i;
    }
    EXPECT_EQ(lines[9], "Code     " + encodeSongCode(selection));
    for (size_t row = 10; row < 22; ++row) {
        ASSERT_EQ(lines[row].size(), 32u) << lines[row];
        EXPECT_EQ(lines[row].find_first_not_of(".12345"), std::string::npos) << lines[row];
    }
    // rfind from position 0 can match only at the start of the line, so this is a prefix test. 1.5
    // s at 44100 Hz is 66150 frames.
    EXPECT_EQ(lines[22].rfind("wrote " + path + ": 66150 frames, 1.50 s", 0), 0u) << lines[22];
    EXPECT_NE(lines[22].find(" LUFS, true peak "), std::string::npos) << lines[22];
    EXPECT_EQ(readSound(path).info.frames, 66150);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"song.wav"});
}

// Each stem is its part alone through the same effects (the engine with the other parts muted),
// all of them and the mix as long as the main file.
TEST(Render, StemsHoldEachPartAloneAndTheMix) {
    clitest::ScratchFolder folder;
    const std::string path = folder.file("song.wav");
    const std::string stems = folder.file("stems");
    const clitest::CliResult result = clitest::runInProcess(
        {"render", "--seed", "3C7A91D6", "--genre", "6", "--bars", "1", "--tempo", "120", "--tail", "0.5",
         "--block", "256", "--stems", stems, "--plugin", VELDMOOR_PLUGIN_PATH, path});
    ASSERT_EQ(result.status, 0) << result.err;
    SongSelection selection;
    selection.request = plainRequest(0x3C7A91D6u, 6);
    const auto session = openSession(selection, SessionSettings());
    const int64_t music = musicFrameCount(4.0, 120.0, 44100);
    const int64_t tail = 22050;
    const SoundFile mix = readSound(path);
    ASSERT_EQ(mix.info.frames, music + tail);
    EXPECT_EQ(readSound(stems + "/song-mix.wav").samples, mix.samples);

    // The order matters: the index picks the name, the song's track and the engine's solo alike.
    const char* names[trackCount] = {"lead", "chords", "bass", "texture", "drums"};
    int32_t written = 0;
    for (int32_t u = 0; u < trackCount; ++u) {
        SCOPED_TRACE(names[u]);
        const std::string stem = stems + "/song-" + names[u] + ".wav";
        // An inactive track must have no stem file at all, not a silent one; access returns 0 only
        // when the file exists.
        if (!session->song.tracks[u].active) {
            EXPECT_NE(access(stem.c_str(), F_OK), 0) << "a stem of a silent part";
            continue;
        }
        ++written;
        const SoundFile sound = readSound(stem);
        ASSERT_EQ(sound.info.frames, mix.info.frames);
        const std::vector<float> expected =
            engineRendering("3C7A91D6", 6, 120.0, 44100.0f, 256, music, tail, u);
        ASSERT_EQ(expected.size(), sound.samples.size());
        double worst = 0.0, peak = 0.0;
        for (size_t i = 0; i < expected.size(); ++i) {
            const double want = std::clamp(static_cast<double>(expected[i]), -1.0, 1.0);
            worst = std::max(worst, std::fabs(want - sound.samples[i]));
            peak = std::max(peak, std::fabs(want));
        }
        EXPECT_GT(peak, 0.001) << "the part is silent";
        EXPECT_LE(worst, 1.0 / 8388608.0 + 1e-6) << "the stem is not the part alone";
        // A stem equal to the mix would mean nothing was muted. The check needs a second active
        // part to have any force, which the count after the loop ensures.
        EXPECT_NE(sound.samples, mix.samples);
    }
    EXPECT_GE(written, 2);
    EXPECT_EQ(static_cast<int32_t>(clitest::ScratchFolder::listFolder(stems).size()), written + 1);
}

// The music is 176400 frames. That is 272 frames into a block of 512 but exactly on a border with
// blocks of 100, so the stop is tried both inside and between blocks.
TEST(Render, NoNoteDueAtOrAfterTheMusicsEndStarts) {
    // Trap: a drum hit on the downbeat after the music, which the tail must not play
    clitest::ScratchFolder folder;
    const std::string path = folder.file("song.wav");
    const std::string stems = folder.file("stems");
    for (const char* block : {"512", "100"}) {
        SCOPED_TRACE(block);
        const clitest::CliResult result = clitest::runInProcess(
            {"render", "--seed", "DEBE1705", "--genre", "6", "--bars", "2", "--tempo", "120", "--tail", "0.5",
             "--block", block, "--float", "--stems", stems, "--plugin", VELDMOOR_PLUGIN_PATH, path});
        ASSERT_EQ(result.status, 0) << result.err;
        const SoundFile drums = readSound(stems + "/song-drums.wav");
        const auto end = static_cast<size_t>(musicFrameCount(8.0, 120.0, 44100));
        ASSERT_GT(drums.samples.size(), 2 * (end + 22050) - 1);
        // Takes frame positions and doubles them for the interleaved pairs, so both channels
        // count. The size check above covers the largest index it reads.
        const auto peak = [&](size_t from, size_t to) {
            float p = 0.0f;
            for (size_t i = 2 * from; i < 2 * to; ++i) p = std::max(p, std::fabs(drums.samples[i]));
            return p;
        };
        const float ringing = peak(end - 441, end);  // what sounds as the music ends
        // The last 10 ms must hold some sound, as it is the yardstick: a ring-out decays, while a
        // new hit would rise above it.
        ASSERT_GT(ringing, 0.0f);
        // after the stop's join (the rest of a 32-frame chunk and one more) only that rings on
        EXPECT_LE(peak(end + 64, end + 22050), ringing);
    }
}

}  // namespace
}  // namespace mpc
