// The veldmoor command-line tool: one entry that parses the command line, picks the song and runs
// the command, writing to the given streams (so tests can run it in-process).
#pragma once

#include <cstdio>

#include "generator/song_code.h"
#include "tools/veldmoor/options.h"

namespace mpc {

// Exit codes.
constexpr int exitOk = 0;
constexpr int exitUsage = 2;   // bad arguments: unknown genre or option, malformed seed or code
constexpr int exitPlugin = 3;  // the plug-in does not load, is not Veldmoor or does not compose
constexpr int exitOutput = 4;  // the output file cannot be written

struct CliStreams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool colour = false;    // out is a terminal: the picture in colour
    bool progress = false;  // err is a terminal: a progress bar for long renders
};

// Runs one command line (argv[0] is the program). Returns the exit code.
int runVeldmoor(int argc, const char* const* argv, const CliStreams& streams);

// The song the options ask for: the code, the words, the seed, or a new roll.
SongSelection selectSong(const CliOptions& options);

}  // namespace mpc
