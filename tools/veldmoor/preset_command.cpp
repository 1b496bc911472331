// veldmoor preset: a VST 2 program file that opens the song in any host.
#include <string>

#include "tools/veldmoor/commands.h"
#include "tools/veldmoor/output_file.h"
#include "tools/veldmoor/plugin_host.h"
#include "tools/veldmoor/preset_file.h"
#include "tools/veldmoor/song_report.h"
#include "tools/veldmoor/song_session.h"

namespace mpc {

// Wraps the session's state chunk in a program file under the song's name and writes it to
// options.output. The song report goes out only after the write has succeeded, so a failed write
// prints just the error to io.err and returns exitOutput, with no report that suggests a finished
// file.
int runPresetCommand(const CliOptions& options, const SongSelection& selection, const CliStreams& io) {
    const auto session = openCommandSession(options, selection);
    const std::vector<std::uint8_t> file =
        buildPresetFile(veldmoorUniqueId, veldmoorVersion, session->song.name, sessionChunk(*session));
    std::string error;
    if (!writeWholeFile(options.output, file, error)) {
        std::fprintf(io.err, "veldmoor: %s\n", error.c_str());
        return exitOutput;
    }
    printSongReport(io.out, session->info, encodeSongCode(selection));
    std::fprintf(io.out, "wrote %s: program \"%s\", %zu bytes\n", options.output.c_str(),
                 session->song.name.c_str(), file.size());
    return exitOk;
}

}  // namespace mpc
