// Parsers of the values a song is named by on a command line: 32-bit words, genres, keys,
// modes and whole request word lists, plus bounded numbers. Shared by every command.
#pragma once

#include <cstdint>
#include <string>

#include "generator/request.h"

namespace mpc {

// "Any, Hyperpop, ..., Future RnB".
std::string genreList();

// Unsigned 32-bit word: "0x" for hexadecimal, else hexDefault decides the base; nothing may
// precede or follow the digits.
bool parseWord(const std::string& text, uint32_t& value, bool hexDefault);

// A whole number in [lo, hi], in decimal digits only (no sign, no "0x").
bool parseSmallInt(const std::string& text, int lo, int hi, int32_t& value);

// A finite number in [lo, hi]; nothing may follow it.
bool parseNumber(const std::string& text, double lo, double hi, double& value);

// Genres by name (any case) or number 0..11, keys by note name or 0..11, modes by name or 0..6.
bool parseGenre(const std::string& text, int32_t& genre);
bool parseKey(const std::string& text, int32_t& key);
bool parseMode(const std::string& text, int32_t& mode);

// seed,harmony,mix,s0..s4,p0..p4,genre: thirteen hexadecimal words and a genre 1..11.
bool parseWords(const std::string& text, SongRequest& request);

}  // namespace mpc
