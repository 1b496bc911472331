// veldmoor render: plays the song through the plug-in, as a host does, into a WAV or FLAC file,
// and optionally one file per part (stems). Each rendering opens a fresh instance, selects the
// song by loading its state chunk, lets the worker compose it, runs the transport for the music
// and stops it for a tail in which the voices release and the effects ring out. The rendering
// is then cut where the ring-out has died away (or at the fixed tail), folded into a loop when
// asked, brought to a loudness when asked, measured and written.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_constants.h"
#include "plugin/parameter_table.h"
#include "tools/veldmoor/audio_file.h"
#include "tools/veldmoor/commands.h"
#include "tools/veldmoor/output_file.h"
#include "tools/veldmoor/plugin_host.h"
#include "tools/veldmoor/render_audio.h"
#include "tools/veldmoor/song_report.h"
#include "tools/veldmoor/song_session.h"

namespace mpc {

namespace {

constexpr double composeTimeoutSeconds = 120.0;  // generous: the composer may run emulated
constexpr double progressAfterSeconds = 5.0;     // shorter renders show no progress bar
constexpr int progressWidth = 40;
constexpr auto pictureSettle = std::chrono::milliseconds(250);  // about three display refreshes
const char* const partFileNames[trackCount] = {"lead", "chords", "bass", "texture", "drums"};

// How long the render is, in frames, and which parts sound.
struct RenderPlan {
    int64_t musicFrames = 0;
    int64_t renderedTail = 0;  // frames rendered after the music
    bool fixedTail = false;    // --tail: keep them all; else cut where the sound has died away
    int32_t beats = 0;         // of a loop
    bool partActive[trackCount] = {};
};

// A rendering and what its pass showed.
struct Rendering {
    std::vector<float> samples;  // interleaved stereo
    std::uint8_t picture[pictureCells] = {};
};

struct FileResult {
    std::string path;
    int64_t frames = 0;
    long bytes = -1;
    LoudnessReading loudness;
};

int report(const CliStreams& io, const std::string& message, int status) {
    std::fprintf(io.err, "veldmoor: %s\n", message.c_str());
    return status;
}

bool isFlacPath(const std::string& path) {
    if (path.size() < 5) return false;
    std::string suffix = path.substr(path.size() - 5);
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix == ".flac";
}

// The plan: whole song cycles (at least 8 bars) or --bars, or --seconds; a loop must be
// whole cycles.
bool planRender(const CliOptions& options, const SongSession& session, RenderPlan& plan,
                std::string& error) {
    const int32_t bars = musicBars(options, session.song);
    if (options.loop) {
        const int32_t cycle = songCycleBars(session.song);
        if (bars % cycle != 0) {
            error = "--loop plays whole song cycles: this song's cycle is " + std::to_string(cycle) +
                    " bars, so --bars must be a multiple of it";
            return false;
        }
        plan.beats = 4 * bars;
    }
    plan.musicFrames = options.seconds > 0.0 ? std::llround(options.seconds * options.rate)
                                             : musicFrameCount(4.0 * bars, options.tempo, options.rate);
    plan.fixedTail = options.haveTail;
    plan.renderedTail = std::llround((options.haveTail ? options.tail : longestTailSeconds) * options.rate);
    for (int32_t u = 0; u < trackCount; ++u) {
        bool on = session.song.tracks[u].active && session.sheet.plainValue(paramMute + u) < 0.5f;
        if (u == drumsTrack) on = on && session.sheet.plainValue(paramDrumsOn) >= 0.5f;
        plan.partActive[u] = on;
    }
    return true;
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

// Renders `frames` frames in host blocks onto the end of samples.
void renderFrames(PluginHost& host, std::vector<float>& samples, int64_t frames, int32_t block,
                  const CliStreams& io, bool progress, int64_t total, int& shown) {
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    for (int64_t at = 0; at < frames; at += block) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(block, frames - at));
        processBlock(host, left.data(), right.data(), n);
        for (int32_t i = 0; i < n; ++i) {
            samples.push_back(left[static_cast<size_t>(i)]);
            samples.push_back(right[static_cast<size_t>(i)]);
        }
        if (progress) showProgress(io, static_cast<int64_t>(samples.size() / 2), total, shown);
    }
}

// The plug-in's picture at this moment, colour 0..5 per cell.
void readPicture(PluginHost& host, std::uint8_t picture[pictureCells]) {
    for (int32_t n = 0; n < pictureCells; ++n) {
        const float v = parameterValue(host, paramPixel + n);
        picture[n] = static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 5.0f));
    }
}

