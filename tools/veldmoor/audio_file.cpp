// libsndfile writer for the render command.
#include "tools/veldmoor/audio_file.h"

#include <sndfile.h>

namespace mpc {

namespace {

constexpr int64_t wavLimitBytes = 0xFFFF0000LL;  // sample data a RIFF header can still count

}  // namespace

bool openAudioFile(AudioFile& file, int fd, const std::string& path, const AudioFormat& format,
                   std::string& error) {
    SF_INFO info = {};
    info.samplerate = format.sampleRate;
    info.channels = 2;
    if (format.flac) {
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    } else {
        const int64_t bytes = format.frames * 2 * (format.floatSamples ? 4 : 3);
        const int container = bytes < wavLimitBytes ? SF_FORMAT_WAV : SF_FORMAT_RF64;
        info.format = container | (format.floatSamples ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24);
    }
    if (!sf_format_check(&info)) {
        error = "cannot write " + path + ": libsndfile does not offer this format";
        return false;
    }
    SNDFILE* handle = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (handle == nullptr) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (!format.floatSamples) sf_command(handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (!format.title.empty()) sf_set_string(handle, SF_STR_TITLE, format.title.c_str());
    if (!format.comment.empty()) sf_set_string(handle, SF_STR_COMMENT, format.comment.c_str());
    sf_set_string(handle, SF_STR_SOFTWARE, "Veldmoor");
    file.handle = handle;
    file.path = path;
    return true;
}

bool writeAudioFrames(AudioFile& file, const float* interleaved, int64_t frames, std::string& error) {
    auto* handle = static_cast<SNDFILE*>(file.handle);
    if (sf_writef_float(handle, interleaved, frames) != frames) {
        error = "cannot write " + file.path + ": " + sf_strerror(handle);
        return false;
    }
    return true;
}

bool closeAudioFile(AudioFile& file, std::string& error) {
    auto* handle = static_cast<SNDFILE*>(file.handle);
    file.handle = nullptr;
    if (handle == nullptr) return true;
    sf_write_sync(handle);
    if (sf_close(handle) != 0) {
        error = "cannot write " + file.path + ": " + sf_strerror(nullptr);
        return false;
    }
    return true;
}

}  // namespace mpc
