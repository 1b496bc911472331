// The command's song: composition in-process, the parameter values a host would hold for it,
// and the chunk, values and cycle length derived from them.
#include "tools/veldmoor/song_session.h"

#include <numeric>

#include "engine/engine_constants.h"
#include "generator/song_generator.h"
#include "instrument/buttons.h"
#include "plugin/state_chunk.h"
#include "tools/veldmoor/state_file.h"
#include "worker/request_record.h"

namespace mpc {

namespace {

// Builds a session in one of two ways. From a selection, the song is composed first and its
// suggestions then fill the sheet; from a saved state, the sheet is filled first and yields the
// selection to compose from. In both, the command's density and swing go in after the other
// values, so they win. sessionChunk and enginePlainValues then read the finished sheet, while
// songCycleBars works from the song alone.
constexpr int32_t maxCycleBars = 64;

}  // namespace

const char* const infoLabels[infoTextCount] = {"Idea",   "Seed", "Key",     "Chords", "Lead",
                                               "Chords", "Bass", "Texture", "Drums"};

ParameterSheet::ParameterSheet() {
    addTableParameters();
    // The render command's pending mark travels in the name info entry, so the sheet writes
    // that read-out's cell where the plug-in writes a fixed value.
    params[paramInfoName].readOut = false;
}

void ParameterSheet::getStateExtension(std::vector<std::uint8_t>& out) {
    appendRequestRecord(
        out, RequestState{selection.request, selection.heldKey, selection.heldMode, selection.keyHeld});
}

void ParameterSheet::setStateExtension(const std::uint8_t* bytes, std::size_t length) {
    RequestState loaded;
    // A refused record leaves the selection and recordLoaded as they were; on a fresh sheet the
    // flag is then still false, which openStateSession turns into an error.
    if (!readRequestRecord(bytes, length, loaded)) return;
    selection.request = loaded.request;
    selection.keyHeld = loaded.keyHeld;
    selection.heldKey = loaded.heldKey;
    selection.heldMode = loaded.heldMode;
    recordLoaded = true;
}

void writeSongSuggestions(ParameterStore& sheet, const Song& song) {
    sheet.setPlainValue(paramDelayMix, song.delayMix);
    sheet.setPlainValue(paramDelayTime, static_cast<float>(song.delayTime));
    sheet.setPlainValue(paramDelayFeedback, song.delayFeedback);
    sheet.setPlainValue(paramReverbMix, song.reverbMix);
    sheet.setPlainValue(paramReverbSize, song.reverbSize);
    sheet.setPlainValue(paramChorus, song.chorus);
    sheet.setPlainValue(paramCrush, song.crush);
    sheet.setPlainValue(paramPump, song.pump);
    sheet.setPlainValue(paramWobble, song.wobble);
    sheet.setPlainValue(paramDrive, song.drive);
    sheet.setPlainValue(paramLofi, song.lofi);
    sheet.setPlainValue(paramSwing, song.swing);
    // Per-track parameters are addressed as a base index plus the track number, so each group must
    // stay contiguous and in track order. Tone and length take no suggestion from the song and go
    // to 0.5.
    for (int32_t i = 0; i < trackCount; ++i) {
        sheet.setPlainValue(paramEcho + i, song.echoSends[i]);
        sheet.setPlainValue(paramSpace + i, song.spaceSends[i]);
        sheet.setPlainValue(paramTone + i, 0.5f);
        sheet.setPlainValue(paramLength + i, 0.5f);
    }
    for (int32_t i = 0; i < melodicTrackCount; ++i) sheet.setPlainValue(paramOctave + i, 0.0f);
}

std::unique_ptr<SongSession> openSession(const SongSelection& selection, const SessionSettings& settings) {
    auto session = std::make_unique<SongSession>();
    session->selection = selection;
    session->sheet.selection = selection;
    generateSong(selection.request, session->song, selection.keyHeld, selection.heldKey, selection.heldMode);
    // Just the sheet's copy takes the composed key; session->selection keeps what the caller asked
    // for, and keyHeld stays false in both.
    if (!selection.keyHeld) {
        // the chunk records the key of the song in play, as the plug-in does after composing it
        session->sheet.selection.heldKey = session->song.key;
        session->sheet.selection.heldMode = session->song.mode;
    }
    ParameterSheet& sheet = session->sheet;
    sheet.setPlainValue(paramGenre, static_cast<float>(selection.request.genre));
    writeSongSuggestions(sheet, session->song);
    // Density and swing must follow writeSongSuggestions, which has just set paramSwing to the
    // song's own swing.
    if (settings.haveDensity) sheet.setPlainValue(paramDensity, settings.density);
    if (settings.haveSwing) sheet.setPlainValue(paramSwing, settings.swing);
    session->info = makeInfoTexts(session->song, selection.request, selection.keyHeld);
    return session;
}

namespace {

// LV2 control values by key, as the instrument restores them: plain values, buttons and
// read-outs left alone, a value that is not a number ignored.
void applyControls(ParameterSheet& sheet, const std::vector<std::pair<std::string, float>>& controls) {
    for (const auto& [key, value] : controls) {
        for (size_t i = 0; i < sheet.params.size(); ++i) {
            if (sheet.params[i].key != key) continue;
            const auto index = static_cast<int32_t>(i);
            // The self-comparison is false for NaN alone. Entries are applied in list order, so a
            // key that occurs twice ends with its later value; an unknown key matches nothing and
            // is dropped.
            if (!isButton(index) && !sheet.params[i].readOut && value == value)
                sheet.setPlainValue(index, value);
            break;
        }
    }
}

}  // namespace

std::unique_ptr<SongSession> openStateSession(const SavedState& state, const SessionSettings& settings,
                                              std::string& error) {
    auto session = std::make_unique<SongSession>();
    ParameterSheet& sheet = session->sheet;
    if (!state.chunk.empty()) {
        if (!loadStateChunk(sheet, state.chunk.data(), state.chunk.size())) {
            error = std::string("the ") + state.kind + "'s state chunk is malformed or not Veldmoor's";
            return nullptr;
        }
    } else {
        sheet.setStateExtension(state.record.data(), state.record.size());
        applyControls(sheet, state.controls);
    }
    // Without a loaded record the selection would still be the default one, and a song the state
    // never named would be composed.
    if (!sheet.recordLoaded) {
        error = std::string("the ") + state.kind + " holds no song request";
        return nullptr;
    }
    for (size_t i = 0; i < sheet.params.size(); ++i) {
        if (isButton(static_cast<int32_t>(i))) sheet.setPlainValue(static_cast<int32_t>(i), 0.0f);
    }
    // Set after the loop above, so that clearing the buttons cannot undo it. The song's
    // suggestions are not written in this function, since they would replace the saved values.
    sheet.setPlainValue(paramPlay, 1.0f);
    if (settings.haveDensity) sheet.setPlainValue(paramDensity, settings.density);
    if (settings.haveSwing) sheet.setPlainValue(paramSwing, settings.swing);
    const SongSelection& selection = sheet.selection;
    session->selection = selection;
    generateSong(selection.request, session->song, selection.keyHeld, selection.heldKey, selection.heldMode);
    session->info = makeInfoTexts(session->song, selection.request, selection.keyHeld);
    return session;
}

std::vector<std::uint8_t> sessionChunk(SongSession& session) {
    std::vector<std::uint8_t> chunk;
    buildStateChunk(session.sheet, chunk);
    return chunk;
}

std::vector<float> enginePlainValues(const SongSession& session) {
    std::vector<float> plain(static_cast<size_t>(engineValueCount));
    // One index serves both the engine value and the parameter, so the engine's parameters must be
    // the first engineValueCount entries of the table, in the engine's order.
    for (int32_t i = 0; i < engineValueCount; ++i)
        plain[static_cast<size_t>(i)] = session.sheet.plainValue(i);
    return plain;
}

int32_t songCycleBars(const Song& song) {
    int64_t cycle = song.progressionTicks > 0 ? song.progressionTicks : ticksPerBar;
    for (const Track& track : song.tracks) {
        // A loop length of zero would turn the least common multiple into zero, so such tracks are
        // left out along with the inactive ones.
        if (!track.active || track.loopTicks <= 0) continue;
        // A four-bar progression with a three-bar loop gives 12 bars; a further eight-bar loop
        // makes it 24.
        cycle = std::lcm<int64_t>(cycle, track.loopTicks);
        // Stopping here also keeps the numbers small, as a further step starts from a cycle below
        // 64 bars.
        if (cycle >= int64_t{maxCycleBars} * ticksPerBar) return maxCycleBars;
    }
    // A partial bar is rounded up: a cycle of four and a half bars counts as 5.
    const int64_t bars = (cycle + ticksPerBar - 1) / ticksPerBar;
    return static_cast<int32_t>(bars < 1 ? 1 : bars);
}

}  // namespace mpc
