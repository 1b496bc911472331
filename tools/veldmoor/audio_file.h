// Sound files through libsndfile: stereo WAV (24-bit PCM or 32-bit float; RF64 when the file
// would outgrow the 4 GB of a WAV) or FLAC (24-bit), written to an already opened descriptor.
// 24-bit samples are rounded here, once, so a WAV and a FLAC of one rendering hold the same
// numbers. A loop is marked in a WAV by a forward loop in its "smpl" chunk and an "acid" chunk
// with tempo and beats; FLAC and RF64, whose libsndfile writers take neither, get them in the
// comment.
#pragma once

#include <cstdint>
#include <string>

namespace mpc {

struct AudioFile {
    void* handle = nullptr;  // SNDFILE*
    std::string path;        // for messages
    bool floatSamples = false;
    bool acid = false;  // an "acid" chunk follows when closed
    double tempo = 0.0;
    std::int32_t beats = 0;
    std::int64_t frames = 0;  // written so far
};

struct AudioFormat {
    int32_t sampleRate = 44100;
    bool flac = false;          // else WAV
    bool floatSamples = false;  // WAV only
    int64_t frames = 0;         // frames that will be written (picks WAV or RF64)
    std::string title;          // stored as metadata when not empty
    std::string comment;
    bool loop = false;  // the whole file is one loop of `beats` beats at `tempo`
    double tempo = 120.0;
    int32_t beats = 0;
};

// True when a WAV of `frames` stereo frames outgrows what a RIFF header can count, so the file
// is written as RF64.
bool needsRf64(std::int64_t frames, bool floatSamples);

// What a file of this format is, as the render command reports it: "WAV 24-bit",
// "RF64 32-bit float", "FLAC 24-bit" and so on.
std::string audioFormatName(const AudioFormat& format);

// The 24-bit value of a sample (full scale 2^23), rounded to nearest and clipped.
std::int32_t pcm24(float sample);

// Opens a stereo file on fd (which stays open and owned by the caller).
bool openAudioFile(AudioFile& file, int fd, const std::string& path, const AudioFormat& format,
                   std::string& error);

// Writes interleaved stereo frames.
bool writeAudioFrames(AudioFile& file, const float* interleaved, int64_t frames, std::string& error);

// Finishes the file (headers, FLAC stream end; a loop's "acid" chunk). fd is the descriptor the
// file was opened on.
bool closeAudioFile(AudioFile& file, int fd, std::string& error);

}  // namespace mpc
