// The keys of the controls (parameters 0..70), expanded from the parameter rows: the port
// symbols of the bundle and the names the LV2 state stores control values under.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mpc {

// Keys of parameters 0 .. count - 1 (the rows' patterns filled in, as every shell names them).
std::vector<std::string> parameterKeys(int32_t count);

}  // namespace mpc
