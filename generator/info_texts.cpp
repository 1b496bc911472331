// Info read-outs of the song in play: the nine strings and the pulse of their parameter values.
// (The plug-in's rebuild, which stores them under infoLock, lives with regeneration.)
#include "generator/info_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "generator/genre_profiles.h"

namespace mpc {

namespace {

constexpr const char* nameSeparator = "   \xC2\xB7   ";  // three spaces, middle dot, three spaces
constexpr const char* lineSeparator = "  \xC2\xB7  ";    // two spaces, middle dot, two spaces

}  // namespace

std::string trackInfoLine(const Song& song, int32_t track) {
    if (track < 0 || track >= trackCount) return std::string();
    const Track& t = song.tracks[track];
    if (!t.active) return "off";
    if (track == drumsTrack) return std::string("Kit") + lineSeparator + genreName(song.genre);
    return std::string(kindName(t.patch.kind)) + lineSeparator + t.styleName;
}

InfoTexts makeInfoTexts(const Song& song, const SongRequest& request, bool keyHeld) {
    InfoTexts info;
    info.text[0] = song.name + nameSeparator + genreName(song.genre);

    char seed[32];
    std::snprintf(seed, sizeof seed, "SEED %08X%s", static_cast<unsigned>(request.seed),
                  request.anyLocked ? " *" : "");
    info.text[1] = seed;

    info.text[2] = keyHeld ? song.keyText + "  (locked)" : song.keyText;
    info.text[3] = song.chordsText;
    for (int32_t t = 0; t < trackCount; ++t) info.text[4 + t] = trackInfoLine(song, t);
    return info;
}

float advanceInfoPulse(float pulse) {
    const float next = pulse + infoPulseStep;
    return next > infoPulseWrap ? 0.0f : next;
}

float infoValue(int32_t i, float pulse) {
    const float v = std::fma(static_cast<float>(i), 0.001f, pulse);
    return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace mpc
