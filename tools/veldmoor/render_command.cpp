// veldmoor render: plays the song through the plug-in, as a host does, into a WAV or FLAC file,
// and optionally one file per part (stems). Each pass opens a fresh instance, selects the song
// by loading its state chunk, lets the worker compose it, runs the transport for the music and
// stops it for a tail in which the voices release and the effects ring out (the stop at the
// music's end takes back what the instrument had mixed ahead, so no note due at or after it
// starts). The music streams to the files as it is rendered; only the tail is held, to cut it
// where the ring-out has died away (or at the fixed tail). A loop is the song's steady cycle: the
// pass plays the music once as a lead-in and keeps the same length after it, which joins its own
// start as the song does. A loudness target needs the reading of the whole render before the
// first sample is written: that renders the song again (a pass plays the same samples every
// time, which the passes check), so memory stays bounded by the tail whatever the length. All
// files of a command are renamed into place only once every one of them is complete.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_constants.h"
#include "engine/parameters.h"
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

// How long the render is, in frames, and which parts sound.
struct RenderPlan {
    int64_t musicFrames = 0;
    int64_t renderedTail = 0;  // frames rendered after the music
    bool fixedTail = false;    // --tail: keep them all; else cut where the sound has died away
    int32_t beats = 0;         // of a loop
    bool partActive[trackCount] = {};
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
bool planRender(const CliOptions& options, const SongSession& session, RenderPlan& plan, std::string& error) {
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

// The plug-in's picture at this moment, colour 0..5 per cell.
void readPicture(PluginHost& host, std::uint8_t picture[pictureCells]) {
    for (int32_t n = 0; n < pictureCells; ++n) {
        const float v = parameterValue(host, paramPixel + n);
        picture[n] = static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 5.0f));
    }
}

// A pass's result: the tail it rendered after the music (interleaved stereo) and a digest of
// every frame, by which a later pass of the same song shows that it played the same.
struct PassResult {
    std::vector<float> tail;
    std::uint64_t digest = 14695981039346656037ull;  // FNV-1a over the samples' bits
};

// Takes each block of music frames: interleaved stereo, `at` the first frame's index. False
// stops the pass (an output could not be written; the message is the sink's).
using MusicSink = std::function<bool(const float* frames, int32_t count, int64_t at)>;

enum class PassStatus { done, pluginFailed, outputFailed };

struct PassOptions {
    int32_t solo = -1;                // < 0: every part, else that part alone
    bool printInfo = false;           // print the info lines as the plug-in shows them
    std::uint8_t* picture = nullptr;  // where to keep the picture after the music, or none
};

void addToDigest(std::uint64_t& digest, const float* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &samples[i], sizeof bits);
        for (int shift = 0; shift < 32; shift += 8) {
            digest = (digest ^ ((bits >> shift) & 0xFFu)) * 1099511628211ull;
        }
    }
}

// Renders `frames` frames in host blocks, into the sink or (without one) onto the tail.
bool renderFrames(PluginHost& host, int64_t frames, int32_t block, const MusicSink* sink, PassResult& out,
                  const CliStreams& io, bool progress, int64_t& done, int64_t total, int& shown) {
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    std::vector<float> frame(static_cast<size_t>(2 * block));
    for (int64_t at = 0; at < frames; at += block) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(block, frames - at));
        processBlock(host, left.data(), right.data(), n);
        for (int32_t i = 0; i < n; ++i) {
            frame[static_cast<size_t>(2 * i)] = left[static_cast<size_t>(i)];
            frame[static_cast<size_t>(2 * i + 1)] = right[static_cast<size_t>(i)];
        }
        addToDigest(out.digest, frame.data(), static_cast<size_t>(2 * n));
        if (sink != nullptr) {
            if (!(*sink)(frame.data(), n, at)) return false;
        } else {
            out.tail.insert(out.tail.end(), frame.begin(), frame.begin() + 2 * n);
        }
        done += n;
        if (progress) showProgress(io, done, total, shown);
    }
    return true;
}

