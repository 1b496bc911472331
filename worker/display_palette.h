// The colours of the picture's codes (0 dark, 1 lead, 2 chords, 3 bass, 4 texture, 5 drums and
// highlight), for every place that draws it: the xterm 256-colour index a terminal shows and the
// same colour as 0xRRGGBB.
#pragma once

#include <cstdint>

namespace mpc {

constexpr int32_t pictureColourCount = 6;
constexpr int32_t pictureXtermColours[pictureColourCount] = {236, 213, 45, 33, 114, 220};
constexpr uint32_t pictureRgbColours[pictureColourCount] = {
    0x303030,  // 236: dark grey
    0xFF87FF,  // 213: pink
    0x00D7FF,  // 45: sky
    0x0087FF,  // 33: blue
    0x87D787,  // 114: green
    0xFFD700,  // 220: gold
};

}  // namespace mpc
