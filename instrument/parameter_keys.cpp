// Parameter keys and display names from the rows of engine/parameters.h.
#include "instrument/parameter_keys.h"

#include <cstdio>

namespace mpc {

namespace {

// A row's pattern filled in for its parameter k: a part's word, or the pixel's column and row.
std::string expand(const char* pattern, const char* const* partWords, const ParamRow& row, int32_t k) {
    char text[64];
    switch (row.repeat) {
        case ParamRepeat::Parts:
        case ParamRepeat::MelodicParts: std::snprintf(text, sizeof text, pattern, partWords[k]); break;
        case ParamRepeat::Grid:
            std::snprintf(text, sizeof text, pattern, static_cast<int>(k % pixelColumns),
                          static_cast<int>(k / pixelColumns));
            break;
        case ParamRepeat::Single: std::snprintf(text, sizeof text, "%s", pattern); break;
    }
    return text;
}

}  // namespace

std::string rowKey(const ParamRow& row, int32_t k) { return expand(row.key, partKeyWords, row, k); }

std::string rowName(const ParamRow& row, int32_t k) { return expand(row.name, partDisplayWords, row, k); }

std::vector<std::string> parameterKeys(int32_t count) {
    std::vector<std::string> keys;
    forEachParameter(count, [&keys](const ParamRow& row, int32_t k) { keys.push_back(rowKey(row, k)); });
    return keys;
}

std::vector<std::string> parameterNames(int32_t count) {
    std::vector<std::string> names;
    forEachParameter(count, [&names](const ParamRow& row, int32_t k) { names.push_back(rowName(row, k)); });
    return names;
}

}  // namespace mpc
