// Display texts of the VST's parameters: the info read-outs and the song code of the song in play
// (cut to the host's buffer), and the instrument's value texts (instrument/display_text.h).
// Toggles and choices decline, so the host sees "On"/"Off" and the value labels.
#include <cstdio>

#include "engine/shared_field.h"
#include "instrument/display_text.h"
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
    return validParameter(index) && valueText(index, params[static_cast<std::size_t>(index)], plain, text);
}

}  // namespace mpc