// The song through a fresh instance of the plug-in: solo < 0 for every part, else that part
// alone (the others muted). The mix pass (solo < 0) prints the info lines as the plug-in
// shows them and keeps the picture.
bool renderPass(const CliOptions& options, const std::string& pluginPath, SongSession& session,
                const RenderPlan& plan, int32_t solo, const CliStreams& io, Rendering& out,
                std::string& error) {
    PluginHost host;
    if (!openPlugin(host, pluginPath, error)) return false;
    startAudio(host, static_cast<float>(options.rate), options.block, options.tempo);
    session.sheet.setNormalizedValue(paramInfoName, composePendingMark);
    bool ok = loadChunk(host, sessionChunk(session));
    if (!ok) error = "the plug-in refused the song's state chunk";
    if (ok && !waitForSong(host, session.selection.request.seed, composeTimeoutSeconds)) {
        error = "the plug-in did not compose the song in time";
        ok = false;
    }
    if (!ok) {
        closePlugin(host);
        return false;
    }
    if (solo < 0) {
        InfoTexts shown;
        for (int32_t i = 0; i < infoTextCount; ++i) {
            shown.text[i] = completeText(parameterDisplay(host, paramInfoName + i), session.info.text[i]);
        }
        printSongReport(io.out, shown, encodeSongCode(session.selection));
        std::fflush(io.out);
    } else {
        for (int32_t u = 0; u < trackCount; ++u) setParameterValue(host, paramMute + u, u == solo ? 0.0f : 1.0f);
    }
    const int64_t total = plan.musicFrames + plan.renderedTail;
    const bool progress = io.progress && total > progressAfterSeconds * options.rate;
    int shownPercent = -1;
    out.samples.clear();
    out.samples.reserve(static_cast<size_t>(2 * total));
    renderFrames(host, out.samples, plan.musicFrames, options.block, io, progress, total, shownPercent);
    if (solo < 0) {
        std::this_thread::sleep_for(pictureSettle);  // let the display catch up with the music
        readPicture(host, out.picture);
    }
    setParameterValue(host, paramPlay, 0.0f);  // stop: voices release, effects ring out
    renderFrames(host, out.samples, plan.renderedTail, options.block, io, progress, total, shownPercent);
    if (progress) std::fprintf(io.err, "\r\x1b[K");
    closePlugin(host);
    return true;
}

// The rendering cut to `frames` (padded with silence if shorter) and folded into a loop when
// asked.
void shapeRendering(const CliOptions& options, const RenderPlan& plan, int64_t frames,
                    std::vector<float>& samples) {
    samples.resize(static_cast<size_t>(2 * frames), 0.0f);
    if (options.loop) foldRingOut(samples, plan.musicFrames);
}

// The comment the files carry: the song code, and a loop's tempo and points (FLAC keeps them
// only there).
std::string fileComment(const CliOptions& options, const RenderPlan& plan, const std::string& code) {
    std::string text = "Veldmoor song code " + code;
    if (options.loop) {
        char loop[160];
        std::snprintf(loop, sizeof loop, "; loop frames 0 to %lld, %d beats at %g BPM",
                      static_cast<long long>(plan.musicFrames), static_cast<int>(plan.beats), options.tempo);
        text += loop;
    }
    return text;
}

