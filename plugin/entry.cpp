// The library's one export, VSTPluginMain, and the four trampolines the host record points to.
#include <new>
#include <system_error>

#include "plugin/dispatcher.h"
#include "plugin/veldmoor.h"
#include "plugin/vst_abi.h"

namespace {

// Builds the plug-in object and the record a VST host drives it through. The host calls the
// record's function pointers, and each trampoline passes its arguments on unchanged to an mpc
// function. Object and record point at each other, and both links are set before the host receives
// the record.
extern "C" mpc::VstIntPtr dispatcherTrampoline(mpc::AEffect* effect, std::int32_t opcode, std::int32_t index,
                                               mpc::VstIntPtr value, void* ptr, float opt) {
    return mpc::dispatch(effect, opcode, index, value, ptr, opt);
}

extern "C" void setParameterTrampoline(mpc::AEffect* effect, std::int32_t index, float value) {
    mpc::setParameterEntry(effect, index, value);
}

extern "C" float getParameterTrampoline(mpc::AEffect* effect, std::int32_t index) {
    return mpc::getParameterEntry(effect, index);
}

extern "C" void processReplacingTrampoline(mpc::AEffect* effect, float** inputs, float** outputs,
                                           std::int32_t sampleFrames) {
    mpc::processReplacingEntry(effect, inputs, outputs, sampleFrames);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) mpc::AEffect* VSTPluginMain(mpc::AudioMasterCallback host) {
    using namespace mpc;
    // The effect argument is null because no record exists yet. An answer of 0 refuses the load
    // before anything is allocated; a null callback skips the question.
    if (host != nullptr && host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;

    // A failed allocation or worker start has already released the object's memory.
    Veldmoor* plugin = nullptr;
    try {
        plugin = new Veldmoor();
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::system_error&) {
        return nullptr;
    }

    AEffect* effect = new (std::nothrow) AEffect();  // zero-filled
    if (effect == nullptr) {
        // The constructor has already started the worker, so the destructor must run here to join
        // it.
        delete plugin;
        return nullptr;
    }
    effect->magic = kEffectMagic;
    effect->dispatcher = dispatcherTrampoline;
    effect->setParameter = setParameterTrampoline;
    effect->getParameter = getParameterTrampoline;
    effect->processReplacing = processReplacingTrampoline;
    // An empty list is still reported as one program, though selectProgram then ignores every
    // index.
    effect->numPrograms = plugin->programs.empty() ? 1 : static_cast<std::int32_t>(plugin->programs.size());
    effect->numParams = plugin->parameterCount();
    effect->numInputs = plugin->numInputs;
    effect->numOutputs = plugin->numOutputs;
    effect->flags = effFlagsCanReplacing | effFlagsProgramChunks | (plugin->isSynth ? effFlagsIsSynth : 0);
    effect->initialDelay = plugin->initialDelay;
    effect->ioRatio = 1.0f;
    // Stored as the base pointer, so code reading this field back must cast it to Plugin, not
    // Veldmoor.
    effect->object = static_cast<Plugin*>(plugin);
    effect->uniqueID = plugin->uniqueId;
    effect->version = plugin->version;

    // processReplacing asks for host time only once both of these are set.
    plugin->effect = effect;
    plugin->hostCallback = host;
    return effect;
}
