// The parameters' keys, display names and descriptors, expanded from the rows of
// engine/parameters.h in index order: what every shell names its parameters by (the VST's
// parameter list and chunk entries, the LV2 port symbols and state keys, the tool's sheet).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/parameters.h"

namespace mpc {

// Key and display name of parameter k (0 .. rowSize(row) - 1) of a row: the row's patterns filled
// in with the part's words or the pixel's column and row.
std::string rowKey(const ParamRow& row, int32_t k);
std::string rowName(const ParamRow& row, int32_t k);

// Calls each(row, k) for parameters 0 .. count - 1 in index order (k: the parameter's place in
// its row).
template <typename Each>
void forEachParameter(int32_t count, Each each);

// Keys and display names of parameters 0 .. count - 1.
std::vector<std::string> parameterKeys(int32_t count);
std::vector<std::string> parameterNames(int32_t count);

template <typename Each>
void forEachParameter(int32_t count, Each each) {
    int32_t index = 0;
    for (const ParamRow& row : paramRows) {
        for (int32_t k = 0; k < rowSize(row) && index < count; ++k, ++index) each(row, k);
    }
}

}  // namespace mpc
