// The URIs the instrument speaks, mapped once per instance through the host's urid:map.
#pragma once

#include <lv2/urid/urid.h>

namespace mpc {

constexpr const char* lv2PluginUri = "urn:veldmoor:instrument";             // "Veldmoor": the mix only
constexpr const char* lv2MultiPluginUri = "urn:veldmoor:instrument-multi";  // "Veldmoor Multi": and the parts
constexpr const char* lv2SongNameUri = "urn:veldmoor:instrument#songName";
constexpr const char* lv2SongSeedUri = "urn:veldmoor:instrument#songSeed";
constexpr const char* lv2SongKeyUri = "urn:veldmoor:instrument#songKey";
constexpr const char* lv2SongChordsUri = "urn:veldmoor:instrument#songChords";
constexpr const char* lv2SongCodeUri = "urn:veldmoor:instrument#songCode";
constexpr const char* lv2RequestUri = "urn:veldmoor:instrument#request";    // state: the VDM1 record
constexpr const char* lv2ControlsUri = "urn:veldmoor:instrument#controls";  // state: control values
constexpr const char* lv2PortsUri = "urn:veldmoor:instrument#ports";        // state: the ports' values

constexpr int lv2InfoTextCount = 4;                 // name, seed, key, chords: info parameters 71..74
constexpr int lv2InfoCount = lv2InfoTextCount + 1;  // and the song code

struct Urids {
    LV2_URID atomBlank, atomObject, atomSequence, atomFloat, atomDouble, atomInt, atomLong;
    LV2_URID atomString, atomChunk, atomUrid, atomEventTransfer;
    LV2_URID midiEvent;
    LV2_URID timePosition, timeBar, timeBarBeat, timeBeat, timeBeatsPerBar, timeBeatUnit;
    LV2_URID timeBeatsPerMinute, timeSpeed;
    LV2_URID patchGet, patchSet, patchProperty, patchValue;
    LV2_URID info[lv2InfoCount];
    LV2_URID stateRequest, stateControls, statePorts;
};

void mapUrids(LV2_URID_Map& map, Urids& urids);

}  // namespace mpc
