// The LV2 test host: lilv for discovery, instances and state; a URID table; atom sequences
// forged for input and read back from output.
#include "tests/lv2/lv2_host.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "engine/parameters.h"

namespace mpc::lv2test {

namespace {

// Ids are positions in `uris` counted from 1, and `ids` is the reverse lookup; entries are only
// ever added, so an id keeps its meaning for the whole program. Both callbacks receive `this` as
// their handle, so a copied or moved table would still point at the first one.
struct UridTable {
    std::mutex lock;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                         auto* t = static_cast<UridTable*>(h);
                         std::lock_guard<std::mutex> hold(t->lock);
                         auto it = t->ids.find(uri);
                         if (it != t->ids.end()) return it->second;
                         // The URI is stored first and the new size becomes its id: the first URI
                         // gets 1, the second 2. Id 0 is never handed out, as LV2 reserves it for
                         // "no URID".
                         t->uris.emplace_back(uri);
                         const auto id = static_cast<LV2_URID>(t->uris.size());
                         t->ids.emplace(uri, id);
                         return id;
                     }};
    LV2_URID_Unmap unmap{this, [](LV2_URID_Unmap_Handle h, LV2_URID id) -> const char* {
                             auto* t = static_cast<UridTable*>(h);
                             std::lock_guard<std::mutex> hold(t->lock);
                             // Id n reads `uris[n - 1]`; 0 and ids beyond the last one handed out
                             // give null.
                             return id >= 1 && id <= t->uris.size() ? t->uris[id - 1].c_str() : nullptr;
                         }};
};

// Created on first use and never deleted, so the map and unmap pointers given to lilv and the
// instrument stay valid even during static destruction.
UridTable& table() {
    static UridTable* t = new UridTable;
    return *t;
}

// The control a port symbol names: its place in Lv2Host::controls, or -1.
int32_t controlOf(const Lv2Host& host, const char* symbol) {
    LilvNode* sym = lilv_new_string(world(), symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(host.instrument, sym);
    lilv_node_free(sym);
    if (port == nullptr) return -1;
    const uint32_t index = lilv_port_get_index(host.instrument, port);
    // Event and audio ports fall outside this range and give -1. For the stereo instrument
    // firstControl is 4, so ports 4 to 74 become controls 0 to 70.
    if (index < host.firstControl || index >= host.firstControl + controlCount) return -1;
    return static_cast<int32_t>(index - host.firstControl);
}

// lilv calls this for each port while `save` runs. It hands out a pointer into the host's own
// `controls`, so the saved value is whatever the test last set there; null means the symbol names
// no control.
const void* getPortValue(const char* symbol, void* user, uint32_t* size, uint32_t* type) {
    auto* host = static_cast<Lv2Host*>(user);
    const int32_t control = controlOf(*host, symbol);
    if (control < 0) return nullptr;
    *size = sizeof(float);
    *type = urid(LV2_ATOM__Float);
    return &host->controls[control];
}

// The counterpart of getPortValue during `restore`. Float, double and 32-bit int are accepted and
// narrowed to float; another type, or a size that does not fit the type, leaves the control as it
// was. The ports are connected to `controls`, so the instrument sees the new value at its next
// run.
void setPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
    auto* host = static_cast<Lv2Host*>(user);
    const int32_t control = controlOf(*host, symbol);
    if (control < 0) return;
    float v = 0.0f;
    if (type == urid(LV2_ATOM__Float) && size == sizeof(float)) {
        // Copied bytewise because `value` carries no promise of alignment for its type.
        std::memcpy(&v, value, sizeof v);
    } else if (type == urid(LV2_ATOM__Double) && size == sizeof(double)) {
        double d;
        std::memcpy(&d, value, sizeof d);
        v = static_cast<float>(d);
    } else if (type == urid(LV2_ATOM__Int) && size == sizeof(int32_t)) {
        int32_t i;
        std::memcpy(&i, value, sizeof i);
        v = static_cast<float>(i);
    } else {
        return;
    }
    host->controls[control] = v;
}

}  // namespace

LV2_URID_Map* uridMap() { return &table().map; }

