// veldmoor midi: the notes the instrument plays for the song, as a Standard MIDI File.
#include <string>

#include "engine/engine_constants.h"
#include "engine/song_notes.h"
#include "generator/genre_profiles.h"
#include "tools/veldmoor/commands.h"
#include "tools/veldmoor/midi_file.h"
#include "tools/veldmoor/output_file.h"
#include "tools/veldmoor/song_report.h"
#include "tools/veldmoor/song_session.h"

namespace mpc {

namespace {

// The rate and block size of the playback the export follows; note positions are musical, so
// these only decide the same sample-level details as in a host at these settings.
constexpr float exportRate = 44100.0f;
constexpr int32_t exportBlock = 512;

}  // namespace

int runMidiCommand(const CliOptions& options, const SongSelection& selection, const CliStreams& io) {
    const auto session = openCommandSession(options, selection);
    const Song& song = session->song;
    const std::string code = encodeSongCode(selection);
    const int32_t bars = musicBars(options, song);
    const double beats = 4.0 * bars;

    const std::vector<float> values = enginePlainValues(*session);
    NoteSchedule schedule;
    schedule.values = values.data();
    schedule.tempo = options.tempo;
    schedule.sampleRate = exportRate;
    schedule.blockFrames = exportBlock;
    schedule.hostPlaying = true;
    schedule.frames = framesBefore(beats, options.tempo, exportRate);
    const std::vector<SongNote> notes = songNotes(song, schedule);

    MidiSongInfo info;
    info.name = song.name;
    info.text = std::string("Veldmoor ") + genreName(song.genre) + " song, code " + code;
    info.tempo = options.tempo;
    info.lengthBeats = beats;
    int32_t tracks = 1;
    for (int32_t u = 0; u < trackCount; ++u) {
        bool active = song.tracks[u].active && values[static_cast<size_t>(paramMute + u)] < 0.5f;
        if (u == drumsTrack) active = active && values[paramDrumsOn] >= 0.5f;
        info.partActive[u] = active;
        tracks += active ? 1 : 0;
    }
    const std::vector<std::uint8_t> file = buildMidiFile(song, notes, info);
    std::string error;
    if (!writeWholeFile(options.output, file, error)) {
        std::fprintf(io.err, "veldmoor: %s\n", error.c_str());
        return exitOutput;
    }
    printSongReport(io.out, session->info, code);
    std::fprintf(io.out, "wrote %s: %zu notes on %d tracks, %d bars at %g BPM, %zu bytes\n",
                 options.output.c_str(), notes.size(), static_cast<int>(tracks), static_cast<int>(bars),
                 options.tempo, file.size());
    return exitOk;
}

}  // namespace mpc
