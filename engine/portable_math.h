// Exponential, power and tangent from basic arithmetic only, so that every target renders the same
// bits: the C libraries' single-precision routines differ between targets and versions (tanf
// already does between x86_64 and aarch64). Each evaluates a series in double precision and
// rounds once to float; the results are the correctly rounded values in all but rare last-bit
// cases, and those cases are the same everywhere.
#pragma once

namespace mpc {

// e^x. Underflows to 0 below about -104, overflows to infinity above about 89; NaN stays NaN.
float portableExp(float x);

// 2^x.
float portableExp2(float x);

// base^x for a base above zero, with ln(base) given in double precision (bases are constants:
// pass the literal logarithm, e.g. 6.1092475827643655 for 450).
float portablePowLog(double logBase, float x);

// base^n for a whole exponent n >= 0, by squaring in double precision.
float portablePowInt(float base, int n);

// tan(x); the filters ask for 0 < x <= 0.45 pi, other arguments are reduced by the period pi.
// Arguments beyond +-1e6 (and NaN or infinity) give NaN.
float portableTan(float x);

}  // namespace mpc
