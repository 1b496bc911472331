// LV2 state of the instrument: the song's request as the VST chunk's "VDM1" record, so a saved
// session or preset opens the identical song in either format, the control values as the
// instrument holds them (a roll's suggestions play without the host's ports showing them) and
// the values the ports showed (a host's port set to another value after a restore wins).
#pragma once

#include <lv2/state/state.h>

#include "lv2/instrument.h"

namespace mpc {

LV2_State_Status saveState(Lv2Instrument& instrument, LV2_State_Store_Function store,
                           LV2_State_Handle handle);

// A missing, foreign or truncated record leaves the song in play; unknown or malformed control
// entries are skipped.
LV2_State_Status restoreState(Lv2Instrument& instrument, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle handle);

}  // namespace mpc
