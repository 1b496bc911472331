// veldmoor render: plays the song through the plug-in, as a host does, into a WAV or FLAC file.
// The song is selected by loading its state chunk; the worker composes it; then the transport
// runs for the music and stops for a tail in which the voices release and the effects ring out.
#include <cctype>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/song_notes.h"
#include "plugin/parameter_table.h"
#include "tools/veldmoor/audio_file.h"
#include "tools/veldmoor/commands.h"
#include "tools/veldmoor/output_file.h"
#include "tools/veldmoor/plugin_host.h"
#include "tools/veldmoor/song_report.h"
#include "tools/veldmoor/song_session.h"

namespace mpc {

namespace {

constexpr double composeTimeoutSeconds = 120.0;  // generous: the composer may run emulated
constexpr double progressAfterSeconds = 5.0;     // shorter renders show no progress bar
constexpr int progressWidth = 40;
constexpr auto pictureSettle = std::chrono::milliseconds(250);  // about three display refreshes

// A failed render: the message, the partial output removed, the plug-in closed.
int fail(const CliStreams& io, OutputFile& output, PluginHost& host, const std::string& message,
         int status) {
    std::fprintf(io.err, "veldmoor: %s\n", message.c_str());
    abandonOutput(output);
    closePlugin(host);
    return status;
}

void showProgress(const CliStreams& io, int64_t done, int64_t total, int& shown) {
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    if (percent == shown) return;
    shown = percent;
    const int filled = percent * progressWidth / 100;
    std::fprintf(io.err, "\rrendering [%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(progressWidth - filled), '.').c_str(), percent);
    std::fflush(io.err);
}

// Renders `frames` frames in host blocks into the file.
bool renderFrames(PluginHost& host, AudioFile& file, int64_t frames, int32_t block,
                  const CliStreams& io, bool progress, int64_t& done, int64_t total, int& shown,
                  std::string& error) {
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    std::vector<float> interleaved(2 * static_cast<size_t>(block));
    for (int64_t at = 0; at < frames; at += block) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(block, frames - at));
        processBlock(host, left.data(), right.data(), n);
        for (int32_t i = 0; i < n; ++i) {
            interleaved[2 * static_cast<size_t>(i)] = left[static_cast<size_t>(i)];
            interleaved[2 * static_cast<size_t>(i) + 1] = right[static_cast<size_t>(i)];
        }
        if (!writeAudioFrames(file, interleaved.data(), n, error)) return false;
        done += n;
        if (progress) showProgress(io, done, total, shown);
    }
    return true;
}

// The option check allows .wav and .flac in any case.
bool isFlacPath(const std::string& path) {
    if (path.size() < 5) return false;
    std::string suffix = path.substr(path.size() - 5);
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix == ".flac";
}

}  // namespace

int runRenderCommand(const CliOptions& options, const SongSelection& selection, const CliStreams& io) {
    const auto session = openCommandSession(options, selection);
    const std::string code = encodeSongCode(selection);
    const auto rate = static_cast<float>(options.rate);
    const int64_t musicFrames =
        options.seconds > 0.0 ? static_cast<int64_t>(std::llround(options.seconds * options.rate))
                              : framesBefore(4.0 * musicBars(options, session->song), options.tempo, rate);
    const auto tailFrames = static_cast<int64_t>(std::llround(options.tail * options.rate));
    const int64_t totalFrames = musicFrames + tailFrames;

    PluginHost host;
    OutputFile output;
    std::string error;
    if (!openOutput(output, options.output, error)) {
        std::fprintf(io.err, "veldmoor: %s\n", error.c_str());
        return exitOutput;
    }
    const std::string path = findPluginLibrary(options.pluginPath);
    if (!openPlugin(host, path, error)) return fail(io, output, host, error, exitPlugin);
    startAudio(host, rate, options.block, options.tempo);

    // Select the song the way a host reopening a project does: hand over its state chunk.
    session->sheet.setNormalizedValue(paramInfoName, composePendingMark);
    if (!loadChunk(host, sessionChunk(*session))) {
        return fail(io, output, host, "the plug-in refused the song's state chunk", exitPlugin);
    }
    if (!waitForSong(host, selection.request.seed, composeTimeoutSeconds)) {
        return fail(io, output, host, "the plug-in did not compose the song in time", exitPlugin);
    }
    InfoTexts shown;
    for (int32_t i = 0; i < infoTextCount; ++i) {
        shown.text[i] = completeText(parameterDisplay(host, paramInfoName + i), session->info.text[i]);
    }
    printSongReport(io.out, shown, code);
    std::fflush(io.out);

    AudioFile file;
    AudioFormat format;
    format.sampleRate = options.rate;
    format.flac = isFlacPath(options.output);
    format.floatSamples = options.floatSamples;
    format.frames = totalFrames;
    format.title = session->song.name;
    format.comment = "Veldmoor song code " + code;
    if (!openAudioFile(file, output.fd, options.output, format, error)) {
        return fail(io, output, host, error, exitOutput);
    }

    const bool progress = io.progress && totalFrames > progressAfterSeconds * options.rate;
    int64_t done = 0;
    int shownPercent = -1;
    bool ok = renderFrames(host, file, musicFrames, options.block, io, progress, done, totalFrames,
                           shownPercent, error);
    std::uint8_t picture[pictureCells] = {};
    if (ok) {
        std::this_thread::sleep_for(pictureSettle);  // let the display catch up with the music
        for (int32_t n = 0; n < pictureCells; ++n) {
            const float v = parameterValue(host, paramPixel + n);
            picture[n] = static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 5.0f));
        }
        setParameterValue(host, paramPlay, 0.0f);  // stop: voices release, effects ring out
        ok = renderFrames(host, file, tailFrames, options.block, io, progress, done, totalFrames,
                          shownPercent, error);
    }
    if (progress) std::fprintf(io.err, "\r\x1b[K");
    std::string closeError;
    const bool closed = closeAudioFile(file, closeError);
    if (ok && !closed) {
        ok = false;
        error = closeError;
    }
    if (!ok) return fail(io, output, host, error, exitOutput);
    closePlugin(host);
    if (!commitOutput(output, error)) {
        std::fprintf(io.err, "veldmoor: %s\n", error.c_str());
        return exitOutput;
    }

    printPicture(io.out, picture, io.colour);
    const double seconds = static_cast<double>(totalFrames) / options.rate;
    std::FILE* written = std::fopen(options.output.c_str(), "rb");
    long bytes = -1;
    if (written != nullptr) {
        std::fseek(written, 0, SEEK_END);
        bytes = std::ftell(written);
        std::fclose(written);
    }
    std::fprintf(io.out, "wrote %s: %lld frames, %.2f s (%.2f s of music), %d Hz, %s, %ld bytes\n",
                 options.output.c_str(), static_cast<long long>(totalFrames), seconds,
                 static_cast<double>(musicFrames) / options.rate, static_cast<int>(options.rate),
                 format.flac ? "FLAC 24-bit" : (format.floatSamples ? "WAV 32-bit float" : "WAV 24-bit"),
                 bytes);
    return exitOk;
}

}  // namespace mpc
