// The song a command works on: the selection, the song composed from it in-process, and the
// instrument's parameter values as a host holds them right after that song was rolled (the
// defaults, the song's suggestions, the genre and the command's density and swing).
// From these come the state chunk that selects the song in the plug-in, the preset file and the
// values the note enumeration plays with, so all of them agree by construction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "generator/info_texts.h"
#include "generator/song.h"
#include "generator/song_code.h"
#include "instrument/parameter_store.h"

namespace mpc {

// The instrument's parameter table with value cells, outside any plug-in instance. Its state
// extension is the "VDM1" record of `selection`, so the VST shell's own chunk writer builds the
// chunk.
class ParameterSheet : public ParameterStore {
public:
    ParameterSheet();
    void getStateExtension(std::vector<std::uint8_t>& out) override;
    // A loaded chunk's record becomes the selection.
    void setStateExtension(const std::uint8_t* bytes, std::size_t length) override;

    SongSelection selection;
    bool recordLoaded = false;
};

// What a command may set besides the song.
struct SessionSettings {
    bool haveDensity = false;
    float density = 0.5f;
    bool haveSwing = false;
    float swing = 0.0f;  // default: the song's own swing
};

struct SongSession {
    SongSelection selection;
    Song song;
    ParameterSheet sheet;
    InfoTexts info;
};

// Composes the selection's song and fills the sheet.
std::unique_ptr<SongSession> openSession(const SongSelection& selection, const SessionSettings& settings);

struct SavedState;

// The song and every value a saved state holds (tools/veldmoor/state_file.h), with the
// command's density and swing when given. Play is on: the render runs the transport. Null with
// one line of explanation when the state holds no usable song request.
std::unique_ptr<SongSession> openStateSession(const SavedState& state, const SessionSettings& settings,
                                              std::string& error);

// The values a roll writes back into the parameters for a new song.
void writeSongSuggestions(ParameterStore& sheet, const Song& song);

// The state chunk that opens this song with these values.
std::vector<std::uint8_t> sessionChunk(SongSession& session);

// Plain values of the parameters the engine reads, as the plug-in hands them to it.
std::vector<float> enginePlainValues(const SongSession& session);

// The song's cycle: bars after which every active track and the progression line up again
// (at least 1, at most 64).
int32_t songCycleBars(const Song& song);

// The nine info lines with their labels, for printing.
extern const char* const infoLabels[infoTextCount];

}  // namespace mpc
