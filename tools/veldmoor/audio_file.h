// Sound files through libsndfile: stereo WAV (24-bit PCM or 32-bit float; RF64 when the file
// would outgrow the 4 GB of a WAV) or FLAC (24-bit), written to an already opened descriptor.
#pragma once

#include <cstdint>
#include <string>

namespace mpc {

struct AudioFile {
    void* handle = nullptr;  // SNDFILE*
    std::string path;        // for messages
};

struct AudioFormat {
    int32_t sampleRate = 44100;
    bool flac = false;          // else WAV
    bool floatSamples = false;  // WAV only
    int64_t frames = 0;         // frames that will be written (picks WAV or RF64)
    std::string title;          // stored as metadata when not empty
    std::string comment;
};

// Opens a stereo file on fd (which stays open and owned by the caller).
bool openAudioFile(AudioFile& file, int fd, const std::string& path, const AudioFormat& format,
                   std::string& error);

// Writes interleaved stereo frames.
bool writeAudioFrames(AudioFile& file, const float* interleaved, int64_t frames, std::string& error);

// Finishes the file (headers, FLAC stream end).
bool closeAudioFile(AudioFile& file, std::string& error);

}  // namespace mpc
