// The builders of the instrument's 465 host parameters (their rows and indices are in
// engine/parameters.h) and of the twelve genre programs.
#pragma once

#include <cstdint>

#include "engine/parameters.h"

namespace mpc {

class Plugin;

// Appends the whole table to plugin, row by row in index order, then checks the count.
void buildParameterTable(Plugin& plugin);

// Compares the parameter count with 465; on a difference writes one line to standard error,
// "[plugin] Veldmoor: parameter count mismatch <built> vs 465".
void checkParameterCount(const Plugin& plugin);

// The twelve programs: one per genre ("Hyperpop Roll" .. "Future RnB Roll"), then
// "Any Genre Roll". Every value is its parameter's default except the genre.
void buildPrograms(Plugin& plugin);

}  // namespace mpc
