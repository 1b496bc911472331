// The four commands of the veldmoor tool. Each takes the parsed options and the chosen song,
// prints what it made and returns an exit code (tools/veldmoor/cli.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/veldmoor/cli.h"
#include "tools/veldmoor/song_session.h"

namespace mpc {

int runRenderCommand(const CliOptions& options, const SongSelection& selection, const CliStreams& io);
int runMidiCommand(const CliOptions& options, const SongSelection& selection, const CliStreams& io);
int runSongCommand(const CliOptions& options, const SongSelection& selection, const CliStreams& io);
int runPresetCommand(const CliOptions& options, const SongSelection& selection, const CliStreams& io);

// veldmoor --version: the tool's version and target, and the plug-in it finds with its version.
int runVersionCommand(const CliOptions& options, const CliStreams& io);

// Finds (or takes) the plug-in library and checks that it loads and is Veldmoor; its version
// into *version when given.
bool checkPluginLibrary(const std::string& override, std::string& path, std::string& error,
                        std::int32_t* version = nullptr);

// The chosen song's session with the command line's density and swing, as render, midi and
// preset play it.
std::unique_ptr<SongSession> openCommandSession(const CliOptions& options, const SongSelection& selection);

}  // namespace mpc
