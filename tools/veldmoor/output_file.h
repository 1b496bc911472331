// Files written whole or not at all: the data goes to a temporary file in the target's folder,
// which is renamed over the target once complete and removed on failure or interruption. A
// target that is a symbolic link stays one: the file it points to is the one replaced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mpc {

struct OutputFile {
    std::string target;   // the path asked for
    std::string written;  // the file replaced: target with its symbolic links followed
    std::string temp;     // the file being written, beside it
    int fd = -1;          // open descriptor of temp, -1 when closed
    int watch = -1;       // its entry among the files an interruption removes
};

// Creates the temporary file. Returns false with "cannot write PATH: reason".
bool openOutput(OutputFile& file, const std::string& path, std::string& error);

// Writes all bytes to the open file.
bool writeOutput(OutputFile& file, const std::uint8_t* bytes, std::size_t size, std::string& error);

// Flushes, gives the file the usual permissions and renames it over the target. The descriptor
// must be open (or already closed by a library that wrote through it: pass closed = true).
bool commitOutput(OutputFile& file, std::string& error, bool closed = false);

// commitOutput in two steps, for a set of files that is placed only once all are complete:
// completeOutput flushes and closes the temporary file (removing it on failure), placeOutput
// renames it over the target.
bool completeOutput(OutputFile& file, std::string& error, bool closed = false);
bool placeOutput(OutputFile& file, std::string& error);

// Closes and removes the temporary file; the target is left as it was. Safe to call again.
void abandonOutput(OutputFile& file);

// openOutput, writeOutput and commitOutput in one.
bool writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace mpc
