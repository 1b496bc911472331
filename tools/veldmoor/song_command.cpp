// veldmoor song: the song's info lines and code, then its summary or the canonical dump.
#include <string>

#include "generator/form.h"
#include "generator/song_dump.h"
#include "tools/veldmoor/commands.h"
#include "tools/veldmoor/song_report.h"
#include "tools/veldmoor/song_session.h"

namespace mpc {

int runSongCommand(const CliOptions& options, const SongSelection& selection, const CliStreams& io) {
    const auto session = openSession(selection, SessionSettings());
    const std::string code = encodeSongCode(selection);
    printSongReport(io.out, session->info, code);
    if (options.formSong) printFormPlan(io.out, composeForm(session->selection.request, session->song));
    if (options.dump) {
        // The dump ends the output: returning here keeps the summary and cycle line out of it.
        const std::string text = dumpSong(session->song);
        std::fwrite(text.data(), 1, text.size(), io.out);
        return exitOk;
    }
    const std::string text = describeRequest(selection.request) + summarizeSong(session->song);
    std::fwrite(text.data(), 1, text.size(), io.out);
    std::fprintf(io.out, "cycle    %d bars\n", static_cast<int>(songCycleBars(session->song)));
    return exitOk;
}

}  // namespace mpc
