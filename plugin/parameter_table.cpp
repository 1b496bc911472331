// The VST parameter list: the table's descriptors (instrument/parameter_keys.h) in index order.
#include "plugin/parameter_table.h"

#include <cstdio>

#include "instrument/param_spec.h"
#include "plugin/plugin_base.h"

namespace mpc {

void buildParameterTable(Plugin& plugin) {
    for (const ParamSpec& spec : parameterSpecs()) plugin.addParameter(spec);
    checkParameterCount(plugin);
}

void checkParameterCount(const Plugin& plugin) {
    if (plugin.parameterCount() == parameterTotal) return;
    std::fprintf(stderr, "[plugin] Veldmoor: parameter count mismatch %d vs %d\n",
                 static_cast<int>(plugin.parameterCount()), static_cast<int>(parameterTotal));
}

}  // namespace mpc
