// Song codes: a short, copy-pasteable text that carries a whole song request (seed, every part
// word, genre, the lock mark and the held key) and ends in a check character.
//
// The text is Crockford base 32 (digits and upper-case letters without I, L, O, U; read back
// case-insensitively, O as 0, I and L as 1, dashes and spaces ignored). Bits, most significant
// first, padded with zeros to whole characters:
//   form (1: 0 short, 1 full), genre (4: 1..11), seed (32);
//   full form only: anyLocked (1), keyHeld (1), [key (4: 0..11), mode (3)] when keyHeld,
//   a 12-bit mask over harmony, mix, sound 0..4, pattern 0..4 (bit 11 first), then each word
//   whose bit is set (32 bits each); the words not given are those deriveRequest gives the seed.
// A request that deriveRequest makes from seed and genre alone takes the short form: nine
// characters. The check character is a polynomial checksum over GF(32), so any single changed
// character and any swap of two neighbouring data characters is caught.
#pragma once

#include <cstdint>
#include <string>

#include "generator/request.h"

namespace mpc {

// Which song: the request and, when the key was held, the key and mode it kept.
struct SongSelection {
    SongRequest request;
    bool keyHeld = false;
    int32_t heldKey = 0;   // pitch class 0..11, used when keyHeld
    int32_t heldMode = 0;  // mode index, used when keyHeld
};

bool operator==(const SongSelection& a, const SongSelection& b);
inline bool operator!=(const SongSelection& a, const SongSelection& b) { return !(a == b); }

// The request a roll makes from seed and genre with nothing locked (genre 0 draws the genre).
SongRequest plainRequest(uint32_t seed, int32_t genre);

// The code of a selection; its genre must be 1..11 (it is clamped into that range).
std::string encodeSongCode(const SongSelection& selection);

// Reads a code. Returns false, with a short reason, for a malformed or corrupted code.
bool decodeSongCode(const std::string& text, SongSelection& selection, std::string& reason);

}  // namespace mpc
