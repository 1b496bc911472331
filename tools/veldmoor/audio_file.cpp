// libsndfile writer for the render command.
#include "tools/veldmoor/audio_file.h"

#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace mpc {

namespace {

// Writes one stereo sound file through libsndfile on a descriptor that the caller keeps. The order
// is openAudioFile, any number of writeAudioFrames, then closeAudioFile, with AudioFile carrying
// the handle and the loop data between them. The container is picked at opening from the announced
// frame count, so the length must be known before the first sample. Samples for 24-bit files all
// pass through pcm24. For a looped plain WAV, closing also appends a chunk with direct writes once
// libsndfile has finished. Failures return false and put a message in error.
constexpr int64_t wavLimitBytes = 0xFFFF0000LL;  // sample data a RIFF header can still count
constexpr double pcm24Scale = 8388608.0;         // 2^23
constexpr std::int32_t pcm24Max = 8388607;
constexpr int32_t acidLoopFlags = 0x04;  // stretch on, not a one-shot, no root note
constexpr size_t acidBytes = 24;

// Stores the low byte first whatever the machine's own order, as RIFF requires: 0x8000 becomes 00
// 80.
void putU16(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void putU32(std::uint8_t* at, std::uint32_t v) {
    putU16(at, v & 0xFFFFu);
    putU16(at + 2, v >> 16);
}

// Copies the bit pattern instead of converting the number: 120.0f is 0x42F00000 and is stored as
// 00 00 F0 42.
void putFloat(std::uint8_t* at, float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(at, bits);
}

// write() may take fewer bytes than offered, so the loop continues with the rest until nothing is
// left.
bool writeAll(int fd, const std::uint8_t* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Appends an "acid" chunk (flags, root note, two reserved fields, beats, meter denominator and
// numerator, tempo) to the RIFF file on fd and grows the RIFF size to match.
bool appendAcidChunk(int fd, double tempo, std::int32_t beats) {
    std::uint8_t chunk[8 + acidBytes] = {'a', 'c', 'i', 'd'};
    // The length field counts only the 24 body bytes, not the 8 bytes of name and length before
    // them.
    putU32(chunk + 4, acidBytes);
    std::uint8_t* body = chunk + 8;
    putU32(body, acidLoopFlags);
    putU16(body + 4, 60);      // root note, unused without its flag
    putU16(body + 6, 0x8000);  // reserved, as other writers leave it
    putFloat(body + 8, 0.0f);
    putU32(body + 12, static_cast<std::uint32_t>(beats));
    putU16(body + 16, 4);
    putU16(body + 18, 4);
    putFloat(body + 20, static_cast<float>(tempo));
    const off_t end = lseek(fd, 0, SEEK_END);
    // Anything under 12 bytes cannot hold the RIFF header whose size field is changed below.
    if (end < 12 || !writeAll(fd, chunk, sizeof chunk)) return false;
    std::uint8_t size[4];
    // The RIFF size leaves out the file's first 8 bytes: with end at 1000 the new size is 1000 +
    // 32 - 8 = 1024, stored at offset 4.
    putU32(size, static_cast<std::uint32_t>(end + static_cast<off_t>(sizeof chunk) - 8));
    return pwrite(fd, size, sizeof size, 4) == static_cast<ssize_t>(sizeof size);
}

}  // namespace

// A stereo frame takes 6 bytes in 24-bit and 8 in float, so the switch comes at 715816960 or
// 536862720 frames.
bool needsRf64(std::int64_t frames, bool floatSamples) {
    return frames * 2 * (floatSamples ? 4 : 3) >= wavLimitBytes;
}

// Uses the same needsRf64 test as openAudioFile, so the reported name agrees with the container
// chosen there.
std::string audioFormatName(const AudioFormat& format) {
    if (format.flac) return "FLAC 24-bit";
    return std::string(needsRf64(format.frames, format.floatSamples) ? "RF64" : "WAV") +
           (format.floatSamples ? " 32-bit float" : " 24-bit");
}

// For example 0.5 gives 4194304 and -1.0 gives -8388608, while 1.0 scales to 8388608, one too
// many, and is clipped to 8388607.
std::int32_t pcm24(float sample) {
    const double scaled = std::nearbyint(static_cast<double>(sample) * pcm24Scale);
    // The negated comparison is deliberate: a comparison with NaN is false, so NaN ends here and
    // never reaches the integer cast, where it would be undefined.
    if (!(scaled > -pcm24Scale)) return -pcm24Max - 1;  // NaN maps here too
    if (scaled > pcm24Max) return pcm24Max;
    return static_cast<std::int32_t>(scaled);
}

bool openAudioFile(AudioFile& file, int fd, const std::string& path, const AudioFormat& format,
                   std::string& error) {
    SF_INFO info = {};
    info.samplerate = format.sampleRate;
    info.channels = 2;
    if (format.flac) {
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    } else {
        const int container = needsRf64(format.frames, format.floatSamples) ? SF_FORMAT_RF64 : SF_FORMAT_WAV;
        info.format = container | (format.floatSamples ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24);
    }
    if (!sf_format_check(&info)) {
        error = "cannot write " + path + ": libsndfile does not offer this format";
        return false;
    }
    // SF_FALSE keeps sf_close from closing fd, which closeAudioFile still needs for the "acid"
    // chunk.
    SNDFILE* handle = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (handle == nullptr) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (!format.title.empty()) sf_set_string(handle, SF_STR_TITLE, format.title.c_str());
    if (!format.comment.empty()) sf_set_string(handle, SF_STR_COMMENT, format.comment.c_str());
    sf_set_string(handle, SF_STR_SOFTWARE, "Veldmoor");
    // Clears loop data and the frame count left from an earlier file, so it must come before the
    // loop block fills them. It also drops the old handle, so that file has to be closed already.
    file = AudioFile();
    if (format.loop && !format.flac) {
        SF_INSTRUMENT instrument = {};
        instrument.basenote = 60;
        instrument.velocity_lo = 0;
        instrument.velocity_hi = 127;
        instrument.key_lo = 0;
        instrument.key_hi = 127;
        instrument.loop_count = 1;
        instrument.loops[0].mode = SF_LOOP_FORWARD;
        instrument.loops[0].start = 0;
        instrument.loops[0].end = static_cast<unsigned int>(format.frames);
        instrument.loops[0].count = 0;
        sf_command(handle, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
        // Only a plain WAV qualifies, because appendAcidChunk updates the 32-bit size at offset 4,
        // while RF64 keeps its real size in another chunk.
        file.acid = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
        file.tempo = format.tempo;
        file.beats = format.beats;
    }
    file.handle = handle;
    file.path = path;
    file.floatSamples = format.floatSamples;
    return true;
}

bool writeAudioFrames(AudioFile& file, const float* interleaved, int64_t frames, std::string& error) {
    auto* handle = static_cast<SNDFILE*>(file.handle);
    sf_count_t written = 0;
    if (file.floatSamples) {
        written = sf_writef_float(handle, interleaved, frames);
    } else {
        // libsndfile keeps the top 24 bits of an int for both WAV and FLAC.
        std::vector<int> pcm(static_cast<size_t>(2 * frames));
        // Multiplying by 256 moves the value into the top 24 bits. Both extremes still fit an int:
        // 8388607 becomes 2147483392 and -8388608 becomes -2147483648.
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = pcm24(interleaved[i]) * 256;
        written = sf_writef_int(handle, pcm.data(), frames);
    }
    if (written != frames) {
        error = "cannot write " + file.path + ": " + sf_strerror(handle);
        return false;
    }
    file.frames += frames;
    return true;
}

bool closeAudioFile(AudioFile& file, int fd, std::string& error) {
    auto* handle = static_cast<SNDFILE*>(file.handle);
    // Cleared before closing, so a second call returns true without closing the handle twice.
    file.handle = nullptr;
    if (handle == nullptr) return true;
    sf_write_sync(handle);
    if (sf_close(handle) != 0) {
        error = "cannot write " + file.path + ": " + sf_strerror(nullptr);
        return false;
    }
    // Has to follow sf_close, which writes the final header; the size updated here would otherwise
    // be overwritten.
    if (file.acid && !appendAcidChunk(fd, file.tempo, file.beats)) {
        error = "cannot write " + file.path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace mpc
