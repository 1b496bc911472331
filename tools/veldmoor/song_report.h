// What the commands print about a song: the nine info lines, its code, the pixel picture, and
// the length of a command's song in bars.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "generator/form.h"
#include "generator/info_texts.h"
#include "generator/song.h"
#include "tools/veldmoor/options.h"

namespace mpc {

constexpr int32_t pictureColumns = 32;
constexpr int32_t pictureRows = 12;
constexpr int32_t pictureCells = pictureColumns * pictureRows;

// The info lines with their labels, then "Code" and the song code.
void printSongReport(std::FILE* out, const InfoTexts& info, const std::string& code);

// The section plan of a form: a "Form" line (template, bars, sections), then one line per
// section with its bars, name, the parts it plays at the default energy and its drums and
// transitions.
void printFormPlan(std::FILE* out, const Form& form);

// The 32 x 12 picture, colour 0..5 per cell (row by row); ANSI colours or plain characters
// ('.' dark, '1'..'5' the parts).
void printPicture(std::FILE* out, const std::uint8_t cells[pictureCells], bool colour);

// A text as the plug-in showed it (at most 31 bytes) completed from the full local text when
// the plug-in's is its beginning.
std::string completeText(const std::string& shown, const std::string& full);

// Bars of music a command renders or exports: --bars, else whole song cycles, at least 8 bars.
int32_t musicBars(const CliOptions& options, const Song& song);

}  // namespace mpc
