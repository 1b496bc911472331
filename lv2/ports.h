// The ports of the two instruments, which the instance connects and the bundle's description
// (generated from these constants by tools/lv2-description/) lists: their indices.
#pragma once

#include <cstdint>

#include "engine/engine_constants.h"
#include "engine/parameters.h"
#include "instrument/buttons.h"

namespace mpc {

// Port indices, as the bundle's description lists them. Both instruments start with the event
// ports and the stereo mix; "Veldmoor Multi" (part outputs) then has one stereo pair per part;
// the controls follow.
constexpr uint32_t portEventsIn = 0;
constexpr uint32_t portEventsOut = 1;
constexpr uint32_t portMixLeft = 2;    // then the right channel at 3
constexpr uint32_t portFirstPart = 4;  // with part outputs: part p left at 4 + 2 p, right at 5 + 2 p
constexpr int32_t lv2ControlCount = paramInfoName;  // the automatable parameters, before the info
constexpr int32_t lv2AudioCount = 2 + 2 * trackCount;
constexpr uint32_t firstControlPort(bool partOutputs) {
    return partOutputs ? portFirstPart + 2 * static_cast<uint32_t>(trackCount) : portFirstPart;
}
constexpr uint32_t portCount(bool partOutputs) {
    return firstControlPort(partOutputs) + static_cast<uint32_t>(lv2ControlCount);
}

}  // namespace mpc