// One pass of the song through a fresh instance of the plug-in: the music into the sink, the
// tail into the result. A solo pass mutes the other parts.
PassStatus renderPass(const CliOptions& options, const std::string& pluginPath, SongSession& session,
                      const RenderPlan& plan, const PassOptions& pass, const MusicSink& sink,
                      const CliStreams& io, PassResult& out, std::string& error) {
    PluginHost host;
    if (!openPlugin(host, pluginPath, error)) return PassStatus::pluginFailed;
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
        return PassStatus::pluginFailed;
    }
    if (pass.printInfo) {
        InfoTexts shown;
        for (int32_t i = 0; i < infoTextCount; ++i) {
            shown.text[i] = completeText(parameterDisplay(host, paramInfoName + i), session.info.text[i]);
        }
        printSongReport(io.out, shown, encodeSongCode(session.selection));
        std::fflush(io.out);
    }
    if (pass.solo >= 0) {
        for (int32_t u = 0; u < trackCount; ++u)
            setParameterValue(host, paramMute + u, u == pass.solo ? 0.0f : 1.0f);
    }
    // a loop: the lead-in cycle, then the one kept; no tail after it
    const int64_t leadIn = options.loop ? plan.musicFrames : 0;
    const int64_t tail = options.loop ? 0 : plan.renderedTail;
    const int64_t total = leadIn + plan.musicFrames + tail;
    const bool progress = io.progress && total > progressAfterSeconds * options.rate;
    int shownPercent = -1;
    int64_t done = 0;
    out = PassResult();
    out.tail.reserve(static_cast<size_t>(2 * tail));
    const MusicSink ignore = [](const float*, int32_t, int64_t) { return true; };
    bool written =
        renderFrames(host, leadIn, options.block, &ignore, out, io, progress, done, total, shownPercent) &&
        renderFrames(host, plan.musicFrames, options.block, &sink, out, io, progress, done, total,
                     shownPercent);
    if (written && pass.picture != nullptr) {
        std::this_thread::sleep_for(pictureSettle);  // let the display catch up with the music
        readPicture(host, pass.picture);
    }
    if (written && tail > 0) {
        setParameterValue(host, paramPlay, 0.0f);  // stop: voices release, effects ring out
        renderFrames(host, tail, options.block, nullptr, out, io, progress, done, total, shownPercent);
    }
    if (progress) std::fprintf(io.err, "\r\x1b[K");
    closePlugin(host);
    return written ? PassStatus::done : PassStatus::outputFailed;
}

// How a pass's frames become the file's: the gain.
struct Shaping {
    float gain = 1.0f;
    bool scaled = false;  // gain != 1
};

void shapeMusic(const Shaping& shape, float* frames, int32_t count) {
    if (shape.scaled) {
        for (int32_t i = 0; i < 2 * count; ++i) frames[i] *= shape.gain;
    }
}

// Frames of the tail a file keeps: all of a fixed tail, else up to where the sound has died.
int64_t keptTailFrames(const RenderPlan& plan, const std::vector<float>& tail) {
    const auto frames = static_cast<int64_t>(tail.size() / 2);
    return plan.fixedTail ? frames : ringOutEnd(tail, 0, ringOutThreshold);
}

// One file being written: its temporary, the sound file on it and the reading of what it holds.
struct PendingFile {
    explicit PendingFile(int32_t rate) : meter(rate) {}
    OutputFile output;
    AudioFile audio;
    AudioFormat format;
    LoudnessMeter meter;
    FileResult result;
    std::vector<float> stored;  // a block as the file holds it, for the meter
};

using FileSet = std::vector<std::unique_ptr<PendingFile>>;

// Removes every file of the set; none of the targets is touched.
void abandonFiles(FileSet& files) {
    for (auto& file : files) {
        std::string ignored;
        closeAudioFile(file->audio, file->output.fd, ignored);
        abandonOutput(file->output);
    }
}

PendingFile& addFile(FileSet& files, const CliOptions& options, const std::string& path) {
    files.push_back(std::make_unique<PendingFile>(options.rate));
    files.back()->result.path = path;
    return *files.back();
}

// The sound file on a pending file's temporary, `frames` long (or about: it picks WAV or RF64).
bool startFile(PendingFile& file, const CliOptions& options, const RenderPlan& plan, const std::string& title,
               const std::string& comment, int64_t frames, std::string& error) {
    AudioFormat& format = file.format;
    format.sampleRate = options.rate;
    format.flac = isFlacPath(file.result.path);
    format.floatSamples = options.floatSamples;
    format.frames = frames;
    format.title = title;
    format.comment = comment;
    format.loop = options.loop;
    format.tempo = options.tempo;
    format.beats = plan.beats;
    return openAudioFile(file.audio, file.output.fd, file.result.path, format, error);
}

// Writes frames and measures them as the file holds them: 24-bit samples rounded and clipped.
bool writeFrames(PendingFile& file, const float* frames, int64_t count, std::string& error) {
    if (!writeAudioFrames(file.audio, frames, count, error)) return false;
    if (file.format.floatSamples) {
        file.meter.add(frames, count);
    } else {
        file.stored.resize(static_cast<size_t>(2 * count));
        for (size_t i = 0; i < file.stored.size(); ++i) {
            file.stored[i] = static_cast<float>(pcm24(frames[i]) / 8388608.0);
        }
        file.meter.add(file.stored.data(), count);
    }
    file.result.frames += count;
    return true;
}

