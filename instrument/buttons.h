// The trigger buttons: Roll, Mutate, Prev, Next and the five dice. A press is the value going on;
// the composer sets it back off. A saved or restored value of theirs presses nothing.
#pragma once

#include <cstdint>

#include "engine/parameters.h"

namespace mpc {

constexpr bool isButton(std::int32_t index) {
    return index == paramRoll || index == paramMutate || index == paramPrev || index == paramNext ||
           (index >= paramDice && index < paramDice + trackCount);
}

}  // namespace mpc