// The order matters: the Lv2Host constructor takes entries 0 and 1 when it builds a list with an
// extra feature. The null entry ends the list.
const LV2_Feature* const* features() {
    static LV2_Feature map{LV2_URID__map, uridMap()};
    static LV2_Feature unmap{LV2_URID__unmap, uridUnmap()};
    static const LV2_Feature* list[] = {&map, &unmap, nullptr};
    return list;
}

LV2_URID_Unmap* uridUnmap() { return &table().unmap; }
// Maps the URI on first use, so a URI unknown to the instrument still gets an id. Each call takes
// the table's lock.
LV2_URID urid(const char* uri) { return table().map.map(&table(), uri); }

// Loads in dependency order: vocabularies, then the plugin classes they define, then the
// instrument bundle. The caller owns the returned world.
LilvWorld* newWorld(const char* bundleDir) {
    // Each vocabulary: its bundle's directory name and the URI its manifest describes.
    struct Vocabulary {
        const char* dir;
        const char* uri;
    };
    static const Vocabulary vocabularies[] = {
        {"core", LV2_CORE_URI},
        {"atom", LV2_ATOM_URI},
        {"midi", LV2_MIDI_URI},
        {"time", LV2_TIME_URI},
        {"port-groups", LV2_PORT_GROUPS_URI},
        {"port-props", LV2_PORT_PROPS_URI},
        {"presets", LV2_PRESETS_URI},
        {"state", LV2_STATE_URI},
        {"urid", LV2_URID_URI},
        {"patch", LV2_PATCH_URI},
        {"units", LV2_UNITS_URI},
        {"resize-port", LV2_RESIZE_PORT_URI},
        {"parameters", LV2_PARAMETERS_URI},
        {"options", LV2_OPTIONS_URI},
        {"buf-size", LV2_BUF_SIZE_URI},
    };
    LilvWorld* created = lilv_world_new();
    for (const Vocabulary& v : vocabularies) {
        // The closing slash is required: lilv takes a bundle URI as a directory only when it ends
        // in one.
        const std::string dir = std::string("/usr/lib/lv2/") + v.dir + ".lv2/";
        LilvNode* bundle = lilv_new_file_uri(created, nullptr, dir.c_str());
        lilv_world_load_bundle(created, bundle);
        lilv_node_free(bundle);
        // the vocabulary's own data (classes, properties): the files its manifest names
        LilvNode* uri = lilv_new_uri(created, v.uri);
        lilv_world_load_resource(created, uri);
        lilv_node_free(uri);
    }
    // Reads the class tree from data already in the world, so it has to follow the vocabulary
    // loop.
    lilv_world_load_plugin_classes(created);
    LilvNode* bundle = lilv_new_file_uri(created, nullptr, (std::string(bundleDir) + "/").c_str());
    lilv_world_load_bundle(created, bundle);
    lilv_node_free(bundle);
    return created;
}

LilvWorld* world() {
    static LilvWorld* w = newWorld(VELDMOOR_LV2_BUNDLE);
    return w;
}

// The node is only the search key and is freed here; the plugin found belongs to the shared world
// and must not be freed.
const LilvPlugin* plugin(const char* uri) {
    LilvNode* node = lilv_new_uri(world(), uri);
    const LilvPlugin* found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world()), node);
    lilv_node_free(node);
    return found;
}

// A missing plugin or a failed instantiation leaves `instance` null, which `open` reports; check
// it before activating or running.
Lv2Host::Lv2Host(double sampleRate, uint32_t block, const LV2_Feature* extra, const char* uri)
    : rate(sampleRate), maxBlock(block), instrument(plugin(uri)) {
    audioPorts = std::strcmp(uri, multiUri) == 0 ? audioCount : 2;
    // Two event ports come first, then the audio outputs: 2 + 2 = 4 for stereo, 2 + 12 = 14 for
    // Multi.
    firstControl = 2 + audioPorts;
    for (bool& c : connectAudio) c = true;
    for (uint32_t i = 0; i < controlCount; ++i) controls[i] = paramDefault(static_cast<int32_t>(i));
    // All twelve buffers get maxBlock frames, which makes maxBlock the upper limit for `run`.
    for (auto& buffer : audio) buffer.assign(maxBlock, 0.0f);
    inBuffer.assign(8192, 0);
    outBuffer.assign(outCapacity / sizeof(uint64_t), 0);
    const LV2_Feature* withExtra[] = {features()[0], features()[1], extra, nullptr};
    if (instrument != nullptr)
        instance = lilv_plugin_instantiate(instrument, rate, extra != nullptr ? withExtra : features());
    // The forge takes its atom type ids from the map, so it must be initialised before startInput
    // writes the sequence head.
    lv2_atom_forge_init(&forge_, uridMap());
    startInput();
    if (instance != nullptr) connect();
}

