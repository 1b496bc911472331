// The library's one export, lv2_descriptor: instantiation with the host's urid:map, the port
// connections, the audio call and the state interface.
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <new>
#include <system_error>

#include "lv2/instrument.h"
#include "lv2/state.h"

namespace {

using mpc::Lv2Instrument;

Lv2Instrument* self(LV2_Handle handle) { return static_cast<Lv2Instrument*>(handle); }

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    LV2_URID_Map* map = nullptr;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        if (features[i]->URI != nullptr && std::strcmp(features[i]->URI, LV2_URID__map) == 0) {
            map = static_cast<LV2_URID_Map*>(features[i]->data);
        }
    }
    try {
        return mpc::makeInstrument(rate, map).release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::system_error&) {
        return nullptr;
    }
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    if (handle != nullptr) mpc::connectPort(*self(handle), port, data);
}

void activate(LV2_Handle handle) {
    if (handle != nullptr) mpc::activateInstrument(*self(handle));
}

void run(LV2_Handle handle, uint32_t frames) {
    if (handle != nullptr && frames > 0) mpc::runInstrument(*self(handle), frames);
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) { delete self(handle); }

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                      const LV2_Feature* const*) {
    return handle == nullptr ? LV2_STATE_ERR_UNKNOWN : mpc::saveState(*self(handle), store, state);
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                         uint32_t, const LV2_Feature* const*) {
    return handle == nullptr ? LV2_STATE_ERR_UNKNOWN : mpc::restoreState(*self(handle), retrieve, state);
}

const LV2_State_Interface stateInterface = {save, restore};

const void* extensionData(const char* uri) {
    if (uri != nullptr && std::strcmp(uri, LV2_STATE__interface) == 0) return &stateInterface;
    return nullptr;
}

const LV2_Descriptor descriptor = {mpc::lv2PluginUri, instantiate, connectPort, activate, run,
                                   deactivate, cleanup, extensionData};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}
