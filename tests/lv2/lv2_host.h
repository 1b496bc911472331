// A small LV2 test host on lilv: loads the built bundle, maps URIs, instantiates one of its two
// instruments by URI with every port connected to its own buffer, builds input sequences (MIDI, time:Position,
// patch:Get, raw atoms), runs blocks and reads the output sequence back as MIDI and read-outs.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace mpc::lv2test {

// The bundle's instruments: Veldmoor, with the stereo mix only, and Veldmoor Multi, with the mix
// and a stereo pair per part. The controls follow the audio outputs.
constexpr const char* stereoUri = "urn:veldmoor:instrument";
constexpr const char* multiUri = "urn:veldmoor:instrument-multi";
constexpr uint32_t controlCount = 71;
constexpr uint32_t audioCount = 12;   // mix left, right, then a left/right pair per part (Multi)
constexpr int workerWaitMs = 120000;  // generous: the same tests run under qemu and sanitizers

// URIDs for the host and the instrument (one table for the program).
LV2_URID_Map* uridMap();
LV2_URID_Unmap* uridUnmap();
LV2_URID urid(const char* uri);
// The host's features: urid:map and urid:unmap.
const LV2_Feature* const* features();

// A new lilv world with the LV2 vocabulary bundles from lv2-dev (by name: no other bundle of
// the system is read) and the bundle in `bundleDir`.
LilvWorld* newWorld(const char* bundleDir);

// The lilv world with the vocabularies and the built bundle, loaded once.
LilvWorld* world();
// One of the bundle's instruments (null when the bundle lacks it).
const LilvPlugin* plugin(const char* uri = stereoUri);

struct SentMidi {
    int64_t frame;  // from the first frame the host ran
    uint8_t status, data1, data2;
};

struct Position {
    double bpm = 120.0;
    double beats = 0.0;  // quarter notes
    double speed = 1.0;
    bool withBar = false;  // bar + barBeat (4/4) instead of time:beat
};

class Lv2Host {
public:
    // extra: one more feature offered at instantiation (null: the host's two); uri: the
    // instrument (multiUri for the part outputs).
    explicit Lv2Host(double rate, uint32_t maxBlock = 8192, const LV2_Feature* extra = nullptr,
                     const char* uri = stereoUri);
    ~Lv2Host();
    Lv2Host(const Lv2Host&) = delete;
    Lv2Host& operator=(const Lv2Host&) = delete;

    bool open() const { return instance != nullptr; }
    // Connects every port, or leaves the ones switched off here unconnected (null).
    void connect();
    void activate();

    // Input of the next run.
    void addMidi(int64_t frame, uint8_t status, uint8_t data1, uint8_t data2);
    void addPosition(int64_t frame, const Position& position);
    void addPatchGet(int64_t frame);
    void addAtom(int64_t frame, uint32_t type, uint32_t size, const void* body);

    // One run of `frames` frames; the output sequence is parsed into `midi` and `info`.
    void run(uint32_t frames);
    // Runs `frames` in blocks of `block`, with a position at the start of each block when
    // `transport` is set (moving at tempo), none otherwise.
    void play(int64_t frames, uint32_t block, const Position* transport);

    // The instrument's state through lilv (ports included), and restoring one.
    LilvState* save();
    void restore(const LilvState* state);
    // The state interface called directly with these properties (key URI -> type URI, bytes).
    struct Property {
        std::string key;
        std::string type;
        std::vector<uint8_t> value;
    };
    int restoreProperties(const std::vector<Property>& properties);
    std::vector<Property> saveProperties();

    double rate;
    uint32_t maxBlock;
    const LilvPlugin* instrument = nullptr;
    uint32_t audioPorts = 0;    // 2, or audioCount for Multi; audio[] beyond them is never connected
    uint32_t firstControl = 0;  // the port index of control 0
    LilvInstance* instance = nullptr;
    float controls[controlCount] = {};
    std::vector<float> audio[audioCount];
    bool connectAudio[audioCount];
    bool connectEventsIn = true;
    bool connectEventsOut = true;
    std::vector<uint64_t> inBuffer;  // aligned atom storage
    std::vector<uint64_t> outBuffer;
    uint32_t outCapacity = 1 << 16;
    int64_t framesRun = 0;
    std::vector<SentMidi> midi;               // every MIDI event the instrument sent
    std::map<std::string, std::string> info;  // latest read-out per property URI
    int infoMessages = 0;
    // Called right before (true) and after (false) the instrument's run, on the running thread.
    void (*aroundRun)(bool entering) = nullptr;

private:
    LV2_Atom_Forge forge_{};
    LV2_Atom_Forge_Frame sequence_{};
    void startInput();
};

// The song's name as the instrument last reported it ("" before any).
std::string songName(const Lv2Host& host);

// The song code as the instrument last reported it ("" before any): one per request, where
// two songs of a genre may well share a name.
std::string songCode(const Lv2Host& host);

// Runs 0 frames at a time (with patch:Get, so no audio moves on) until the reported song code
// differs from `oldCode` (or equals `wantedCode` when given); false after the wait limit.
bool waitForSong(Lv2Host& host, const std::string& oldCode, const std::string& wantedCode = "");

// Presses a trigger control for one run and waits until the read-outs show a new song in play,
// then a moment more (a dice writes the part's sends right after its song is in play).
bool pressAndWait(Lv2Host& host, uint32_t control);

// The value of one property of a state save (empty when the save has none).
std::vector<uint8_t> savedProperty(Lv2Host& host, const char* key);

}  // namespace mpc::lv2test
