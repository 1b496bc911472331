// Normalized/plain mapping and default texts of the four parameter kinds.
#include "instrument/param_spec.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "instrument/number_text.h"
#include "instrument/parameter_keys.h"
#include "instrument/store_rule.h"

namespace mpc {

namespace {

// Converts parameter values between the host's normalized 0..1 and plain units, and turns plain
// values into display text, switching on the descriptor's kind each time. On the way to plain, the
// stepped kinds end in storedPlain, while a continuous one is interpolated between min and max. A
// Choice takes its scale from the number of labels, not from min and max. The descriptors
// themselves come from the table rows (parameterSpecs) or from a list of labels (makeChoiceSpec).
std::int32_t labelCount(const ParamSpec& spec) { return static_cast<std::int32_t>(spec.valueLabels.size()); }

}  // namespace

float plainFromNormalized(const ParamSpec& spec, float n) {
    // A NaN fails both comparisons and gets past this clamp, so the cases below have to cope with
    // it.
    if (n > 1.0f) {
        n = 1.0f;
    } else if (n < 0.0f) {
        n = 0.0f;
    }
    // The stepped kinds keep the plain value the store rule keeps (instrument/store_rule.h).
    switch (spec.kind) {
        // For a range of 1..16, n = 0.5 gives 8.5, which is stored as 9.
        case ParamKind::Integer: return storedPlain(spec, std::fma(n, spec.max - spec.min, spec.min));
        case ParamKind::Choice: {
            const std::int32_t c = labelCount(spec);
            if (c < 2) return 0.0f;
            const auto last = static_cast<float>(c - 1);
            // With five labels last is 4, so n = 0.6 gives 2.4 and selects index 2.
            return storedPlain(ParamKind::Choice, 0.0f, last, spec.defaultValue, n * last);
        }
        case ParamKind::Toggle: return storedPlain(spec, n);
        case ParamKind::Continuous:
        default: return spec.min + n * (spec.max - spec.min);
    }
}

float normalizedFromPlain(const ParamSpec& spec, float p) {
    switch (spec.kind) {
        case ParamKind::Toggle: return p >= 0.5f ? 1.0f : 0.0f;
        case ParamKind::Choice: {
            const std::int32_t c = labelCount(spec);
            // One label would make the divisor c - 1 zero.
            if (c < 2) return 0.0f;
            return clampNormalized(p / static_cast<float>(c - 1));
        }
        case ParamKind::Integer:
        case ParamKind::Continuous:
        default: {
            if (spec.max == spec.min) return 0.0f;
            // min may be the larger end, so the bounds are sorted for the clamp only. The division
            // keeps the signed span: min 10, max 0 and p = 2 give -8 / -10 = 0.8.
            const float lo = spec.min < spec.max ? spec.min : spec.max;
            const float hi = spec.min < spec.max ? spec.max : spec.min;
            if (p < lo) p = lo;
            if (p > hi) p = hi;
            // A NaN p reaches this point and becomes 0, the min end, not the default.
            return clampNormalized((p - spec.min) / (spec.max - spec.min));
        }
    }
}

std::string defaultText(const ParamSpec& spec, float plain) {
    switch (spec.kind) {
        case ParamKind::Integer: {
            char text[32];
            std::snprintf(text, sizeof text, "%d", static_cast<int>(roundValue(plain)));
            return text;
        }
        case ParamKind::Choice: {
            const std::int32_t c = labelCount(spec);
            if (c == 0) return std::string();
            std::int32_t i = roundValue(plain);
            // A value outside the list shows the first or last label; unclamped, the index would
            // read past valueLabels.
            if (i < 0) i = 0;
            if (i > c - 1) i = c - 1;
            return spec.valueLabels[static_cast<std::size_t>(i)];
        }
        case ParamKind::Toggle: return plain >= 0.5f ? "On" : "Off";
        case ParamKind::Continuous:
        default: {
            // A decimal point whatever the host's locale; at most 63 characters, as a 64-byte
            // buffer would hold.
            std::string text =
                fixedText(static_cast<double>(plain), static_cast<int>(spec.decimals)).substr(0, 63);
            // A value that rounds to zero shows no sign ("-0.00" becomes "0.00").
            if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) {
                return text.substr(1);
            }
            return text;
        }
    }
}

ParamSpec makeChoiceSpec(std::string key, std::string name, std::vector<std::string> labels,
                         std::int32_t defaultIndex) {
    ParamSpec spec;
    spec.kind = ParamKind::Choice;
    spec.key = std::move(key);
    spec.name = std::move(name);
    spec.min = 0.0f;
    // The empty case is separate because size() - 1 is unsigned and would wrap to a huge maximum.
    spec.max = labels.empty() ? 0.0f : static_cast<float>(labels.size() - 1);
    spec.defaultValue = static_cast<float>(defaultIndex);
    spec.decimals = 2;
    spec.automatable = true;
    // Moved last, since max above still needs the label count.
    spec.valueLabels = std::move(labels);
    return spec;
}

std::vector<ParamSpec> parameterSpecs() {
    std::vector<ParamSpec> specs;
    forEachParameter(parameterTotal, [&specs](const ParamRow& row, int32_t k) {
        ParamSpec spec;
        spec.kind = row.kind;
        spec.key = rowKey(row, k);
        spec.name = rowName(row, k);
        spec.label = row.label;
        spec.min = row.min;
        spec.max = row.max;
        spec.defaultValue = row.defaultValue;
        spec.decimals = row.decimals;
        spec.automatable = row.automatable;
        // The instrument's read-only parameters are all read-outs it draws (info values, pixels,
        // song code).
        spec.readOut = !row.automatable;
        spec.valueLabels.assign(row.valueLabels, row.valueLabels + row.labelCount);
        specs.push_back(std::move(spec));
    });
    return specs;
}

}  // namespace mpc
