// The part channels, the drum map and the velocity rule of the MIDI the instrument plays.
#include "engine/midi_map.h"

#include <algorithm>
#include <cmath>

#include "engine/conversions.h"
#include "generator/song.h"

namespace mpc {

int32_t midiChannel(int32_t part) { return part == drumsTrack ? 9 : std::clamp(part, 0, 3); }

int32_t midiDrumNote(int32_t drumVoice, int32_t percMode) {
    switch (drumVoice) {
        case drumKick: return 36;       // Bass Drum 1
        case drumSnare: return 38;      // Acoustic Snare
        case drumClap: return 39;       // Hand Clap
        case drumClosedHat: return 42;  // Closed Hi-Hat
        case drumOpenHat: return 46;    // Open Hi-Hat
        case drumPerc:
            if (percMode == 1) return 56;  // Cowbell
            if (percMode == 2) return 45;  // Low Tom
            return 76;                     // Hi Wood Block (the blip)
        case drumRim: return 37;           // Side Stick
        default: return -1;
    }
}

int32_t midiVelocityOf(float amplitude) {
    // halves away from zero as lround, but saturating (NaN gives 0) the same on every target
    const int32_t v = truncTo<int32_t>(std::round(static_cast<double>(amplitude) * 127.0));
    return std::clamp<int32_t>(v, 1, 127);
}

}  // namespace mpc
