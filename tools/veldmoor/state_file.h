// Saved states a host wrote, read back so the tool plays what they hold: a VST program file
// (.fxp, chunk form), a VST bank file (.fxb, chunk form), the plug-in's raw state chunk, or an
// LV2 state (the state.ttl a host saves, or the folder holding it) with the instrument's request
// record and control values.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mpc {

struct SavedState {
    const char* kind = "";                                // "fxp", "fxb", "state chunk" or "LV2 state"
    std::vector<std::uint8_t> chunk;                      // VST: the plug-in's state chunk
    std::vector<std::uint8_t> record;                     // LV2: the request record
    std::vector<std::pair<std::string, float>> controls;  // LV2: plain values by key, in order
};

// Reads the file (or a folder with a state.ttl). False with one line of explanation for a file
// that cannot be read, is malformed, or belongs to another plug-in.
bool readSavedState(const std::string& path, SavedState& state, std::string& error);

// The LV2 properties of a state.ttl: the request record and the control entries (key length,
// key, little-endian float), decoded from their base64 literals; the port values as (symbol,
// value). False when the text holds no request record.
struct Lv2StateText {
    std::vector<std::uint8_t> record;
    std::vector<std::uint8_t> controls;
    std::vector<std::pair<std::string, float>> ports;
};
bool parseLv2StateText(const std::string& text, Lv2StateText& parsed, std::string& error);

}  // namespace mpc
