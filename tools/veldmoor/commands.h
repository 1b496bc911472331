// The four commands of the veldmoor tool. Each takes the parsed options and the chosen song,
// prints what it made and returns an exit code (tools/veldmoor/cli.h).
#pragma once

#include <memory>

#include "tools/veldmoor/cli.h"
#include "tools/veldmoor/song_session.h"

namespace mpc {

int runRenderCommand(const CliOptions& options, const SongSelection& selection, const CliStreams& io);
int runMidiCommand(const CliOptions& options, const SongSelection& selection, const CliStreams& io);
int runSongCommand(const CliOptions& options, const SongSelection& selection, const CliStreams& io);
int runPresetCommand(const CliOptions& options, const SongSelection& selection, const CliStreams& io);

// The chosen song's session with the command line's density and swing, as render, midi and
// preset play it.
std::unique_ptr<SongSession> openCommandSession(const CliOptions& options, const SongSelection& selection);

}  // namespace mpc
