// The host parameter table, expanded from the rows of engine/parameters.h in index order:
// sixteen globals, nine per-part groups, eleven effects, nine read-only info parameters, the
// 32 x 12 read-only pixel grid and the read-only song code.
#include "plugin/parameter_table.h"

#include <cstdio>
#include <string>

#include "plugin/plugin_base.h"

namespace mpc {

namespace {

std::string format(const char* pattern, const char* word) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, word);
    return text;
}

std::string format(const char* pattern, std::int32_t x, std::int32_t y) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, static_cast<int>(x), static_cast<int>(y));
    return text;
}

// The descriptor of one row's parameters, before its key and name are filled in.
ParamSpec specOf(const ParamRow& row) {
    ParamSpec spec;
    spec.kind = row.kind;
    spec.label = row.label;
    spec.min = row.min;
    spec.max = row.max;
    spec.defaultValue = row.defaultValue;
    spec.decimals = row.decimals;
    spec.automatable = row.automatable;
    // The instrument's read-only parameters are all read-outs it draws (info values, pixels, song code).
    spec.readOut = !row.automatable;
    spec.valueLabels.assign(row.valueLabels, row.valueLabels + row.labelCount);
    return spec;
}

void addRow(Plugin& plugin, const ParamRow& row) {
    ParamSpec spec = specOf(row);
    switch (row.repeat) {
        case ParamRepeat::Single:
            spec.key = row.key;
            spec.name = row.name;
            plugin.addParameter(spec);
            return;
        case ParamRepeat::Parts:
        case ParamRepeat::MelodicParts:
            for (std::int32_t part = 0; part < rowSize(row); ++part) {
                spec.key = format(row.key, partKeyWords[part]);
                spec.name = format(row.name, partDisplayWords[part]);
                plugin.addParameter(spec);
            }
            return;
        case ParamRepeat::Grid:
            for (std::int32_t y = 0; y < pixelRows; ++y) {
                for (std::int32_t x = 0; x < pixelColumns; ++x) {
                    spec.key = format(row.key, x, y);
                    spec.name = format(row.name, x, y);
                    plugin.addParameter(spec);
                }
            }
            return;
    }
}

}  // namespace

void buildParameterTable(Plugin& plugin) {
    for (const ParamRow& row : paramRows) addRow(plugin, row);
    checkParameterCount(plugin);
}

void checkParameterCount(const Plugin& plugin) {
    if (plugin.parameterCount() == parameterTotal) return;
    std::fprintf(stderr, "[plugin] Veldmoor: parameter count mismatch %d vs %d\n",
                 static_cast<int>(plugin.parameterCount()), static_cast<int>(parameterTotal));
}

}  // namespace mpc