// Closes a complete file; it waits beside its target until the whole set is complete.
bool finishFile(PendingFile& file, std::string& error) {
    if (!closeAudioFile(file.audio, file.output.fd, error)) return false;
    if (!completeOutput(file.output, error)) return false;
    struct stat info;
    file.result.bytes = stat(file.output.temp.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
    if (!file.meter.read(file.result.loudness))
        file.result.loudness.integrated = file.result.loudness.truePeak = -HUGE_VAL;
    return true;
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

// The gain of --loudness from the reading of the whole mix, printed as what it did.
double loudnessTarget(const CliOptions& options, const LoudnessMeter& meter, const CliStreams& io) {
    LoudnessReading before;
    if (!meter.read(before) || !std::isfinite(before.integrated)) {
        std::fprintf(io.out, "loudness: the render is silent, left as it is\n");
        return 1.0;
    }
    const LoudnessGain gain = loudnessGain(before, options.loudness);
    std::fprintf(io.out, "loudness: %s measured, gain %+.2f dB for %g LUFS%s\n", loudnessText(before).c_str(),
                 20.0 * std::log10(gain.gain), options.loudness,
                 gain.limited ? " (held back to keep the true peak at -1 dBTP)" : "");
    return gain.gain;
}

void printWritten(const CliOptions& options, const RenderPlan& plan, const PendingFile& file,
                  const CliStreams& io) {
    const FileResult& r = file.result;
    const double seconds = static_cast<double>(r.frames) / options.rate;
    const bool acid = file.audio.acid;  // a WAV; FLAC and RF64 carry the loop in the comment only
    std::fprintf(io.out, "wrote %s: %lld frames, %.2f s (%.2f s of music), %d Hz, %s, %ld bytes, %s%s\n",
                 r.path.c_str(), static_cast<long long>(r.frames), seconds,
                 static_cast<double>(plan.musicFrames) / options.rate, static_cast<int>(options.rate),
                 audioFormatName(file.format).c_str(), r.bytes, loudnessText(r.loudness).c_str(),
                 !options.loop ? ""
                 : acid        ? ", loop in smpl, tempo in acid"
                               : ", loop and tempo in the comment");
}

// The render's state across its passes.
struct RenderJob {
    const CliOptions& options;
    const RenderPlan& plan;
    const std::string& pluginPath;
    SongSession& session;
    const CliStreams& io;
    std::string error;
    bool infoPrinted = false;
    std::uint8_t picture[pictureCells] = {};
    bool havePicture = false;
};

// A pass of the mix or of one part; the first mix pass prints the info lines and keeps the
// picture. A later pass of the same song must play what an earlier one played.
int runPass(RenderJob& job, int32_t solo, const MusicSink& sink, PassResult& out, const PassResult* earlier) {
    PassOptions pass;
    pass.solo = solo;
    if (solo < 0) {
        pass.printInfo = !job.infoPrinted;
        pass.picture = job.havePicture ? nullptr : job.picture;
    }
    const PassStatus status =
        renderPass(job.options, job.pluginPath, job.session, job.plan, pass, sink, job.io, out, job.error);
    if (status == PassStatus::pluginFailed) return exitPlugin;
    if (status == PassStatus::outputFailed) return exitOutput;
    job.infoPrinted = job.infoPrinted || pass.printInfo;
    job.havePicture = job.havePicture || pass.picture != nullptr;
    if (earlier != nullptr && (earlier->digest != out.digest || earlier->tail != out.tail)) {
        job.error = "the plug-in played the song differently on a second pass";
        return exitPlugin;
    }
    return exitOk;
}

// Renders the song (or one part) into files with the tail cut to keptTail frames (< 0: where
// the sound dies away, which it reports); `known` is an earlier pass this one must repeat.
int writePass(RenderJob& job, int32_t solo, const std::vector<PendingFile*>& targets, const PassResult* known,
              int64_t& keptTail, double gain) {
    const CliOptions& options = job.options;
    if (keptTail < 0 && known != nullptr) keptTail = keptTailFrames(job.plan, known->tail);
    Shaping shape;
    shape.gain = static_cast<float>(gain);
    shape.scaled = gain != 1.0;
    std::vector<float> block;
    const MusicSink sink = [&](const float* frames, int32_t count, int64_t) {
        block.assign(frames, frames + 2 * count);
        shapeMusic(shape, block.data(), count);
        for (PendingFile* file : targets) {
            if (!writeFrames(*file, block.data(), count, job.error)) return false;
        }
        return true;
    };
    PassResult pass;
    const int status = runPass(job, solo, sink, pass, known);
    if (status != exitOk) return status;
    if (!options.loop) {
        if (keptTail < 0) keptTail = keptTailFrames(job.plan, pass.tail);
        std::vector<float>& tail = pass.tail;
        tail.resize(static_cast<size_t>(2 * keptTail), 0.0f);
        shapeMusic(shape, tail.data(), static_cast<int32_t>(keptTail));
        for (PendingFile* file : targets) {
            if (!writeFrames(*file, tail.data(), keptTail, job.error)) return exitOutput;
        }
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
    const bool stems = !options.stemsFolder.empty();
    // Every file's temporary first: an output that cannot be made stops the command before
    // minutes go into rendering.
    FileSet files;
    const auto fail = [&](const std::string& message, int status) {
        abandonFiles(files);
        return report(io, message, status);
    };
    if (!openOutput(addFile(files, options, options.output).output, options.output, error)) {
        return fail(error, exitOutput);
    }
    std::vector<int32_t> parts;
    if (stems) {
        if (!makeStemsFolder(options.stemsFolder, error)) return fail(error, exitOutput);
        std::vector<std::string> paths = {stemPath(options, "mix")};
        for (int32_t u = 0; u < trackCount; ++u) {
            if (!plan.partActive[u]) continue;
            parts.push_back(u);
            paths.push_back(stemPath(options, partKeyWords[u]));
        }
        for (const std::string& path : paths) {
            if (!openOutput(addFile(files, options, path).output, path, error))
                return fail(error, exitOutput);
        }
    }
    if (!locatePluginLibrary(options.pluginPath, pluginPath, error)) return fail(error, exitPlugin);

    RenderJob job{options, plan, pluginPath, *session, io};
    const std::string comment = fileComment(options, plan, code);
    // What is known of the mix before it is written: with a loudness target the reading of the
    // whole render.
    const PassResult* mixKnown = nullptr;
    double gain = 1.0;
    PassResult measured;
    if (options.haveLoudness) {
        LoudnessMeter meter(options.rate);
        const MusicSink measure = [&](const float* frames, int32_t count, int64_t) {
            meter.add(frames, count);
            return true;
        };
        const int status = runPass(job, -1, measure, measured, nullptr);
        if (status != exitOk) return fail(job.error, status);
        if (!options.loop) meter.add(measured.tail.data(), keptTailFrames(plan, measured.tail));
        mixKnown = &measured;
        gain = loudnessTarget(options, meter, io);
    }
    int64_t keptTail = mixKnown != nullptr ? keptTailFrames(plan, mixKnown->tail) : -1;
    // The file's length: exact once the tail is known, else the longest it can be (which picks
    // between WAV and RF64).
    const int64_t frames = plan.musicFrames + (options.loop    ? 0
                                               : keptTail >= 0 ? keptTail
                                                               : plan.renderedTail);
    std::vector<PendingFile*> mixFiles = {files[0].get()};
    if (stems) mixFiles.push_back(files[1].get());
    for (PendingFile* file : mixFiles) {
        if (!startFile(*file, options, plan, session->song.name, comment, frames, error))
            return fail(error, exitOutput);
    }
    int status = writePass(job, -1, mixFiles, mixKnown, keptTail, gain);
    if (status != exitOk) return fail(job.error, status);
    const int64_t written = files[0]->result.frames;
    for (PendingFile* file : mixFiles) {
        if (!finishFile(*file, error)) return fail(error, exitOutput);
    }
    for (size_t p = 0; p < parts.size(); ++p) {
        const int32_t u = parts[p];
        PendingFile& file = *files[2 + p];
        const std::string title = session->song.name + " (" + partKeyWords[u] + ")";
        if (!startFile(file, options, plan, title, comment, written, error)) return fail(error, exitOutput);
        int64_t partTail = keptTail;  // cut where the mix is cut
        status = writePass(job, u, {&file}, nullptr, partTail, gain);
        if (status != exitOk) return fail(job.error, status);
        if (!finishFile(file, error)) return fail(error, exitOutput);
    }
    // All complete: into place, all of them.
    for (auto& file : files) {
        if (!placeOutput(file->output, error)) return fail(error, exitOutput);
    }
    printPicture(io.out, job.picture, io.colour);
    for (auto& file : files) printWritten(options, plan, *file, io);
    return exitOk;
}

}  // namespace mpc
