// libFuzzer target: the properties of an LV2 state as a host's retrieve function hands them to
// the instrument's state restore, through the library's own descriptor (urn:veldmoor:instrument)
// as a host reaches it. The input is a list of properties, each a key, a type and a size with its
// bytes (any of them malformed), so the request record and the control values arrive with
// foreign types, short or long sizes and hostile contents. After each restore one block is run
// (it takes the restored controls), the state is saved, and restoring that save saves the same
// properties again. For about one input in 256 the worker's own pass composes what was loaded.
// Any crash, any sanitizer report, a non-finite sample or control value, or a save that does not
// restore to itself ends the run.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lv2/instrument.h"
#include "lv2/urids.h"
#include "worker/composer.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

using namespace mpc;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_lv2_state_restore: %s\n", what);
    std::abort();
}

// The host's URID table (single-threaded here: the stopped worker maps nothing).
struct UridTable {
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID id(const char* uri) {
        const auto it = ids.find(uri);
        if (it != ids.end()) return it->second;
        uris.emplace_back(uri);
        const auto made = static_cast<LV2_URID>(uris.size());
        ids.emplace(uri, made);
        return made;
    }
};

UridTable& uridTable() {
    static UridTable* table = new UridTable;
    return *table;
}

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) { return uridTable().id(uri); }

struct Property {
    LV2_URID key = 0;
    LV2_URID type = 0;
    std::vector<std::uint8_t> value;
};

using Properties = std::vector<Property>;

// The keys and types an input chooses from, by a byte modulo the count.
struct Vocabulary {
    LV2_URID keys[4];
    LV2_URID types[5];
};

const void* retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
    const auto* properties = static_cast<const Properties*>(handle);
    for (const Property& p : *properties) {
        if (p.key != key) continue;
        *size = p.value.size();
        *type = p.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // An empty property still has an address, as a host's store gives one.
        static const std::uint8_t nothing = 0;
        return p.value.empty() ? &nothing : p.value.data();
    }
    return nullptr;
}

LV2_State_Status store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                       uint32_t) {
    auto* properties = static_cast<Properties*>(handle);
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    properties->push_back({key, type, std::vector<std::uint8_t>(bytes, bytes + size)});
    return LV2_STATE_SUCCESS;
}

bool sameProperties(const Properties& a, const Properties& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].type != b[i].type || a[i].value != b[i].value) return false;
    }
    return true;
}

constexpr std::uint32_t blockFrames = 64;

// One instrument for the whole run, made through the descriptor, its ports connected and its
// worker stopped so that composing happens on the fuzzer's thread.
struct FuzzedInstrument {
    LV2_URID_Map map{nullptr, mapUri};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[2] = {&mapFeature, nullptr};
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;
    Lv2Instrument* self = nullptr;
    Vocabulary vocabulary{};
    std::vector<std::uint64_t> eventsIn = std::vector<std::uint64_t>(64, 0);
    std::vector<std::uint64_t> eventsOut = std::vector<std::uint64_t>(4096, 0);
    std::vector<float> audio[2];  // the stereo instrument's mix
    float controls[lv2ControlCount] = {};

    FuzzedInstrument() {
        for (uint32_t i = 0; (descriptor = lv2_descriptor(i)) != nullptr; ++i) {
            if (std::strcmp(descriptor->URI, lv2PluginUri) == 0) break;
        }
        if (descriptor == nullptr) fail("no descriptor for the instrument");
        handle = descriptor->instantiate(descriptor, 48000.0, "", features);
        if (handle == nullptr) fail("the instrument was not made");
        state = static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
        if (state == nullptr) fail("no state interface");
        self = static_cast<Lv2Instrument*>(handle);
        stopComposer(*self->core.composer);

        for (int32_t i = 0; i < lv2ControlCount; ++i) controls[i] = paramDefault(i);
        for (auto& channel : audio) channel.assign(blockFrames, 0.0f);
        descriptor->connect_port(handle, portEventsIn, eventsIn.data());
        descriptor->connect_port(handle, portEventsOut, eventsOut.data());
        for (uint32_t i = 0; i < 2; ++i) descriptor->connect_port(handle, portMixLeft + i, audio[i].data());
        for (int32_t i = 0; i < lv2ControlCount; ++i) {
            descriptor->connect_port(handle, firstControlPort(false) + static_cast<uint32_t>(i),
                                     &controls[i]);
        }
        descriptor->activate(handle);

        vocabulary.keys[0] = mapUri(nullptr, lv2RequestUri);
        vocabulary.keys[1] = mapUri(nullptr, lv2ControlsUri);
        vocabulary.keys[2] = mapUri(nullptr, "urn:veldmoor:instrument#unknown");
        vocabulary.keys[3] = mapUri(nullptr, lv2ControlsUri);  // controls twice as likely
        vocabulary.types[0] = mapUri(nullptr, LV2_ATOM__Chunk);
        vocabulary.types[1] = mapUri(nullptr, LV2_ATOM__Chunk);
        vocabulary.types[2] = mapUri(nullptr, LV2_ATOM__String);
        vocabulary.types[3] = mapUri(nullptr, LV2_ATOM__Float);
        vocabulary.types[4] = 0;
    }

    Properties save() {
        Properties saved;
        if (state->save(handle, store, &saved, 0, features) != LV2_STATE_SUCCESS) fail("the save failed");
        return saved;
    }

