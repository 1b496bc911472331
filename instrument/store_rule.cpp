// The store rule of every parameter kind.
#include "instrument/store_rule.h"

#include <cmath>

#include "instrument/param_spec.h"

namespace mpc {

// Turns a plain value into the one a parameter keeps: NaN is replaced first, then the range is
// applied, then stepped kinds snap. The overloads only look up kind, range and default.
float storedPlain(ParamKind kind, float min, float max, float defaultValue, float plain) {
    // This has to come before the clamp, whose comparisons are false for NaN and would let it
    // through.
    if (std::isnan(plain)) return defaultValue;
    const float lo = min < max ? min : max;
    const float hi = min < max ? max : min;
    if (plain < lo) plain = lo;
    if (plain > hi) plain = hi;
    switch (kind) {
        case ParamKind::Toggle: return plain >= 0.5f ? 1.0f : 0.0f;
        case ParamKind::Integer:
        case ParamKind::Choice: return std::round(plain);
        case ParamKind::Continuous: break;
    }
    return plain;
}

float storedPlain(const ParamSpec& spec, float plain) {
    return storedPlain(spec.kind, spec.min, spec.max, spec.defaultValue, plain);
}

float storedPlain(int32_t index, float plain) {
    const int32_t r = rowOf(index);
    if (r < 0) return 0.0f;
    const ParamRow& row = paramRows[r];
    return storedPlain(row.kind, row.min, row.max, row.defaultValue, plain);
}

}  // namespace mpc
