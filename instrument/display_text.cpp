// Display texts of the parameters' values.
#include "instrument/display_text.h"

#include <cstdio>

#include "engine/conversions.h"
#include "engine/parameters.h"
#include "instrument/param_spec.h"

namespace mpc {

namespace {

// Formats a parameter's value by finding which index range it falls in, then rounding and printing
// it with that range's unit. The ranges are tested before the general 0 to 1 percentage, so a
// parameter with its own text never reaches that rule. When nothing matches, text is left
// untouched.
std::string printed(const char* pattern, int value) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

bool valueText(std::int32_t index, const ParamSpec& spec, float plain, std::string& text) {
    if (index >= paramPixel && index < paramPixel + pixelParamCount) {
        text = printed("%d", roundValue(plain));
        return true;
    }
    if (index >= paramOctave && index < paramOctave + melodicTrackCount) {
        text = printed("%+d oct", roundValue(plain));
        return true;
    }
    if (index == paramVolume) {
        text = printed("%d%%", roundValue(plain * 200.0f));
        return true;
    }
    if (index == paramKeyShift) {
        text = printed("%+d st", roundValue(plain));
        return true;
    }
    // Spans every parameter from paramTone to the end of the paramLength block, so it depends on
    // their order in the table. The middle is the zero point: 0.25 shows -50.
    if (index >= paramTone && index < paramLength + trackCount) {
        text = printed("%+d", roundValue((plain - 0.5f) * 200.0f));
        return true;
    }
    if (index == paramSwing) {
        // The scale starts at 50, so a plain value of 0 shows 50%.
        text = printed("%d%%", roundValue(plain * 16.7f) + 50);
        return true;
    }
    if (spec.kind == ParamKind::Continuous && spec.min == 0.0f && spec.max == 1.0f) {
        text = printed("%d%%", roundValue(plain * 100.0f));
        return true;
    }
    return false;
}

}  // namespace mpc