// Writes one rendering whole or not at all.
bool writeRendering(const CliOptions& options, const RenderPlan& plan, const std::string& path,
                    const std::string& title, const std::string& comment,
                    const std::vector<float>& samples, FileResult& result, std::string& error) {
    OutputFile output;
    if (!openOutput(output, path, error)) return false;
    AudioFormat format;
    format.sampleRate = options.rate;
    format.flac = isFlacPath(path);
    format.floatSamples = options.floatSamples;
    format.frames = static_cast<int64_t>(samples.size() / 2);
    format.title = title;
    format.comment = comment;
    format.loop = options.loop;
    format.tempo = options.tempo;
    format.beats = plan.beats;
    AudioFile file;
    bool ok = openAudioFile(file, output.fd, path, format, error) &&
              writeAudioFrames(file, samples.data(), format.frames, error);
    std::string closeError;
    const bool closed = closeAudioFile(file, output.fd, closeError);
    if (ok && !closed) {
        ok = false;
        error = closeError;
    }
    if (!ok) {
        abandonOutput(output);
        return false;
    }
    if (!commitOutput(output, error)) return false;
    result.path = path;
    result.frames = format.frames;
    struct stat info;
    result.bytes = stat(output.written.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
    // The reading is of what the file holds: 24-bit samples are measured as rounded and clipped.
    bool measured = false;
    if (options.floatSamples) {
        measured = measureLoudness(samples, options.rate, result.loudness);
    } else {
        std::vector<float> stored(samples.size());
        for (size_t i = 0; i < samples.size(); ++i) stored[i] = static_cast<float>(pcm24(samples[i]) / 8388608.0);
        measured = measureLoudness(stored, options.rate, result.loudness);
    }
    if (!measured) result.loudness.integrated = result.loudness.truePeak = -HUGE_VAL;
    return true;
}

std::string loudnessText(const LoudnessReading& r) {
    char text[96];
    std::snprintf(text, sizeof text, "%.1f LUFS, true peak %.1f dBTP", r.integrated, r.truePeak);
    return text;
}

// Stems: DIR/<name>-<part>.<ext> and DIR/<name>-mix.<ext>, <name> the output's file name.
std::string stemPath(const CliOptions& options, const char* part) {
    std::string base = options.output;
    const size_t slash = base.find_last_of('/');
    if (slash != std::string::npos) base = base.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    return options.stemsFolder + "/" + base.substr(0, dot) + "-" + part + base.substr(dot);
}

bool makeStemsFolder(const std::string& folder, std::string& error) {
    struct stat info;
    if (stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        error = "cannot write stems into " + folder + ": not a folder";
        return false;
    }
    if (mkdir(folder.c_str(), 0777) != 0) {
        error = "cannot write stems into " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The gain of --loudness, printed as what it did; 1 without it.
double loudnessTarget(const CliOptions& options, const std::vector<float>& mix, const CliStreams& io) {
    if (!options.haveLoudness) return 1.0;
    LoudnessReading before;
    if (!measureLoudness(mix, options.rate, before) || !std::isfinite(before.integrated)) {
        std::fprintf(io.out, "loudness: the render is silent, left as it is\n");
        return 1.0;
    }
    const LoudnessGain gain = loudnessGain(before, options.loudness);
    std::fprintf(io.out, "loudness: %s measured, gain %+.2f dB for %g LUFS%s\n", loudnessText(before).c_str(),
                 20.0 * std::log10(gain.gain), options.loudness,
                 gain.limited ? " (held back to keep the true peak at -1 dBTP)" : "");
    return gain.gain;
}

void printWritten(const CliOptions& options, const RenderPlan& plan, const FileResult& file,
                  bool flac, const CliStreams& io) {
    const double seconds = static_cast<double>(file.frames) / options.rate;
    std::fprintf(io.out, "wrote %s: %lld frames, %.2f s (%.2f s of music), %d Hz, %s, %ld bytes, %s%s\n",
                 file.path.c_str(), static_cast<long long>(file.frames), seconds,
                 static_cast<double>(plan.musicFrames) / options.rate, static_cast<int>(options.rate),
                 flac ? "FLAC 24-bit" : (options.floatSamples ? "WAV 32-bit float" : "WAV 24-bit"),
                 file.bytes, loudnessText(file.loudness).c_str(),
                 options.loop ? (flac ? ", loop and tempo in the comment" : ", loop in smpl, tempo in acid") : "");
}

// The stems: the mix again in the stems folder (then released), and each active part alone,
// cut, folded and scaled like the mix.
int writeStems(const CliOptions& options, const RenderPlan& plan, const std::string& pluginPath,
               SongSession& session, int64_t frames, double gain, const std::string& comment,
               std::vector<float>& mix, const CliStreams& io) {
    const bool flac = isFlacPath(options.output);
    std::string error;
    FileResult written;
    if (!writeRendering(options, plan, stemPath(options, "mix"), session.song.name, comment, mix, written, error)) {
        return report(io, error, exitOutput);
    }
    printWritten(options, plan, written, flac, io);
    mix = std::vector<float>();
    for (int32_t u = 0; u < trackCount; ++u) {
        if (!plan.partActive[u]) continue;
        Rendering part;
        if (!renderPass(options, pluginPath, session, plan, u, io, part, error)) return report(io, error, exitPlugin);
        shapeRendering(options, plan, frames, part.samples);
        applyGain(part.samples, gain);
        const std::string title = session.song.name + " (" + partFileNames[u] + ")";
        if (!writeRendering(options, plan, stemPath(options, partFileNames[u]), title, comment, part.samples,
                            written, error)) {
            return report(io, error, exitOutput);
        }
        printWritten(options, plan, written, flac, io);
    }
    return exitOk;
}

}  // namespace

int runRenderCommand(const CliOptions& options, const SongSelection& selection, const CliStreams& io) {
    const auto session = openCommandSession(options, selection);
    const std::string code = encodeSongCode(selection);
    RenderPlan plan;
    std::string error, pluginPath;
    if (!planRender(options, *session, plan, error)) return report(io, error, exitUsage);
    {
        // The output must be writable before minutes go into rendering.
        OutputFile probe;
        if (!openOutput(probe, options.output, error)) return report(io, error, exitOutput);
        abandonOutput(probe);
    }
    if (!options.stemsFolder.empty() && !makeStemsFolder(options.stemsFolder, error)) {
        return report(io, error, exitOutput);
    }
    if (!locatePluginLibrary(options.pluginPath, pluginPath, error)) return report(io, error, exitPlugin);

    Rendering mix;
    if (!renderPass(options, pluginPath, *session, plan, -1, io, mix, error)) return report(io, error, exitPlugin);
    const int64_t frames = plan.fixedTail ? plan.musicFrames + plan.renderedTail
                                          : ringOutEnd(mix.samples, plan.musicFrames, ringOutThreshold);
    shapeRendering(options, plan, frames, mix.samples);
    const double gain = loudnessTarget(options, mix.samples, io);
    applyGain(mix.samples, gain);

    const std::string comment = fileComment(options, plan, code);
    const bool flac = isFlacPath(options.output);
    printPicture(io.out, mix.picture, io.colour);
    FileResult written;
    if (!writeRendering(options, plan, options.output, session->song.name, comment, mix.samples, written, error)) {
        return report(io, error, exitOutput);
    }
    printWritten(options, plan, written, flac, io);
    if (options.stemsFolder.empty()) return exitOk;
    return writeStems(options, plan, pluginPath, *session, frames, gain, comment, mix.samples, io);
}

}  // namespace mpc