    void runBlock() {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*>(eventsIn.data());
        in->atom.type = mapUri(nullptr, LV2_ATOM__Sequence);
        in->atom.size = sizeof(LV2_Atom_Sequence_Body);
        in->body.unit = 0;
        in->body.pad = 0;
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(eventsOut.data());
        out->atom.type = 0;
        out->atom.size = static_cast<uint32_t>(eventsOut.size() * sizeof(std::uint64_t) - sizeof(LV2_Atom));
        descriptor->run(handle, blockFrames);
        for (int32_t i = 0; i < 2; ++i) {
            for (float s : audio[i]) {
                if (!std::isfinite(s)) fail("a sample is not finite");
            }
        }
    }
};

FuzzedInstrument& instrument() {
    static FuzzedInstrument* made = new FuzzedInstrument();  // never destroyed: the run ends in exit
    return *made;
}

// An input as properties: per property a key byte, a type byte and a two-byte little-endian
// size, then that many bytes (fewer when the input ends first).
Properties decode(const std::uint8_t* data, std::size_t size, const Vocabulary& vocabulary) {
    Properties properties;
    std::size_t p = 0;
    while (size - p >= 4) {
        Property property;
        property.key = vocabulary.keys[data[p] % 4];
        property.type = vocabulary.types[data[p + 1] % 5];
        std::size_t length = static_cast<std::size_t>(data[p + 2]) | static_cast<std::size_t>(data[p + 3])
                                                                         << 8;
        p += 4;
        if (length > size - p) length = size - p;
        property.value.assign(data + p, data + p + length);
        p += length;
        properties.push_back(std::move(property));
    }
    return properties;
}

std::vector<std::uint8_t> encode(const Properties& properties, const Vocabulary& vocabulary) {
    std::vector<std::uint8_t> bytes;
    for (const Property& property : properties) {
        std::uint8_t key = 2;
        for (std::uint8_t k = 0; k < 3; ++k) {
            if (vocabulary.keys[k] == property.key) key = k;
        }
        std::uint8_t type = 4;
        for (std::uint8_t t = 0; t < 5; ++t) {
            if (vocabulary.types[t] == property.type) {
                type = t;
                break;
            }
        }
        const std::size_t length = property.value.size() < 65535 ? property.value.size() : 65535;
        bytes.push_back(key);
        bytes.push_back(type);
        bytes.push_back(static_cast<std::uint8_t>(length));
        bytes.push_back(static_cast<std::uint8_t>(length >> 8));
        bytes.insert(bytes.end(), property.value.begin(),
                     property.value.begin() + static_cast<std::ptrdiff_t>(length));
    }
    return bytes;
}

void writeSeed(const char* directory, const char* name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = std::string(directory) + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) fail("cannot write a seed");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Seeds: the instrument's own save, its request record alone and its controls alone.
void writeSeeds(const char* directory) {
    FuzzedInstrument& it = instrument();
    const Properties saved = it.save();
    writeSeed(directory, "lv2-saved", encode(saved, it.vocabulary));
    for (const Property& property : saved) {
        const bool request = property.key == it.vocabulary.keys[0];
        writeSeed(directory, request ? "lv2-request" : "lv2-controls",
                  encode(Properties{property}, it.vocabulary));
    }
}

std::uint32_t fnv1a(const std::uint8_t* data, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

void checkSavedControls(const Properties& saved, LV2_URID controlsKey) {
    for (const Property& property : saved) {
        if (property.key != controlsKey) continue;
        const std::vector<std::uint8_t>& v = property.value;
        for (std::size_t at = 0; at < v.size();) {
            const std::size_t length = v[at];
            if (at + 1 + length + 4 > v.size()) fail("a saved control entry is truncated");
            float value;
            std::memcpy(&value, v.data() + at + 1 + length, sizeof value);  // little-endian targets
            if (!std::isfinite(value)) fail("a saved control value is not finite");
            at += 1 + length + 4;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    instrument();
    if (const char* seeds = std::getenv("VELDMOOR_FUZZ_SEEDS")) writeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedInstrument& it = instrument();
    Composer& composer = *it.self->core.composer;
    const Properties properties = decode(data, size, it.vocabulary);
    composer.chunkPending.store(false);
    it.state->restore(it.handle, retrieve, const_cast<Properties*>(&properties), 0, it.features);
    it.runBlock();

    // Now and then the worker's pass composes what was loaded (it costs a levelling render).
    const bool pending = composer.chunkPending.load();
    if (pending && fnv1a(data, size) % 256 == 0) {
        for (std::int32_t button : {paramRoll, paramMutate, paramPrev, paramNext})
            it.self->cells[button].store(0.0f);
        for (std::int32_t part = 0; part < trackCount; ++part) it.self->cells[paramDice + part].store(0.0f);
        workerPass(composer);
        if (composer.chunkPending.load()) fail("the worker left the loaded request");
        if (composer.currentSong == nullptr || composer.engine.song.load() != composer.currentSong) {
            fail("the loaded song is not in play");
        }
        it.runBlock();
    }

    const Properties saved = it.save();
    checkSavedControls(saved, it.vocabulary.keys[1]);
    if (it.state->restore(it.handle, retrieve, const_cast<Properties*>(&saved), 0, it.features) !=
        LV2_STATE_SUCCESS) {
        fail("a saved state was not restored");
    }
    composer.chunkPending.store(false);
    if (!sameProperties(it.save(), saved)) fail("a saved state did not restore to the same properties");
    return 0;
}
