// The one rule by which a stored parameter value is kept, whoever stores it (a host, the
// composer, a restored state, the command-line tool): inside the parameter's range, whole for
// the stepped kinds (toggles snap at 0.5, integers and choices round half away from zero), and a
// value that is not a number gives the parameter's default.
#pragma once

#include <cstdint>

#include "engine/parameters.h"

namespace mpc {

struct ParamSpec;

float storedPlain(ParamKind kind, float min, float max, float defaultValue, float plain);
float storedPlain(const ParamSpec& spec, float plain);
// By table index; 0 past the table.
float storedPlain(int32_t index, float plain);

}  // namespace mpc