Lv2Host::~Lv2Host() {
    if (instance != nullptr) lilv_instance_free(instance);
}

// Changing a connect switch, or resizing one of the buffers, takes effect only when this is called
// again, since the instrument keeps the addresses passed here.
void Lv2Host::connect() {
    lilv_instance_connect_port(instance, 0, connectEventsIn ? inBuffer.data() : nullptr);
    lilv_instance_connect_port(instance, 1, connectEventsOut ? outBuffer.data() : nullptr);
    for (uint32_t i = 0; i < audioPorts; ++i) {
        lilv_instance_connect_port(instance, 2 + i, connectAudio[i] ? audio[i].data() : nullptr);
    }
    for (uint32_t i = 0; i < controlCount; ++i)
        lilv_instance_connect_port(instance, firstControl + i, &controls[i]);
}

void Lv2Host::activate() { lilv_instance_activate(instance); }

// Rewinds the forge to the start of inBuffer and opens an empty sequence stamped in frames (unit
// 0). The sequence stays open so that the add methods can append, until `run` closes it. Head and
// events together have 8192 * 8 = 65536 bytes.
void Lv2Host::startInput() {
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<uint8_t*>(inBuffer.data()),
                              inBuffer.size() * sizeof(uint64_t));
    lv2_atom_forge_sequence_head(&forge_, &sequence_, 0);
}

void Lv2Host::addMidi(int64_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    const uint8_t bytes[3] = {status, data1, data2};
    addAtom(frame, urid(LV2_MIDI__MidiEvent), 3, bytes);
}

// Events are appended in call order, so calls for one run must come with rising or equal frames,
// as an LV2 sequence requires. This holds for all the add methods.
void Lv2Host::addPosition(int64_t frame, const Position& p) {
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&forge_, frame);
    lv2_atom_forge_object(&forge_, &object, 0, urid(LV2_TIME__Position));
    lv2_atom_forge_key(&forge_, urid(LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float(&forge_, static_cast<float>(p.bpm));
    lv2_atom_forge_key(&forge_, urid(LV2_TIME__speed));
    lv2_atom_forge_float(&forge_, static_cast<float>(p.speed));
    lv2_atom_forge_key(&forge_, urid(LV2_TIME__beatUnit));
    lv2_atom_forge_int(&forge_, 4);
    lv2_atom_forge_key(&forge_, urid(LV2_TIME__beatsPerBar));
    lv2_atom_forge_float(&forge_, 4.0f);
    if (p.withBar) {
        // Bars and beats count from 0: beats 9.5 gives bar floor(2.375) = 2 and barBeat 9.5 - 8 =
        // 1.5.
        const double bar = std::floor(p.beats / 4.0);
        lv2_atom_forge_key(&forge_, urid(LV2_TIME__bar));
        lv2_atom_forge_long(&forge_, static_cast<int64_t>(bar));
        lv2_atom_forge_key(&forge_, urid(LV2_TIME__barBeat));
        lv2_atom_forge_float(&forge_, static_cast<float>(p.beats - 4.0 * bar));
    } else {
        lv2_atom_forge_key(&forge_, urid(LV2_TIME__beat));
        lv2_atom_forge_double(&forge_, p.beats);
    }
    // Closes the object; left open, later events would be counted into its size.
    lv2_atom_forge_pop(&forge_, &object);
}

// The object has no properties at all, so the request names no particular read-out.
void Lv2Host::addPatchGet(int64_t frame) {
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&forge_, frame);
    lv2_atom_forge_object(&forge_, &object, 0, urid(LV2_PATCH__Get));
    lv2_atom_forge_pop(&forge_, &object);
}

