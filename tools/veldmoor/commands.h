// The four commands of the veldmoor tool. Each takes the parsed options and the chosen song,
// prints what it made and returns an exit code (tools/veldmoor/cli.h).
#pragma once

#include "tools/veldmoor/cli.h"

namespace mpc {

int runRenderCommand(const CliOptions& options, const SongSelection& selection, const CliStreams& io);
int runMidiCommand(const CliOptions& options, const SongSelection& selection, const CliStreams& io);
int runSongCommand(const CliOptions& options, const SongSelection& selection, const CliStreams& io);
int runPresetCommand(const CliOptions& options, const SongSelection& selection, const CliStreams& io);

}  // namespace mpc
