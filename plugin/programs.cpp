// The VST's programs (instrument/programs.h) and program selection.
#include <algorithm>
#include <string>
#include <vector>

#include "instrument/programs.h"
#include "plugin/parameter_table.h"
#include "plugin/plugin_base.h"

namespace mpc {

// Fills the program list and writes a chosen program into the parameter cells. The parameter table
// must be built first, since without the genre parameter no program is added.
void buildPrograms(Plugin& plugin) {
    if (!plugin.validParameter(paramGenre)) return;
    for (Program& program : genrePrograms())
        plugin.addProgram(std::move(program.name), std::move(program.values));
}

void Plugin::selectProgram(std::int32_t program) {
    if (program < 0 || programs.empty() || program >= static_cast<std::int32_t>(programs.size())) return;
    currentProgram = program;
    const std::vector<float>& programValues = programs[static_cast<std::size_t>(program)].values;
    // The shorter list sets the limit: 3 values against 465 parameters would write indices 0 to 2
    // and leave the others alone.
    const std::size_t n = std::min(programValues.size(), params.size());
    for (std::size_t i = 0; i < n; ++i) setPlainValue(static_cast<std::int32_t>(i), programValues[i]);
    valuesOverwritten.fetch_add(1, std::memory_order_release);
    stateChanged.store(true, std::memory_order_release);
}

}  // namespace mpc