// Type and size go into the header unchecked, so a test can send atoms of any kind; `body` must
// hold at least `size` bytes. The write pads to 8 bytes, which keeps the next event aligned.
void Lv2Host::addAtom(int64_t frame, uint32_t type, uint32_t size, const void* body) {
    lv2_atom_forge_frame_time(&forge_, frame);
    lv2_atom_forge_atom(&forge_, size, type);
    lv2_atom_forge_write(&forge_, body, size);
}

// Closes the input, runs the instrument once, reads its output and opens a fresh input sequence,
// so events added beforehand are delivered exactly once.
void Lv2Host::run(uint32_t frames) {
    lv2_atom_forge_pop(&forge_, &sequence_);
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(outBuffer.data());
    // The size tells the instrument how much room it has. Type 0 is no valid sequence, so an
    // instrument that writes nothing is recognised below and the buffer is not parsed.
    out->atom.type = 0;
    out->atom.size = outCapacity;
    // Looked up before the hook, so that the table's lock is not taken by the host between the two
    // aroundRun calls.
    const LV2_URID sequence = urid(LV2_ATOM__Sequence);
    if (aroundRun != nullptr) aroundRun(true);
    lilv_instance_run(instance, frames);
    if (aroundRun != nullptr) aroundRun(false);
    if (connectEventsOut && out->atom.type == sequence) {
        LV2_ATOM_SEQUENCE_FOREACH(out, event) {
            const LV2_Atom& body = event->body;
            if (body.type == urid(LV2_MIDI__MidiEvent) && body.size == 3) {
                const auto* b = static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&body));
                // Event times are relative to the block; with 1024 frames already run, an event at
                // frame 16 is stored as 1040. framesRun therefore moves on only after the loop.
                midi.push_back({framesRun + event->time.frames, b[0], b[1], b[2]});
            } else if (body.type == urid(LV2_ATOM__Object)) {
                const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&body);
                if (object->body.otype != urid(LV2_PATCH__Set)) continue;
                const LV2_Atom *property = nullptr, *value = nullptr;
                lv2_atom_object_get(object, urid(LV2_PATCH__property), &property, urid(LV2_PATCH__value),
                                    &value, 0);
                // Either pointer stays null when the object lacks that key, and the types are
                // checked before the bodies are read as an id and a string.
                if (property == nullptr || value == nullptr || property->type != urid(LV2_ATOM__URID) ||
                    value->type != urid(LV2_ATOM__String)) {
                    continue;
                }
                const char* key = uridUnmap()->unmap(uridUnmap()->handle,
                                                     reinterpret_cast<const LV2_Atom_URID*>(property)->body);
                // A later message for the same property replaces the earlier one, while
                // infoMessages counts repeats too.
                info[key] = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
                ++infoMessages;
            }
        }
    }
    framesRun += frames;
    startInput();
}

// `block` must be between 1 and maxBlock: 0 would never advance the loop. The last block is cut to
// fit, so 1000 frames in blocks of 512 run as 512 and 488. The position is a copy, so each call
// starts again from the caller's `beats`.
void Lv2Host::play(int64_t frames, uint32_t block, const Position* transport) {
    Position p = transport != nullptr ? *transport : Position();
    for (int64_t done = 0; done < frames;) {
        const auto n = static_cast<uint32_t>(std::min<int64_t>(block, frames - done));
        if (transport != nullptr) {
            addPosition(0, p);
            // Frames to quarter notes: 4800 frames at 120 bpm, speed 1 and 48000 Hz move on by
            // 4800 * 120 / (60 * 48000) = 0.2 beats.
            p.beats += n * p.bpm * p.speed / (60.0 * rate);
        }
        run(n);
        done += n;
    }
}

// The caller owns the returned state and frees it with lilv_state_free.
LilvState* Lv2Host::save() {
    return lilv_state_new_from_instance(instrument, instance, uridMap(), nullptr, nullptr, nullptr, nullptr,
                                        getPortValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                        features());
}

