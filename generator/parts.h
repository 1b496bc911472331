// The five parts (tracks) of every song, in the order of every five-element list of the system,
// and their names: the key words the parameters and files are named with, the display words.
#pragma once

namespace mpc {

constexpr int trackCount = 5;
constexpr int leadTrack = 0;
constexpr int chordsTrack = 1;
constexpr int bassTrack = 2;
constexpr int textureTrack = 3;
constexpr int drumsTrack = 4;
constexpr int melodicTrackCount = 4;  // lead, chords, bass, texture carry a Patch

inline constexpr const char* partKeyWords[trackCount] = {"lead", "chords", "bass", "texture", "drums"};
inline constexpr const char* partDisplayWords[trackCount] = {"Lead", "Chords", "Bass", "Texture", "Drums"};

}  // namespace mpc
