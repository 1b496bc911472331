// time:Position into the transport the engine follows.
#include "lv2/host_clock.h"

#include <lv2/atom/util.h>

#include <cmath>

#include "engine/schedule_rules.h"
#include "engine/transport.h"

namespace mpc {

namespace {

// A number atom's value; false for anything else or a value that is not finite.
bool number(const Urids& u, const LV2_Atom* atom, double& value) {
    if (atom == nullptr) return false;
    if (atom->type == u.atomFloat && atom->size >= sizeof(float)) {
        value = reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
    } else if (atom->type == u.atomDouble && atom->size >= sizeof(double)) {
        value = reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
    } else if (atom->type == u.atomInt && atom->size >= sizeof(int32_t)) {
        value = reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
    } else if (atom->type == u.atomLong && atom->size >= sizeof(int64_t)) {
        value = static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
    } else {
        return false;
    }
    return std::isfinite(value);
}

}  // namespace

void readPosition(HostClock& clock, const Urids& u, const LV2_Atom_Object* object) {
    if (object == nullptr || object->body.otype != u.timePosition) return;
    const LV2_Atom *bar = nullptr, *barBeat = nullptr, *beat = nullptr, *beatsPerBar = nullptr;
    const LV2_Atom *beatUnit = nullptr, *bpm = nullptr, *speed = nullptr;
    // The first value of each key, from the properties that lie whole inside the object.
    const struct {
        LV2_URID key;
        const LV2_Atom** value;
    } wanted[] = {{u.timeBar, &bar},           {u.timeBarBeat, &barBeat},
                  {u.timeBeat, &beat},         {u.timeBeatsPerBar, &beatsPerBar},
                  {u.timeBeatUnit, &beatUnit}, {u.timeBeatsPerMinute, &bpm},
                  {u.timeSpeed, &speed}};
    const auto* base = reinterpret_cast<const uint8_t*>(&object->body);
    const uint64_t end = object->atom.size;
    for (uint64_t offset = sizeof(LV2_Atom_Object_Body); offset + sizeof(LV2_Atom_Property_Body) <= end;) {
        const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*>(base + offset);
        if (property->value.size > end - offset - sizeof(LV2_Atom_Property_Body)) break;
        offset += sizeof(LV2_Atom_Property_Body) + lv2_atom_pad_size(property->value.size);
        for (const auto& w : wanted) {
            if (property->key == w.key && *w.value == nullptr) *w.value = &property->value;
        }
    }
    double v = 0.0;
    if (number(u, bpm, v)) clock.tempo = hostTempo(v, clock.tempo);
    if (number(u, speed, v)) clock.rolling = v > 0.0;
    // Beats count in the time signature's unit; the engine counts quarter notes.
    double unit = 4.0;
    if (number(u, beatUnit, v) && v >= 1.0) unit = v;
    double perBar = 4.0;
    if (number(u, beatsPerBar, v) && v > 0.0) perBar = v;
    double barValue = 0.0, inBar = 0.0, position = 0.0;
    bool placed = false;
    if (number(u, bar, barValue) && number(u, barBeat, inBar)) {
        position = barValue * perBar + inBar;
        placed = true;
    } else if (number(u, beat, position)) {
        placed = true;
    }
    if (placed) {
        const double quarters = position * 4.0 / unit;
        if (std::isfinite(quarters)) clock.beats = quarters;
    }
    clock.known = true;
}

void advanceClock(HostClock& clock, int32_t frames, double rate) {
    if (!clock.rolling || frames <= 0 || !(rate > 0.0)) return;
    clock.beats += frames * clock.tempo / (60.0 * rate);
}

bool positionJumped(const HostClock& before, const HostClock& after, double rate) {
    // The engine follows a rolling transport at a plausible place only.
    const auto followed = [](const HostClock& c) { return c.known && c.rolling && plausibleBeats(c.beats); };
    if (!followed(after)) return false;
    if (!followed(before)) return true;
    // A tempo step; a ramp's small steps from one position to the next are none.
    const double spb = samplesPerBeatAt(static_cast<float>(rate), after.tempo);
    const double spbBefore = samplesPerBeatAt(static_cast<float>(rate), before.tempo);
    if (std::fabs(spb - spbBefore) > 1.0e-3 * spbBefore) return true;
    // A move of less than a tick the engine's scheduling joins on without a gap or a repeat.
    return std::fabs(after.beats - before.beats) * ticksPerBeat >= 1.0;
}

}  // namespace mpc
