// The VST parameter list: the table's descriptors in index order, and its count check.
#include "plugin/parameter_table.h"

#include <cstdio>

#include "plugin/plugin_base.h"

namespace mpc {

void buildParameterTable(Plugin& plugin) {
    plugin.addTableParameters();
    checkParameterCount(plugin);
}

void checkParameterCount(const Plugin& plugin) {
    if (plugin.parameterCount() == parameterTotal) return;
    std::fprintf(stderr, "[plugin] Veldmoor: parameter count mismatch %d vs %d\n",
                 static_cast<int>(plugin.parameterCount()), static_cast<int>(parameterTotal));
}

}  // namespace mpc
