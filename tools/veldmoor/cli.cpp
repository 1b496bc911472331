// The veldmoor tool's entry: command line, song choice, command dispatch.
#include "tools/veldmoor/cli.h"

#include <random>
#include <string>

#include "generator/entropy.h"
#include "generator/request.h"
#include "tools/veldmoor/commands.h"
#include "tools/veldmoor/genre_tempos.h"
#include "tools/veldmoor/plugin_host.h"
#include "tools/veldmoor/state_file.h"

namespace mpc {

SessionSettings commandSettings(const CliOptions& options) {
    SessionSettings settings;
    settings.haveDensity = options.haveDensity;
    settings.density = options.density;
    settings.haveSwing = options.haveSwing;
    settings.swing = options.swing;
    return settings;
}

std::unique_ptr<SongSession> openCommandSession(const CliOptions& options, const SongSelection& selection) {
    if (options.state != nullptr) {
        std::string error;  // checked when the state was read
        return openStateSession(*options.state, commandSettings(options), error);
    }
    return openSession(selection, commandSettings(options));
}

SongSelection selectSong(const CliOptions& options) {
    if (options.haveCode) {
        // The coded song with its key held at the one asked for, as the plug-in plays the same
        // request with Lock Key on in that key; the printed code then carries the held key.
        SongSelection coded = options.code;
        if (options.haveKeyLock) {
            coded.keyHeld = true;
            coded.heldKey = options.lockedKey;
            coded.heldMode = options.lockedMode;
        }
        return coded;
    }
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
    selection.request = deriveRequest(seed, options.genre, nullptr, options.haveKeyLock, initialRequest());
    return selection;
}

bool checkPluginLibrary(const std::string& override, std::string& path, std::string& error,
                        std::int32_t* version) {
    if (!locatePluginLibrary(override, path, error)) return false;
    PluginHost host;
    if (!openPlugin(host, path, error)) return false;
    if (version != nullptr) *version = host.effect->version;
    closePlugin(host);
    return true;
}

int runVersionCommand(const CliOptions& options, const CliStreams& io) {
    std::fprintf(io.out, "veldmoor %s (%s)\n", VELDMOOR_VERSION, VELDMOOR_TOOL_TARGET);
    std::string path, error;
    std::int32_t version = 0;
    if (!checkPluginLibrary(options.pluginPath, path, error, &version)) {
        std::fprintf(io.err, "veldmoor: %s\n", error.c_str());
        return exitPlugin;
    }
    std::fprintf(io.out, "plug-in %s: Veldmoor version %d.%d.%d (%d)\n", path.c_str(), version / 1000,
                 version / 100 % 10, version / 10 % 10, static_cast<int>(version));
    return exitOk;
}

int runVeldmoor(int argc, const char* const* argv, const CliStreams& streams) {
    CliOptions options;
    std::string error;
    if (!parseCommandLine(argc, argv, options, error)) {
        std::fprintf(streams.err, "veldmoor: %s\n", error.c_str());
        return exitUsage;
    }
    if (options.command == CliCommand::Help) {
        std::fputs(cliUsage().c_str(), streams.out);
        return exitOk;
    }
    if (options.command == CliCommand::Version) return runVersionCommand(options, streams);
    if (options.command != CliCommand::Render && !options.pluginPath.empty()) {
        // The other commands compose in the tool; a plug-in named for them must still be one.
        std::string path;
        if (!checkPluginLibrary(options.pluginPath, path, error)) {
            std::fprintf(streams.err, "veldmoor: %s\n", error.c_str());
            return exitPlugin;
        }
    }
    CliOptions timed = options;
    SongSelection selection;
    if (!options.stateFile.empty()) {
        // The state's song, checked whole before any command runs.
        auto state = std::make_shared<SavedState>();
        if (!readSavedState(options.stateFile, *state, error)) {
            std::fprintf(streams.err, "veldmoor: %s\n", error.c_str());
            return exitUsage;
        }
        const auto session = openStateSession(*state, commandSettings(options), error);
        if (session == nullptr) {
            std::fprintf(streams.err, "veldmoor: bad state %s: %s\n", options.stateFile.c_str(),
                         error.c_str());
            return exitUsage;
        }
        selection = session->selection;
        timed.state = state;
    } else {
        selection = selectSong(options);
    }
    // Without --tempo a song plays at its genre's usual tempo.
    if (!timed.haveTempo) timed.tempo = genreTempo(selection.request.genre).typical;
    switch (options.command) {
        case CliCommand::Render: return runRenderCommand(timed, selection, streams);
        case CliCommand::Midi: return runMidiCommand(timed, selection, streams);
        case CliCommand::Song: return runSongCommand(timed, selection, streams);
        case CliCommand::Preset: return runPresetCommand(timed, selection, streams);
        default: return exitOk;
    }
}

}  // namespace mpc
