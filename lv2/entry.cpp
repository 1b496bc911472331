// The library's one export, lv2_descriptor: the two instruments (Veldmoor, the stereo mix, and
// Veldmoor Multi, with the part outputs), instantiation with the host's urid:map, the port
// connections, the audio call, the state interface and the inline display.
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

// Adapts LV2's C function tables to the Lv2Instrument object. The host picks a descriptor through
// lv2_descriptor, instantiate creates the object and returns it as the handle, and the later
// callbacks cast that handle back and forward to the mpc functions. State and display functions
// are reached through extensionData. The object lives until cleanup.
Lv2Instrument* self(LV2_Handle handle) { return static_cast<Lv2Instrument*>(handle); }

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char*,
                       const LV2_Feature* const* features) {
    // Both descriptors share this function, so the URI alone decides; anything but the Multi URI
    // gives the instrument without part outputs.
    const bool partOutputs = descriptor != nullptr && descriptor->URI != nullptr &&
                             std::strcmp(descriptor->URI, mpc::lv2MultiPluginUri) == 0;
    LV2_URID_Map* map = nullptr;
    const mpc::InlineDisplayFeature* draw = nullptr;
    // The feature list ends at a null pointer, and a null list counts as empty. A feature the host
    // does not offer leaves its pointer null for makeInstrument to deal with.
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        const char* uri = features[i]->URI;
        if (uri == nullptr) continue;
        if (std::strcmp(uri, LV2_URID__map) == 0) map = static_cast<LV2_URID_Map*>(features[i]->data);
        if (std::strcmp(uri, mpc::inlineDisplayQueueDrawUri) == 0) {
            draw = static_cast<const mpc::InlineDisplayFeature*>(features[i]->data);
        }
    }
    try {
        // Ownership passes to the host here as a bare pointer and comes back in cleanup. Failed
        // allocation and system errors become null, LV2's sign that instantiation failed, because
        // an exception must not cross the C interface.
        return mpc::makeInstrument(rate, map, draw, partOutputs).release();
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

// A run of 0 frames renders nothing but takes the controls and the input events and sends the
// read-outs.
void run(LV2_Handle handle, uint32_t frames) {
    if (handle != nullptr) mpc::runInstrument(*self(handle), frames);
}

void deactivate(LV2_Handle) {}

// Deleting null does nothing, so this callback needs no check of the handle.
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

mpc::InlineDisplaySurface* render(LV2_Handle handle, uint32_t w, uint32_t h) {
    if (handle == nullptr) return nullptr;
    return mpc::renderPicture(self(handle)->display, self(handle)->pixels, w, h);
}

const mpc::InlineDisplayInterface displayInterface = {render};

const void* extensionData(const char* uri) {
    if (uri == nullptr) return nullptr;
    // The host keeps the returned pointer, so it must point at an object with static lifetime, as
    // both interface structs have.
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &stateInterface;
    if (std::strcmp(uri, mpc::inlineDisplayInterfaceUri) == 0) return &displayInterface;
    return nullptr;
}

const LV2_Descriptor descriptors[] = {
    {mpc::lv2PluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData},
    {mpc::lv2MultiPluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    // Hosts count index up from 0 until they get null: 0 and 1 give the two instruments, 2 ends
    // the listing.
    return index < sizeof descriptors / sizeof descriptors[0] ? &descriptors[index] : nullptr;
}