void Lv2Host::restore(const LilvState* state) {
    lilv_state_restore(state, instance, setPortValue, this, 0, features());
}

namespace {

struct PropertyStore {
    std::vector<Lv2Host::Property> saved;
};

// Keeps key and type as URIs instead of ids, and copies the bytes, because `value` need not
// outlive this call.
LV2_State_Status storeProperty(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                               uint32_t type, uint32_t) {
    auto* store = static_cast<PropertyStore*>(handle);
    const auto* bytes = static_cast<const uint8_t*>(value);
    store->saved.push_back({uridUnmap()->unmap(uridUnmap()->handle, key),
                            uridUnmap()->unmap(uridUnmap()->handle, type),
                            std::vector<uint8_t>(bytes, bytes + size)});
    return LV2_STATE_SUCCESS;
}

// Gives the first entry with the wanted key, or null when there is none. The pointer leads into
// the caller's list, which outlives the whole restore call.
const void* retrieveProperty(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                             uint32_t* flags) {
    const auto* list = static_cast<const std::vector<Lv2Host::Property>*>(handle);
    const char* wanted = uridUnmap()->unmap(uridUnmap()->handle, key);
    for (const Lv2Host::Property& p : *list) {
        if (wanted == nullptr || p.key != wanted) continue;
        *size = p.value.size();
        *type = urid(p.type.c_str());
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return p.value.data();
    }
    return nullptr;
}

const LV2_State_Interface* stateInterface(LilvInstance* instance) {
    return static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance, LV2_STATE__interface));
}

}  // namespace

// Returns -1 without a state interface, otherwise the instrument's own status, where 0 is success.
// The const_cast only fits the list through the untyped handle; retrieveProperty reads it as
// const.
int Lv2Host::restoreProperties(const std::vector<Property>& properties) {
    const LV2_State_Interface* state = stateInterface(instance);
    if (state == nullptr) return -1;
    return state->restore(lilv_instance_get_handle(instance), retrieveProperty,
                          const_cast<std::vector<Property>*>(&properties), 0, features());
}

std::vector<Lv2Host::Property> Lv2Host::saveProperties() {
    PropertyStore store;
    const LV2_State_Interface* state = stateInterface(instance);
    if (state != nullptr)
        state->save(lilv_instance_get_handle(instance), storeProperty, &store, 0, features());
    return store.saved;
}

std::string songName(const Lv2Host& host) {
    const auto it = host.info.find("urn:veldmoor:instrument#songName");
    return it == host.info.end() ? std::string() : it->second;
}

std::string songCode(const Lv2Host& host) {
    const auto it = host.info.find("urn:veldmoor:instrument#songCode");
    return it == host.info.end() ? std::string() : it->second;
}

// Each round asks for the read-outs, runs 0 frames and compares. The code must differ from
// `oldCode` in every case, and also equal `wantedCode` when one is given, so passing the same code
// for both waits out the limit.
bool waitForSong(Lv2Host& host, const std::string& oldCode, const std::string& wantedCode) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(workerWaitMs)) {
        host.addPatchGet(0);
        host.run(0);
        const std::string code = songCode(host);
        if (!code.empty() && code != oldCode && (wantedCode.empty() || code == wantedCode)) return true;
        // Real time has to pass for a song composed on another thread, since runs of 0 frames do
        // not advance the audio.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool pressAndWait(Lv2Host& host, uint32_t control) {
    // Refreshes the read-outs first; a stale code in `info` would make the song already in play
    // look like the new one.
    host.addPatchGet(0);
    host.run(0);
    const std::string before = songCode(host);
    // High for a single 16-frame run, then low again, so the runs inside waitForSong see the
    // trigger released.
    host.controls[control] = 1.0f;
    host.run(16);
    host.controls[control] = 0.0f;
    const bool changed = waitForSong(host, before);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    return changed;
}

// Makes a full save on each call. A property saved with no bytes looks the same as a missing one.
std::vector<uint8_t> savedProperty(Lv2Host& host, const char* key) {
    for (const Lv2Host::Property& p : host.saveProperties()) {
        if (p.key == key) return p.value;
    }
    return {};
}

}  // namespace mpc::lv2test
