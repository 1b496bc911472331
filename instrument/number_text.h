// Numbers as host texts, read and written the same way whatever locale the host process runs
// in: a decimal point, never the locale's decimal comma.
#pragma once

#include <cstddef>
#include <string>

namespace mpc {

// Reads a number the way strtod does in the "C" locale: leading blanks, an optional sign,
// decimal or 0x-hexadecimal digits with an optional exponent, "inf", "infinity" or "nan".
// Returns the number of characters consumed (0 when there is no number; value is then 0).
std::size_t parseNumber(const char* text, double& value);

// printf's "%.*f" as in the "C" locale.
std::string fixedText(double value, int decimals);

}  // namespace mpc
