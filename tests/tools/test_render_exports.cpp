// What producers take from veldmoor render: exact lengths, the same samples in WAV and FLAC,
// a tail that lasts until the ring-out has died away, seamless loops marked with their tempo
// and points, a loudness target with its true-peak ceiling, and outputs written through
// symbolic links.
#include <gtest/gtest.h>

#include <ebur128.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/tools/cli_rig.h"
#include "tools/veldmoor/audio_file.h"
#include "tools/veldmoor/render_audio.h"
#include "tools/veldmoor/song_session.h"

namespace mpc {
namespace {

// Runs the command in-process, mostly render, then reads the outputs back and checks their
// samples, their metadata and the line printed for them. render completes the arguments, readSound
// loads a file in float and integer form, and wroteLine picks out the printed line. Rounding, the
// end of the ring-out and the loudness gain are also tested directly on the tool's functions, with
// small tables whose results can be worked out by hand. Tests that write files use their own
// scratch folders, so they don't depend on each other's order.
struct Sound {
    SF_INFO info = {};
    std::vector<float> samples;
    std::vector<int> pcm;  // the same samples as integers (24-bit values in the top bits)
    bool haveInstrument = false;
    SF_INSTRUMENT instrument = {};
    bool haveLoopInfo = false;
    SF_LOOP_INFO loopInfo = {};
    std::string comment;
};

// A file that can't be opened comes back with zero frames and empty vectors, which the callers'
// length checks turn into failures.
Sound readSound(const std::string& path) {
    Sound sound;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sound.info);
    if (file == nullptr) return sound;
    const auto n = static_cast<size_t>(sound.info.frames * sound.info.channels);
    sound.samples.resize(n);
    sf_readf_float(file, sound.samples.data(), sound.info.frames);
    // The float read leaves the position at the end of the file; without going back, the integer
    // read would get nothing and pcm would stay zero.
    sf_seek(file, 0, SEEK_SET);
    sound.pcm.resize(n);
    sf_readf_int(file, sound.pcm.data(), sound.info.frames);
    // The command answers SF_TRUE only when the file carries the data, which tells a missing chunk
    // from one whose fields are zero.
    sound.haveInstrument =
        sf_command(file, SFC_GET_INSTRUMENT, &sound.instrument, sizeof sound.instrument) == SF_TRUE;
    sound.haveLoopInfo =
        sf_command(file, SFC_GET_LOOP_INFO, &sound.loopInfo, sizeof sound.loopInfo) == SF_TRUE;
    // The result is null when there is no comment. The text belongs to the open file, so it is
    // copied before sf_close.
    const char* comment = sf_get_string(file, SF_STR_COMMENT);
    if (comment != nullptr) sound.comment = comment;
    sf_close(file);
    return sound;
}

// The arguments are taken by value, so callers can reuse one list for several renderings.
// {"--seed", "1"} becomes render --seed 1 --plugin, the plug-in's path, then the output path.
clitest::CliResult render(std::vector<std::string> args, const std::string& out) {
    args.insert(args.begin(), "render");
    args.push_back("--plugin");
    args.push_back(VELDMOOR_PLUGIN_PATH);
    args.push_back(out);
    return clitest::runInProcess(args);
}

// The wrote line of a file.
std::string wroteLine(const std::string& out, const std::string& path) {
    // Returns the line without its newline, or an empty string if the path has no such line; a
    // search in that empty string then fails the caller's check.
    const size_t at = out.find("wrote " + path + ": ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

// The lengths follow from beats, tempo and rate. Four bars at 128 BPM are 16 beats or 7.5 s, which
// is 330750 frames at 44100 Hz. One bar at 174 BPM and 48000 Hz is 66206.9 frames and must round
// to 66207. Two bars at 90 BPM give 235200 frames and the quarter-second tail 11025 more, neither
// of them a multiple of the 77-frame block.
TEST(RenderExports, LengthsAreExact) {
    clitest::ScratchFolder folder;
    const struct {
        std::vector<std::string> args;
        int64_t frames;
        // clang-format off
    } cases[] = {
        {{"--genre", "Trap", "--seed", "1", "--bars", "4", "--tempo", "128", "--tail", "0"}, 330750},
        {{"--genre", "Trap", "--seed", "1", "--bars", "1", "--tempo", "120", "--tail", "0"}, 88200},
        {{"--genre", "Trap", "--seed", "1", "--bars", "1", "--tempo", "174", "--rate", "48000", "--tail", "0"}, 66207},
        {{"--genre", "Trap", "--seed", "1", "--bars", "2", "--tempo", "90", "--tail", "0.25", "--block", "77"},
         235200 + 11025},
        {{"--genre", "RnB", "--seed", "2", "--seconds", "1.5", "--tail", "0"}, 66150},
    };
    // clang-format on
    for (const auto& c : cases) {
        const std::string path = folder.file("exact.wav");
        const clitest::CliResult result = render(c.args, path);
        ASSERT_EQ(result.status, 0) << result.err;
        // args[5] is the bars or seconds value in each row, so a new row should keep that order
        // for the message to make sense.
        EXPECT_EQ(readSound(path).info.frames, c.frames) << c.args[5] << " " << c.args.back();
        EXPECT_NE(wroteLine(result.out, path).find(": " + std::to_string(c.frames) + " frames"),
                  std::string::npos)
            << result.out;
    }
}

TEST(RenderExports, WavAndFlacHoldTheSameSamples) {
    clitest::ScratchFolder folder;
    const std::vector<std::string> song = {"--genre", "Synthwave", "--seed", "3C7A91D6",
                                           "--bars",  "2",         "--tail", "1"};
    ASSERT_EQ(render(song, folder.file("song.wav")).status, 0);
    ASSERT_EQ(render(song, folder.file("song.flac")).status, 0);
    const Sound wav = readSound(folder.file("song.wav"));
    const Sound flac = readSound(folder.file("song.flac"));
    ASSERT_EQ(wav.info.frames, flac.info.frames);
    // Two files that failed to open would both have zero frames and compare equal, so an empty
    // result is ruled out first.
    ASSERT_FALSE(wav.pcm.empty());
    size_t differing = 0;
    // Counting the differences first gives a failure message that tells one stray sample from two
    // different renderings.
    for (size_t i = 0; i < wav.pcm.size(); ++i) differing += wav.pcm[i] != flac.pcm[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "of " << wav.pcm.size() << " samples";
    EXPECT_EQ(wav.pcm, flac.pcm);
}

// 24-bit rounding: to nearest, clipped at full scale, on both sides of the boundaries.
TEST(RenderExports, SamplesRoundToTheNearest24BitStep) {
    // One step is 2^-23. 1.0 would be 8388608, one more than 24 bits can hold, so it becomes
    // 8388607, while -1.0 fits exactly. The tie at 1000.5 steps must give 1000, and NaN must give
    // the lowest value.
    const float step = 1.0f / 8388608.0f;
    const struct {
        float sample;
        int32_t value;
        // clang-format off
    } cases[] = {
        {0.0f, 0},           {step * 0.49f, 0},      {step * 0.51f, 1},    {-step * 0.51f, -1},
        {step * 1000.5f, 1000}, {0.5f, 4194304},     {1.0f, 8388607},      {1.5f, 8388607},
        {-1.0f, -8388608},   {-3.0f, -8388608},      {NAN, -8388608},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(pcm24(c.sample), c.value) << c.sample;
}

// The default tail lasts until the output stays below -60 dBFS: it is what a long fixed tail
// holds up to that point, and only quieter samples follow in the long one.
TEST(RenderExports, TheDefaultTailLastsUntilTheRingOutHasDiedAway) {
    clitest::ScratchFolder folder;
    const std::vector<std::string> song = {"--genre", "Trap",    "--seed", "1",      "--bars",
                                           "4",       "--tempo", "128",    "--float"};
    const std::string shortPath = folder.file("default.wav"), longPath = folder.file("long.wav");
    ASSERT_EQ(render(song, shortPath).status, 0);
    std::vector<std::string> fixed = song;
    // The fixed rendering differs only in its 10 s tail, 441000 frames, so up to the cut the two
    // can be compared sample for sample.
    fixed.insert(fixed.end(), {"--tail", "10"});
    ASSERT_EQ(render(fixed, longPath).status, 0);
    const Sound cut = readSound(shortPath);
    const Sound full = readSound(longPath);
    const int64_t music = 330750;
    ASSERT_EQ(full.info.frames, music + 441000);
    // The song must ring for over 2 s and die away within 10 s. Otherwise the default tail would
    // not be seen to adapt, or the long file would have nothing left to compare after the cut.
    ASSERT_GT(cut.info.frames, music + 2 * 44100) << "this song rings for longer than 2 s";
    ASSERT_LT(cut.info.frames, full.info.frames);
    for (size_t i = 0; i < cut.samples.size(); ++i) ASSERT_EQ(cut.samples[i], full.samples[i]) << i;
    // The last frame kept is still at -60 dBFS or above; everything after it is below.
    const size_t last = cut.samples.size() - 2;
    // -60 dBFS is an amplitude of 0.001. The louder channel decides, so the last frame may be
    // quieter than that on one side.
    EXPECT_GE(std::fmax(std::fabs(cut.samples[last]), std::fabs(cut.samples[last + 1])), 0.001f);
    float after = 0.0f;
    for (size_t i = cut.samples.size(); i < full.samples.size(); ++i)
        after = std::fmax(after, std::fabs(full.samples[i]));
    EXPECT_LT(after, 0.001f);
}

// Where the ring-out ends, on small renderings: two frames of music, then the tail.
TEST(RenderExports, TheRingOutEndsAfterTheLastSampleAtTheThreshold) {
    // The quiet and borderline rows are built from the tool's own threshold, so they stay just
    // below it and exactly on it if it changes.
    const float t = ringOutThreshold;
    const struct {
        const char* what;
        std::vector<float> samples;  // interleaved stereo
        int64_t end;
    } cases[] = {
        {"silent tail", {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f}, 2},
        {"quiet tail", {0.5f, 0.5f, 0.5f, 0.5f, t * 0.99f, -t * 0.99f, 0.0f, 0.0f}, 2},
        {"at the threshold", {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, -t, 0.0f, 0.0f, 0.0f}, 4},
        {"right channel only", {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.0f, 0.0f}, 5},
        {"a gap inside the ring-out", {0, 0, 0, 0, 0.1f, 0.1f, 0, 0, 0, 0, 0.01f, 0, 0, 0}, 6},
        {"silent music and tail", {0, 0, 0, 0, 0, 0}, 2},
        {"shorter than the music", {0.5f, 0.5f}, 1},
    };
    // The result is a frame count, one past the last frame that reaches the threshold in either
    // channel. In the right-channel row 0.2 is sample 9, so frame 4, and the end is 5. The count
    // never drops below the two music frames unless the rendering itself is shorter, as in the
    // last row.
    for (const auto& c : cases) EXPECT_EQ(ringOutEnd(c.samples, 2, t), c.end) << c.what;
}

// from and count are in interleaved samples, not frames. The sum is divided by count even if the
// vector ends sooner, so missing samples weigh as silence. The 1e-30 keeps the logarithm finite:
// pure silence reads -300 dB.
double rmsDb(const std::vector<float>& samples, size_t from, size_t count) {
    double sum = 0.0;
    for (size_t i = from; i < from + count && i < samples.size(); ++i) sum += double(samples[i]) * samples[i];
    return 10.0 * std::log10(sum / static_cast<double>(count) + 1e-30);
}

TEST(RenderExports, ALoopIsTheSongsSteadyCycleAndCarriesItsPoints) {
    clitest::ScratchFolder folder;
    struct Case {
        const char* genre;
        const char* seed;
        int32_t genreIndex;
        uint32_t seedValue;
    };
    const Case cases[] = {{"Trap", "1", 6, 1u}, {"Synthwave", "2F17A9C3", 8, 0x2F17A9C3u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.genre);
        SongSelection selection;
        selection.request = plainRequest(c.seedValue, c.genreIndex);
        // The cycle length comes from the song itself, because a loop is accepted only in whole
        // cycles and the number of bars may differ between songs.
        const int32_t cycle = songCycleBars(openSession(selection, SessionSettings())->song);
        const std::vector<std::string> song = {"--genre", c.genre, "--seed", c.seed,
                                               "--tempo", "128",   "--float"};
        std::vector<std::string> twice = song;
        for (const char* a : {"--bars", "", "--tail", "0"}) twice.push_back(a);
        // Fills the empty slot left after --bars. Three arguments from the end holds here because
        // --tail and 0 follow it; the loop's list below has only --loop after it, hence two.
        twice[twice.size() - 3] = std::to_string(2 * cycle);
        ASSERT_EQ(render(twice, folder.file("twice.wav")).status, 0);
        std::vector<std::string> looped = song;
        for (const char* a : {"--bars", "", "--loop"}) looped.push_back(a);
        looped[looped.size() - 2] = std::to_string(cycle);
        const clitest::CliResult result = render(looped, folder.file("loop.wav"));
        ASSERT_EQ(result.status, 0) << result.err;
        const Sound full = readSound(folder.file("twice.wav"));
        const Sound loop = readSound(folder.file("loop.wav"));
        // A bar at 128 BPM is 82687.5 frames, so an even number of bars gives a whole number and
        // two cycles are exactly twice one.
        const int64_t frames = musicFrameCount(4.0 * cycle, 128.0, 44100);
        ASSERT_EQ(loop.info.frames, frames);
        // Guards the iterators below, which reach up to 2 * frames frames, or twice as many
        // samples.
        ASSERT_GE(full.info.frames, 2 * frames);
        // The second of two cycles played on: its end runs into its start as the song does.
        const auto second = full.samples.begin() + 2 * frames;
        const std::vector<float> expected(second, second + 2 * frames);
        // the start no louder than the same moment of the song played on, and nothing at full scale
        const size_t start = 2 * static_cast<size_t>(0.3 * 44100);
        // The first 0.3 s is where a loop started cold would lack the ring-out of the cycle
        // before. The level and peak checks come ahead of the exact comparison because their
        // failures are easier to read.
        EXPECT_NEAR(rmsDb(loop.samples, 0, start), rmsDb(expected, 0, start), 0.5);
        float peak = 0.0f;
        for (const float x : loop.samples) peak = std::max(peak, std::fabs(x));
        EXPECT_LT(peak, 1.0f);
        EXPECT_EQ(loop.samples, expected);
    }
    // the points a loop carries
    clitest::ScratchFolder points;
    SongSelection selection;
    selection.request = plainRequest(1, 6);
    const int32_t cycle = songCycleBars(openSession(selection, SessionSettings())->song);
    const std::string bars = std::to_string(cycle);
    // --bars must stay at index 4 and --float and --loop at the end: the code below replaces
    // element 5 and cuts off the last two.
    const std::vector<std::string> looped = {"--genre", "Trap", "--seed", "1",  "--bars",  bars,
                                             "--tempo", "128",  "--tail", "10", "--float", "--loop"};
    const clitest::CliResult result = render(looped, points.file("loop.wav"));
    ASSERT_EQ(result.status, 0) << result.err;
    const Sound loop = readSound(points.file("loop.wav"));
    const int64_t frames = musicFrameCount(4.0 * cycle, 128.0, 44100);
    // The 10 s tail asked for adds nothing: a loop is exactly its cycle long.
    ASSERT_EQ(loop.info.frames, frames);

    ASSERT_TRUE(loop.haveInstrument) << "no smpl chunk";
    EXPECT_EQ(loop.instrument.loop_count, 1);
    EXPECT_EQ(loop.instrument.loops[0].mode, SF_LOOP_FORWARD);
    EXPECT_EQ(loop.instrument.loops[0].start, 0u);
    // The end is one past the last frame, so it equals the file's length and the loop covers all
    // of it.
    EXPECT_EQ(loop.instrument.loops[0].end, static_cast<unsigned>(frames));
    ASSERT_TRUE(loop.haveLoopInfo) << "no acid chunk";
    EXPECT_EQ(loop.loopInfo.bpm, 128.0f);
    EXPECT_EQ(loop.loopInfo.num_beats, 4 * cycle);
    EXPECT_EQ(loop.loopInfo.time_sig_num, 4);
    EXPECT_EQ(loop.loopInfo.time_sig_den, 4);
    EXPECT_EQ(loop.loopInfo.loop_mode, SF_LOOP_FORWARD);
    EXPECT_NE(wroteLine(result.out, points.file("loop.wav")).find("loop in smpl, tempo in acid"),
              std::string::npos);

    // FLAC keeps the loop in its comment.
    std::vector<std::string> flacArgs(looped.begin(), looped.end() - 2);  // no --float
    // Cutting off the last two arguments also removed --loop, so it is put back.
    flacArgs.push_back("--loop");
    ASSERT_EQ(render(flacArgs, points.file("loop.flac")).status, 0);
    const Sound flac = readSound(points.file("loop.flac"));
    EXPECT_EQ(flac.info.frames, frames);
    EXPECT_NE(flac.comment.find("loop frames 0 to " + std::to_string(frames) + ", " +
                                std::to_string(4 * cycle) + " beats at 128 BPM"),
              std::string::npos)
        << flac.comment;

    // With a cycle of one bar, every whole number of bars is a whole number of cycles and nothing
    // could be refused. Otherwise cycle + 1 is never a multiple: 5 bars for a cycle of 4.
    if (cycle > 1) {
        std::vector<std::string> partial = looped;
        partial[5] = std::to_string(cycle + 1);
        const clitest::CliResult refused = render(partial, points.file("partial.wav"));
        EXPECT_EQ(refused.status, exitUsage);
        EXPECT_NE(refused.err.find("--loop plays whole song cycles: this song's cycle is " + bars + " bars"),
                  std::string::npos)
            << refused.err;
    }
}

// Measures the finished file with libebur128, so the result includes the gain and the rounding to
// 24 bits. The library counts frames, hence half the sample count. Peaks come back as linear
// values per channel; the higher one is turned into decibels.
LoudnessReading measureFile(const Sound& sound) {
    ebur128_state* state = ebur128_init(2, static_cast<unsigned long>(sound.info.samplerate),
                                        EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(state, sound.samples.data(), sound.samples.size() / 2);
    LoudnessReading r;
    double left = 0.0, right = 0.0;
    ebur128_loudness_global(state, &r.integrated);
    ebur128_true_peak(state, 0, &left);
    ebur128_true_peak(state, 1, &right);
    ebur128_destroy(&state);
    r.truePeak = 20.0 * std::log10(std::fmax(left, right));
    return r;
}

TEST(RenderExports, LoudnessReachesItsTargetUnderTheTruePeakCeiling) {
    clitest::ScratchFolder folder;
    const struct {
        const char* target;
        bool limited;  // the ceiling holds the gain back
    } cases[] = {{"-23", false}, {"-16", false}, {"-5", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string path = folder.file("loud.flac");
        const clitest::CliResult result =
            render({"--genre", "Nu Disco", "--seed", "2A", "--bars", "4", "--loudness", c.target}, path);
        ASSERT_EQ(result.status, 0) << result.err;
        const LoudnessReading measured = measureFile(readSound(path));
        // The ceiling holds for each target, whether or not it limits the gain.
        EXPECT_LE(measured.truePeak, -1.0);
        if (c.limited) {
            // When limited, the loudness must miss its target by more than 0.5, below -5.5 here,
            // and the peak must lie between -1.1 and -1. So the gain has to go right up to the
            // ceiling and not stop well short of it.
            EXPECT_LT(measured.integrated, std::stod(c.target) - 0.5);
            EXPECT_GT(measured.truePeak, -1.1);
            EXPECT_NE(result.out.find("held back to keep the true peak at -1 dBTP"), std::string::npos)
                << result.out;
        } else {
            EXPECT_NEAR(measured.integrated, std::stod(c.target), 0.05);
            EXPECT_EQ(result.out.find("held back"), std::string::npos) << result.out;
        }
        // The printed reading is the file's.
        char printed[96];
        // Both values are rounded to one decimal as in the printed line, so the comparison is of
        // text and the reading has to describe the file as written.
        std::snprintf(printed, sizeof printed, "%.1f LUFS, true peak %.1f dBTP", measured.integrated,
                      measured.truePeak);
        EXPECT_NE(wroteLine(result.out, path).find(printed), std::string::npos) << result.out;
    }
}

TEST(RenderExports, LoudnessGainFollowsTheReading) {
    const struct {
        LoudnessReading reading;
        double target;
        double gainDb;
        bool limited;
        // clang-format off
    } cases[] = {
        {{-20.0, -6.0}, -14.0, 4.995, true},    // +6 dB wanted, the peak allows 4.995
        {{-20.0, -12.0}, -14.0, 6.0, false},
        {{-10.0, -1.0}, -14.0, -4.0, false},
        {{-10.0, 2.0}, -5.0, -3.005, true},     // over the ceiling already: turned down
        {{-HUGE_VAL, -HUGE_VAL}, -14.0, 0.0, false},  // silence stays as it is
    };
    // clang-format on
    for (const auto& c : cases) {
        const LoudnessGain gain = loudnessGain(c.reading, c.target);
        // The gain is a linear factor, so it is converted to decibels for the table; silence must
        // give a factor of 1.
        EXPECT_NEAR(20.0 * std::log10(gain.gain), c.gainDb, 1e-9) << c.reading.integrated << " " << c.target;
        EXPECT_EQ(gain.limited, c.limited);
    }
}

// An output that is a symbolic link stays one; the file it points to is replaced whole.
TEST(RenderExports, OutputsAreWrittenThroughSymbolicLinks) {
    clitest::ScratchFolder folder;
    ASSERT_EQ(mkdir(folder.file("real").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.file("links").c_str(), 0755), 0);
    // The order of the rows matters: chain.mid points to the link song.mid, which the third row
    // creates.
    const struct {
        const char* link;
        const char* target;  // relative to the link's folder
        std::vector<std::string> args;
        // clang-format off
    } cases[] = {
        {"song.wav", "../real/song.wav", {"render", "--seed", "1", "--bars", "1", "--tempo", "120", "--tail", "0", "--plugin", VELDMOOR_PLUGIN_PATH}},
        {"song.flac", "../real/missing.flac", {"render", "--seed", "1", "--bars", "1", "--tempo", "120", "--tail", "0", "--plugin", VELDMOOR_PLUGIN_PATH}},
        {"song.mid", "../real/song.mid", {"midi", "--seed", "1"}},
        {"song.fxp", "../real/song.fxp", {"preset", "--seed", "1"}},
        {"chain.mid", "song.mid", {"midi", "--seed", "2"}},  // a link to a link
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string link = folder.file("links/") + c.link;
        const std::string target = folder.file("links/") + c.target;
        // The "missing" target is left out on purpose, so that link dangles and the command has to
        // create the file behind it. access follows links, so for chain.mid it finds the file
        // already written through song.mid and leaves it alone.
        if (std::string(c.target).find("missing") == std::string::npos && access(target.c_str(), F_OK) != 0) {
            ASSERT_TRUE(clitest::writeText(target, "old contents"));
        }
        // The link stores the relative text as given, and it is resolved from the link's own
        // folder, not from the working directory.
        ASSERT_EQ(symlink(c.target, link.c_str()), 0);
        std::vector<std::string> args = c.args;
        args.push_back(link);
        const clitest::CliResult result = clitest::runInProcess(args);
        ASSERT_EQ(result.status, 0) << result.err;
        struct stat info;
        // lstat looks at the link itself and the stat below at what it leads to, so the pair shows
        // that the link survived and ends in a regular file.
        ASSERT_EQ(lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
        ASSERT_EQ(stat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        const std::vector<std::uint8_t> contents = clitest::readFile(link);
        EXPECT_NE(std::string(contents.begin(), contents.end()), "old contents")
            << "the target was not replaced";
        // "old contents" is 12 bytes long, so the output must be larger than what it replaced.
        EXPECT_GT(info.st_size, 12);
    }
    // No temporary file is left in either folder.
    for (const char* sub : {"real", "links"}) {
        for (const std::string& name : clitest::ScratchFolder::listFolder(folder.file(sub))) {
            EXPECT_EQ(name.find(".tmp-"), std::string::npos) << sub << "/" << name;
        }
    }
    // Read through the real folder, so the audio is shown to have landed in the target. One bar at
    // 120 BPM is 88200 frames, and the second file exists only because the command created it.
    EXPECT_EQ(readSound(folder.file("real/song.wav")).info.frames, 88200);
    EXPECT_EQ(readSound(folder.file("real/missing.flac")).info.frames, 88200);
}

}  // namespace
}  // namespace mpc
