// Saving and restoring the instrument's state through the host's store and retrieve calls.
// Control entries: one byte key length, the key, the plain value as a little-endian float.
#include "lv2/state.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "instrument/parameter_keys.h"
#include "instrument/store_rule.h"
#include "worker/little_endian.h"

namespace mpc {

namespace {

// Control entries: one byte key length, the key, the value as a little-endian float; the
// trigger controls are left out.
std::vector<uint8_t> entries(const std::vector<std::string>& keys, const std::atomic<float>* values) {
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < lv2ControlCount; ++i) {
        if (isButton(i)) continue;
        const std::string& key = keys[static_cast<size_t>(i)];
        bytes.push_back(static_cast<uint8_t>(key.size()));
        bytes.insert(bytes.end(), key.begin(), key.end());
        appendF32(bytes, values[i].load(std::memory_order_relaxed));
    }
    return bytes;
}

// Calls take(control, value) for each whole entry of a known control; a truncated end is ignored.
template <typename Take>
void readEntries(const std::vector<std::string>& keys, const void* data, size_t size, Take take) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t at = 0;
    while (at < size) {
        const size_t length = p[at];
        if (at + 1 + length + 4 > size) break;
        const std::string key(reinterpret_cast<const char*>(p + at + 1), length);
        const float v = readF32(p + at + 1 + length);
        at += 1 + length + 4;
        for (int32_t i = 0; i < lv2ControlCount; ++i) {
            if (keys[static_cast<size_t>(i)] != key) continue;
            if (!isButton(i)) take(i, v);
            break;
        }
    }
}

}  // namespace

LV2_State_Status saveState(Lv2Instrument& instrument, LV2_State_Store_Function store,
                           LV2_State_Handle handle) {
    if (store == nullptr || !instrument.core.composer) return LV2_STATE_ERR_UNKNOWN;
    const Urids& u = instrument.urids;
    const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    std::vector<uint8_t> record;
    appendSavedRecord(instrument.core, record);
    LV2_State_Status status = store(handle, u.stateRequest, record.data(), record.size(), u.atomChunk, flags);
    if (status != LV2_STATE_SUCCESS) return status;

    const std::vector<std::string> keys = parameterKeys(lv2ControlCount);
    const std::vector<uint8_t> controls = entries(keys, instrument.cells);
    status = store(handle, u.stateControls, controls.data(), controls.size(), u.atomChunk, flags);
    if (status != LV2_STATE_SUCCESS) return status;
    // What the ports showed: a host restores them with the state, and a port it sets to another
    // value is taken over the restored one.
    const std::vector<uint8_t> ports = entries(keys, instrument.portSeen);
    return store(handle, u.statePorts, ports.data(), ports.size(), u.atomChunk, flags);
}

LV2_State_Status restoreState(Lv2Instrument& instrument, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle handle) {
    if (retrieve == nullptr || !instrument.core.composer) return LV2_STATE_ERR_UNKNOWN;
    const Urids& u = instrument.urids;
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;

    takePortValues(instrument);
    const std::vector<std::string> keys = parameterKeys(lv2ControlCount);
    const void* controls = retrieve(handle, u.stateControls, &size, &type, &flags);
    const bool haveControls = controls != nullptr && type == u.atomChunk;
    if (haveControls) {
        readEntries(keys, controls, size, [&](int32_t i, float v) {
            if (v == v) instrument.cells[i].store(storedPlain(i, v), std::memory_order_relaxed);
        });
    }
    std::fill(std::begin(instrument.portRestored), std::end(instrument.portRestored), false);
    const void* ports = retrieve(handle, u.statePorts, &size, &type, &flags);
    if (ports != nullptr && type == u.atomChunk) {
        readEntries(keys, ports, size, [&](int32_t i, float v) {
            instrument.restoredPort[i] = v;
            instrument.portRestored[i] = v == v;
        });
    }
    // The ports the host sets with this state or right after it are judged at the next run.
    if (haveControls) instrument.adoptPorts.store(true, std::memory_order_release);

    const void* bytes = retrieve(handle, u.stateRequest, &size, &type, &flags);
    // The engine plays on: the voices sounding ring on and the restored song, once composed,
    // joins the one in play as a roll's does (its notes end as on any change of song).
    if (bytes == nullptr || type != u.atomChunk ||
        !loadSavedRecord(instrument.core, static_cast<const uint8_t*>(bytes), size)) {
        return bytes == nullptr ? LV2_STATE_ERR_NO_PROPERTY : LV2_STATE_ERR_BAD_TYPE;
    }
    return LV2_STATE_SUCCESS;
}

}  // namespace mpc
