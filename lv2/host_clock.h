// The host's transport as the LV2 shell follows it: time:Position objects set it (tempo, bar
// and beat, speed), and between them it runs on at the tempo while the transport rolls.
// Without any position the instrument runs free at 120 BPM, as a VST host without time info.
#pragma once

#include <lv2/atom/atom.h>

#include <cstdint>

#include "instrument/host_input.h"
#include "lv2/urids.h"

namespace mpc {

struct HostClock {
    bool known = false;           // a position has arrived
    bool rolling = false;         // speed > 0
    double beats = 0.0;           // quarter notes at the current frame
    double tempo = defaultTempo;  // beats per minute, as instrument/host_input.h takes a host's
};

// Takes a time:Position object whose atom.size bytes of body are readable (other objects,
// malformed fields and properties running past the object's end are ignored).
void readPosition(HostClock& clock, const Urids& urids, const LV2_Atom_Object* object);

// Moves the clock on by frames at rate.
void advanceClock(HostClock& clock, int32_t frames, double rate);

// Whether a position moves the song the engine follows out of its course: the transport starts,
// or it rolls on from another place than the clock ran to (a tick or more away: a locate, a loop
// back) or at a tempo more than a thousandth away (a tempo step, not a ramp). A stop is none
// (playback ends its notes), nor a place or tempo given while stopped. `before` is the clock run
// on to the position's frame.
bool positionJumped(const HostClock& before, const HostClock& after, double rate);

}  // namespace mpc
