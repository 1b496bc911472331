// The instrument's own display texts of parameter values, from the table's indices: the
// percentages, signed offsets and units, the pixel codes. Toggles and choices have none (a shell
// shows "On"/"Off" and the value labels, defaultText), nor do the read-outs of the song in play,
// which come from the composer.
#pragma once

#include <cstdint>
#include <string>

namespace mpc {

struct ParamSpec;

// True with the text of parameter `index` holding `plain`; false where the kind's default text
// stands (instrument/param_spec.h).
bool valueText(std::int32_t index, const ParamSpec& spec, float plain, std::string& text);

}  // namespace mpc
