// Command line of the veldmoor tool: the command, which song (genre, seed, code or words, key
// lock), the timing and sound settings and the output path, checked and turned into values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "generator/request.h"
#include "generator/song_code.h"
#include "tools/veldmoor/value_parsers.h"

namespace mpc {

struct SavedState;

enum class CliCommand { Help, Version, Render, Midi, Song, Preset };

// The range --loudness takes, in LUFS.
constexpr double minimumLoudness = -60.0;
constexpr double maximumLoudness = -5.0;

struct CliOptions {
    CliCommand command = CliCommand::Help;

    // which song
    bool haveGenre = false;
    int32_t genre = 0;  // 0 "Any" .. 11
    bool haveSeed = false;
    uint32_t seed = 0;
    bool haveCode = false;
    SongSelection code;  // decoded --code
    bool haveWords = false;
    SongRequest words;      // --words
    std::string stateFile;  // --state: a saved state (tools/veldmoor/state_file.h), empty: none
    std::shared_ptr<const SavedState> state;  // its contents, read once the command line is parsed
    bool haveKeyLock = false;
    int32_t lockedKey = 0;
    int32_t lockedMode = 0;

    // timing and sound
    int32_t bars = 0;        // 0: not given
    double seconds = 0.0;    // 0: not given
    bool haveTempo = false;  // else the genre's default tempo (tools/veldmoor/genre_tempos.h)
    double tempo = 120.0;    // beats per minute
    int32_t rate = 44100;    // Hz
    int32_t block = 512;     // frames per host block
    bool haveTail = false;   // else the tail lasts until the sound has died away
    double tail = 0.0;       // seconds rendered after the music with playback stopped
    bool floatSamples = false;
    std::string stemsFolder;  // --stems: one file per part beside the mix, empty: none
    bool loop = false;        // --loop: whole cycles with the ring-out folded onto the start
    bool haveLoudness = false;
    double loudness = -14.0;  // --loudness: integrated loudness asked for, LUFS
    bool haveDensity = false;
    float density = 0.5f;
    bool haveSwing = false;
    float swing = 0.0f;
    std::string pluginPath;  // --plugin, empty: searched for

    // song command
    bool summary = false;
    bool dump = false;
    bool formSong = false;  // --form song: the section plan of the song's form, else "loop"

    std::string output;  // OUT
};

// Parses argv[1..]. Returns false with one line of explanation on any error.
bool parseCommandLine(int argc, const char* const* argv, CliOptions& options, std::string& error);

// The usage text with the genre table.
std::string cliUsage();

}  // namespace mpc
