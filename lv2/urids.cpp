// Mapping of the instrument's URIs.
#include "lv2/urids.h"

#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

namespace mpc {

// Fills every field of the caller's Urids by asking the host for the number of each URI, the
// standard ones first, then the instrument's own. A field added to the struct needs its line here,
// since the struct gives its members no default values.
void mapUrids(LV2_URID_Map& map, Urids& u) {
    const auto m = [&map](const char* uri) { return map.map(map.handle, uri); };
    u.atomBlank = m(LV2_ATOM__Blank);
    u.atomObject = m(LV2_ATOM__Object);
    u.atomSequence = m(LV2_ATOM__Sequence);
    u.atomFloat = m(LV2_ATOM__Float);
    u.atomDouble = m(LV2_ATOM__Double);
    u.atomInt = m(LV2_ATOM__Int);
    u.atomLong = m(LV2_ATOM__Long);
    u.atomString = m(LV2_ATOM__String);
    u.atomChunk = m(LV2_ATOM__Chunk);
    u.atomUrid = m(LV2_ATOM__URID);
    u.atomEventTransfer = m(LV2_ATOM__eventTransfer);
    u.midiEvent = m(LV2_MIDI__MidiEvent);
    u.timePosition = m(LV2_TIME__Position);
    u.timeBar = m(LV2_TIME__bar);
    u.timeBarBeat = m(LV2_TIME__barBeat);
    u.timeBeat = m(LV2_TIME__beat);
    u.timeBeatsPerBar = m(LV2_TIME__beatsPerBar);
    u.timeBeatUnit = m(LV2_TIME__beatUnit);
    u.timeBeatsPerMinute = m(LV2_TIME__beatsPerMinute);
    u.timeSpeed = m(LV2_TIME__speed);
    u.patchGet = m(LV2_PATCH__Get);
    u.patchSet = m(LV2_PATCH__Set);
    u.patchProperty = m(LV2_PATCH__property);
    u.patchValue = m(LV2_PATCH__value);
    // The order follows the info parameters: the four texts at 0 to 3, then the song code at 4,
    // the last index lv2InfoCount allows.
    u.info[0] = m(lv2SongNameUri);
    u.info[1] = m(lv2SongSeedUri);
    u.info[2] = m(lv2SongKeyUri);
    u.info[3] = m(lv2SongChordsUri);
    u.info[4] = m(lv2SongCodeUri);
    // saveState stores under these three keys and restoreState looks them up again.
    u.stateRequest = m(lv2RequestUri);
    u.stateControls = m(lv2ControlsUri);
    u.statePorts = m(lv2PortsUri);
}

}  // namespace mpc
