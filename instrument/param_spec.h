// One host parameter's descriptor and the mapping between normalized host values (0..1) and
// the plain values the plug-in works with, plus the default display text of each kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/conversions.h"
#include "engine/parameters.h"

namespace mpc {

struct ParamSpec {
    ParamKind kind = ParamKind::Continuous;
    std::string key;    // short lowercase identifier, names the parameter in the state chunk
    std::string name;   // display name
    std::string label;  // unit text
    float min = 0.0f;   // plain value at normalized 0
    float max = 1.0f;   // plain value at normalized 1
    float defaultValue = 0.0f;
    std::int32_t decimals = 2;  // digits after the point in the Continuous default text
    bool automatable = true;
    std::vector<std::string> valueLabels;  // Choice labels in index order
    // A read-out the plug-in draws for the host (info values, pixels). They move while the
    // state stands still, so the state chunk carries their default instead of the cell.
    bool readOut = false;
};

// Clamps to [0, 1]; NaN becomes 0, so no NaN is ever stored in a normalized cell.
inline float clampNormalized(float v) {
    if (!(v >= 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Normalized (clamped to 0..1) to plain; a NaN passes through a continuous parameter and gives a
// stepped one its default.
float plainFromNormalized(const ParamSpec& spec, float normalized);

// Plain to normalized, the inverse mapping (clamped to 0..1).
float normalizedFromPlain(const ParamSpec& spec, float plain);

// The text a host shows when the plug-in has no text of its own for this value.
std::string defaultText(const ParamSpec& spec, float plain);

// A Choice descriptor over labels, range 0 .. label count - 1.
ParamSpec makeChoiceSpec(std::string key, std::string name, std::vector<std::string> labels,
                         std::int32_t defaultIndex);

// The descriptor of every parameter of the table (engine/parameters.h), in index order.
std::vector<ParamSpec> parameterSpecs();

}  // namespace mpc
