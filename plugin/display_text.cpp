// Display texts of the instrument's parameters: percentages, signed offsets and units, the
// pixel codes, and the info read-outs and the song code of the song in play. Toggles and choices
// decline, so the host sees "On"/"Off" and the value labels.
#include <cstdio>

#include "engine/shared_field.h"
#include "plugin/dispatcher.h"
#include "plugin/veldmoor.h"

namespace mpc {

namespace {

std::string printed(const char* pattern, int value) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

bool Veldmoor::displayText(std::int32_t index, std::string& text, float plain) {
    if (index >= paramInfoName && index < paramInfoName + infoParamCount) {
        text = infoText(*composer, index - paramInfoName);
        if (index == paramInfoKey && engine) {
            // The engine writes its transpose on the audio thread; a stale value only shows late.
            const std::int32_t transpose = loadRelaxed(engine->transpose);
            if (transpose != 0) text += printed("   (%+d st)", static_cast<int>(transpose));
        }
        return true;
    }
    if (index == paramSongCode) {
        // A host's display buffer takes kParamStringChars characters. A longer code (three or
        // more words given explicitly) ends in "...", which no code contains, so a cut one is
        // never read back as another song.
        text = songCodeText(*composer);
        if (text.size() > kParamStringChars) text = text.substr(0, kParamStringChars - 3) + "...";
        return true;
    }
    if (index >= paramPixel && index < paramPixel + pixelParamCount) {
        text = printed("%d", roundValue(plain));
        return true;
    }
    if (index >= paramOctave && index < paramOctave + trackCount - 1) {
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
    if (index >= paramTone && index < paramLength + trackCount) {
        text = printed("%+d", roundValue((plain - 0.5f) * 200.0f));
        return true;
    }
    if (index == paramSwing) {
        text = printed("%d%%", roundValue(plain * 16.7f) + 50);
        return true;
    }
    if (validParameter(index)) {
        const ParamSpec& spec = params[static_cast<std::size_t>(index)];
        if (spec.kind == ParamKind::Continuous && spec.min == 0.0f && spec.max == 1.0f) {
            text = printed("%d%%", roundValue(plain * 100.0f));
            return true;
        }
    }
    return false;
}

}  // namespace mpc
