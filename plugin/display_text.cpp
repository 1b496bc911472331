// Display texts of the VST's parameters: the info read-outs and the song code of the song in play
// (cut to the host's buffer), and the instrument's value texts (instrument/display_text.h).
// Toggles and choices decline, so the host sees "On"/"Off" and the value labels.
#include "instrument/display_text.h"
#include "plugin/dispatcher.h"
#include "plugin/veldmoor.h"

namespace mpc {

bool Veldmoor::displayText(std::int32_t index, std::string& text, float plain) {
    if (readOutText(core, index, text)) {
        // A host's display buffer takes kParamStringChars characters. A longer song code (three
        // or more words given explicitly) ends in "...", which no code contains, so a cut one is
        // never read back as another song.
        if (index == paramSongCode && text.size() > kParamStringChars)
            text = text.substr(0, kParamStringChars - 3) + "...";
        return true;
    }
    return validParameter(index) && valueText(index, params[static_cast<std::size_t>(index)], plain, text);
}

}  // namespace mpc
