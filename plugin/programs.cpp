// The genre programs (plugin/programs.h) and program selection.
#include <algorithm>
#include <string>
#include <vector>

#include "plugin/parameter_table.h"
#include "plugin/plugin_base.h"
#include "plugin/programs.h"

namespace mpc {

namespace {

std::vector<float> defaultsWithGenre(const Plugin& plugin, float genre) {
    std::vector<float> programValues;
    programValues.reserve(plugin.params.size());
    for (const ParamSpec& spec : plugin.params) programValues.push_back(spec.defaultValue);
    if (programValues.size() > static_cast<std::size_t>(paramGenre)) programValues[paramGenre] = genre;
    return programValues;
}

}  // namespace

void buildPrograms(Plugin& plugin) {
    if (!plugin.validParameter(paramGenre)) return;
    for (std::int32_t p = 0; p < programCount; ++p) {
        plugin.addProgram(programName(p), defaultsWithGenre(plugin, static_cast<float>(programGenre(p))));
    }
}

void Plugin::selectProgram(std::int32_t program) {
    if (program < 0 || programs.empty() || program >= static_cast<std::int32_t>(programs.size())) return;
    currentProgram = program;
    const std::vector<float>& programValues = programs[static_cast<std::size_t>(program)].values;
    const std::size_t n = std::min(programValues.size(), params.size());
    for (std::size_t i = 0; i < n; ++i) setPlainValue(static_cast<std::int32_t>(i), programValues[i]);
    valuesOverwritten.fetch_add(1, std::memory_order_release);
    stateChanged.store(true, std::memory_order_release);
}

}  // namespace mpc
