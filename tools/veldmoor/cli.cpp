// The veldmoor tool's entry: command line, song choice, command dispatch.
#include "tools/veldmoor/cli.h"

#include <random>
#include <string>

#include "generator/entropy.h"
#include "generator/request.h"
#include "tools/veldmoor/commands.h"

namespace mpc {

std::unique_ptr<SongSession> openCommandSession(const CliOptions& options, const SongSelection& selection) {
    SessionSettings settings;
    settings.haveDensity = options.haveDensity;
    settings.density = options.density;
    settings.haveSwing = options.haveSwing;
    settings.swing = options.swing;
    return openSession(selection, settings);
}

SongSelection selectSong(const CliOptions& options) {
    if (options.haveCode) return options.code;
    SongSelection selection;
    selection.keyHeld = options.haveKeyLock;
    selection.heldKey = options.lockedKey;
    selection.heldMode = options.lockedMode;
    if (options.haveWords) {
        selection.request = options.words;
        return selection;
    }
    uint32_t seed = options.seed;
    if (!options.haveSeed) {
        // A new song, as the roll button makes one: a seed from the clock and the entropy device.
        std::mt19937_64 random;
        seedEntropy(random);
        seed = static_cast<uint32_t>(random());
    }
    selection.request = deriveRequest(seed, options.genre, nullptr, options.haveKeyLock,
                                      initialRequest());
    return selection;
}

int runVeldmoor(int argc, const char* const* argv, const CliStreams& streams) {
    CliOptions options;
    std::string error;
    if (!parseCommandLine(argc, argv, options, error)) {
        std::fprintf(streams.err, "veldmoor: %s\n", error.c_str());
        return exitUsage;
    }
    if (options.command == CliCommand::Help) {
        std::fputs(cliUsage(), streams.out);
        return exitOk;
    }
    const SongSelection selection = selectSong(options);
    switch (options.command) {
        case CliCommand::Render: return runRenderCommand(options, selection, streams);
        case CliCommand::Midi: return runMidiCommand(options, selection, streams);
        case CliCommand::Song: return runSongCommand(options, selection, streams);
        case CliCommand::Preset: return runPresetCommand(options, selection, streams);
        default: return exitOk;
    }
}

}  // namespace mpc
