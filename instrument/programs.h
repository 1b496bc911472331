// The genre programs, read from the parameter table: one per genre in label order after "Any",
// then "Any Genre Roll". A program sets every parameter to its default except the genre, so
// selecting one starts over in that genre. The VST programs and the LV2 presets both follow
// this list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/parameters.h"

namespace mpc {

constexpr std::int32_t programCount = paramRows[rowOf(paramGenre)].labelCount;

// The genre a program selects: 1, 2, ... for the first programs, 0 (any genre) for the last.
constexpr std::int32_t programGenre(std::int32_t program) {
    return program + 1 < programCount ? program + 1 : 0;
}

inline std::string programName(std::int32_t program) {
    const std::int32_t genre = programGenre(program);
    if (genre == 0) return "Any Genre Roll";
    return std::string(paramRows[rowOf(paramGenre)].valueLabels[genre]) + " Roll";
}

// A preset: the plain value of every parameter in table order. A shorter list leaves the
// remaining parameters untouched when applied.
struct Program {
    std::string name;
    std::vector<float> values;
};

// Every program in order, each with a value for every parameter of the table.
std::vector<Program> genrePrograms();

}  // namespace mpc
