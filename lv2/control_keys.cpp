// Parameter keys from the rows of engine/parameters.h.
#include "lv2/control_keys.h"

#include <cstdio>

#include "engine/parameters.h"

namespace mpc {

// Fills in the key pattern of each table row with snprintf, in table order, until count keys
// exist.
std::vector<std::string> parameterKeys(int32_t count) {
    std::vector<std::string> keys;
    for (const ParamRow& row : paramRows) {
        // The size of keys serves as the index across rows, so the limit can fall in the middle of
        // a row.
        for (int32_t k = 0; k < rowSize(row) && static_cast<int32_t>(keys.size()) < count; ++k) {
            char text[64];
            switch (row.repeat) {
                case ParamRepeat::Parts:
                case ParamRepeat::MelodicParts:
                    std::snprintf(text, sizeof text, row.key, partKeyWords[k]);
                    break;
                case ParamRepeat::Grid:
                    // Columns run fastest: k = pixelColumns is column 0 of row 1.
                    std::snprintf(text, sizeof text, row.key, k % pixelColumns, k / pixelColumns);
                    break;
                case ParamRepeat::Single: std::snprintf(text, sizeof text, "%s", row.key); break;
            }
            keys.emplace_back(text);
        }
    }
    return keys;
}

}  // namespace mpc
