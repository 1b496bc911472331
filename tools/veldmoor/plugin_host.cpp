// The veldmoor tool's VST 2.4 host side: library loading, identity checks, the host callback
// with its transport answer, chunks, parameters and audio blocks.
#include "tools/veldmoor/plugin_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/parameters.h"
#include "engine/song_notes.h"
#include "tools/veldmoor/plugin_search.h"

namespace mpc {

namespace {

using EntryProc = AEffect* (*)(AudioMasterCallback);

// The answer to audioMasterVersion; 2400 stands for VST 2.4.
constexpr VstIntPtr hostVstVersion = 2400;
// Tells the plug-in which VstTimeInfo fields hold real values, so it must stay in step with the
// fields processBlock fills.
constexpr std::int32_t transportFlags =
    kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;

// Which host owns which record, for the callback (it gets only the record).
std::mutex registryLock;
// Holds plain addresses and owns nothing: a PluginHost must stay at the same address from
// openPlugin until closePlugin removes it.
std::vector<PluginHost*> registry;

// Finds nothing while VSTPluginMain is still running, because openPlugin registers the host only
// after the entry point has returned and the checks have passed.
PluginHost* hostOf(AEffect* effect) {
    std::lock_guard<std::mutex> hold(registryLock);
    for (PluginHost* host : registry) {
        if (host->effect == effect && effect != nullptr) return host;
    }
    return nullptr;
}

// The version is answered without looking at effect, since a plug-in may ask for it while it is
// being created, before it has a record. A time query gets the address of the host's own time
// member, so the answer outlives this call and shows what processBlock last stored there. Other
// opcodes get 0.
VstIntPtr hostCallback(AEffect* effect, std::int32_t opcode, std::int32_t, VstIntPtr, void*, float) {
    if (opcode == audioMasterVersion) return hostVstVersion;
    if (opcode == audioMasterGetTime) {
        PluginHost* host = hostOf(effect);
        return host != nullptr ? reinterpret_cast<VstIntPtr>(&host->time) : 0;
    }
    return 0;
}

// Takes the highest byte first: 0x566D6472 gives 0x56, 0x6D, 0x64, 0x72, which reads "Vmdr". Bytes
// outside printable ASCII become '?', so a strange id cannot garble the error line.
std::string fourChars(std::int32_t id) {
    std::string text;
    const auto u = static_cast<std::uint32_t>(id);
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((u >> shift) & 0xFFu);
        text.push_back(c >= 32 && c < 127 ? c : '?');
    }
    return text;
}

// Needs an open host: effect is dereferenced without a check.
VstIntPtr dispatch(PluginHost& host, std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0,
                   void* ptr = nullptr, float opt = 0.0f) {
    return host.effect->dispatcher(host.effect, opcode, index, value, ptr, opt);
}

}  // namespace

// An override is passed on without looking at the file; a wrong path is reported by openPlugin.
bool locatePluginLibrary(const std::string& override, std::string& path, std::string& error) {
    if (!override.empty()) {
        path = override;
        return true;
    }
    return findPlugin(currentSearchPlaces(), path, error);
}

// The magic is tested first because the other fields mean something only in a genuine record. The
// error is a clause beginning with "it" or "its", which openPlugin puts after the plug-in's path.
bool checkVeldmoor(const AEffect* effect, std::string& error) {
    if (effect == nullptr || effect->magic != kEffectMagic) {
        error = "it created no VST 2.4 plug-in record";
        return false;
    }
    if (effect->dispatcher == nullptr || effect->processReplacing == nullptr ||
        effect->setParameter == nullptr || effect->getParameter == nullptr) {
        error = "its plug-in record lacks entry points";
        return false;
    }
    if (effect->uniqueID != veldmoorUniqueId) {
        error = "it is not Veldmoor (unique id '" + fourChars(effect->uniqueID) + "', expected 'Vmdr')";
        return false;
    }
    // paramPixel is used as an index, so numParams must be greater than it. loadChunk and
    // saveChunk depend on the chunk flag, and processBlock passes two output buffers.
    if (effect->numOutputs < 2 || effect->numParams <= paramPixel ||
        (effect->flags & effFlagsProgramChunks) == 0) {
        error = "it is not the Veldmoor this tool knows (outputs, parameters or chunk support differ)";
        return false;
    }
    return true;
}

bool openPlugin(PluginHost& host, const std::string& path, std::string& error) {
    // Lets an open host be reused. As library and effect are stored only after all checks pass, a
    // failed open leaves the host closed.
    closePlugin(host);
    const std::string mismatch = machineMismatch(path);
    if (!mismatch.empty()) {
        error = mismatch;
        return false;
    }
    // RTLD_NOW makes an unresolved symbol fail here instead of at its first call during audio;
    // RTLD_LOCAL keeps the library's symbols out of the lookup for libraries loaded later.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        error = "cannot load plug-in " + path + ": " + (why != nullptr ? why : "unknown reason");
        return false;
    }
    auto entry = reinterpret_cast<EntryProc>(dlsym(library, "VSTPluginMain"));
    if (entry == nullptr) {
        error = "plug-in " + path + " exports no VSTPluginMain";
        dlclose(library);
        return false;
    }
    AEffect* effect = entry(hostCallback);
    std::string why;
    if (!checkVeldmoor(effect, why)) {
        error = "plug-in " + path + ": " + why;
        // A valid record of some other plug-in still gets effClose before its code is unloaded.
        // The conditions are repeated because any of them may be what checkVeldmoor rejected.
        if (effect != nullptr && effect->magic == kEffectMagic && effect->dispatcher != nullptr) {
            effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        }
        dlclose(library);
        return false;
    }
    host.library = library;
    host.effect = effect;
    std::lock_guard<std::mutex> hold(registryLock);
    registry.push_back(&host);
    return true;
}

void closePlugin(PluginHost& host) {
    if (host.effect != nullptr) {
        {
            // The lock is released before effClose: the plug-in may call hostCallback while
            // closing, and hostOf would then lock the same non-recursive mutex again on this
            // thread.
            std::lock_guard<std::mutex> hold(registryLock);
            registry.erase(std::remove(registry.begin(), registry.end(), &host), registry.end());
        }
        dispatch(host, effClose);
        host.effect = nullptr;
    }
    // Must follow effClose, because the dispatcher's code lives in this library.
    if (host.library != nullptr) dlclose(host.library);
    host.library = nullptr;
}

// Rate and block size are sent before effMainsChanged switches processing on. The stored rate,
// tempo and zero position are what processBlock derives the transport from.
void startAudio(PluginHost& host, float sampleRate, std::int32_t blockFrames, double tempo) {
    host.sampleRate = sampleRate;
    host.tempo = tempo;
    host.samplePos = 0;
    dispatch(host, effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(host, effSetBlockSize, 0, blockFrames);
    dispatch(host, effMainsChanged, 0, 1);
}

bool loadChunk(PluginHost& host, const std::vector<std::uint8_t>& chunk) {
    return dispatch(host, effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()),
                    const_cast<std::uint8_t*>(chunk.data())) == 1;
}

std::vector<std::uint8_t> saveChunk(PluginHost& host) {
    void* data = nullptr;
    // The plug-in stores the address of its own block in data and returns the size. The bytes are
    // copied because that memory stays the plug-in's; a null address or a size of 0 or less gives
    // an empty vector.
    const VstIntPtr size = dispatch(host, effGetChunk, 0, 0, &data);
    if (data == nullptr || size <= 0) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

std::string parameterDisplay(PluginHost& host, std::int32_t index) {
    // The 16 bytes beyond the usual 32 absorb a plug-in that writes somewhat too much; the zero at
    // index 31 then cuts the text.
    char text[32 + 16] = {};
    dispatch(host, effGetParamDisplay, index, 0, text);
    text[31] = '\0';
    return text;
}

float parameterValue(PluginHost& host, std::int32_t index) {
    return host.effect->getParameter(host.effect, index);
}

void setParameterValue(PluginHost& host, std::int32_t index, float normalized) {
    host.effect->setParameter(host.effect, index, normalized);
}

bool waitForSong(PluginHost& host, std::uint32_t seed, double timeoutSeconds) {
    char expected[16];
    // Seed 42 gives "SEED 0000002A", 13 characters and the final zero, which fits the 16 bytes.
    std::snprintf(expected, sizeof expected, "SEED %08X", static_cast<unsigned>(seed));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (true) {
        const bool composed = parameterValue(host, paramInfoName) < composePendingMark;
        // The seed is compared as a prefix, so the display may carry more text after it. Requiring
        // both conditions keeps an earlier song with another seed from passing.
        if (composed && parameterDisplay(host, paramInfoSeed).rfind(expected, 0) == 0) return true;
        // Checked after the test, so the plug-in is queried at least once even with a timeout of
        // 0.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void processBlock(PluginHost& host, float* left, float* right, std::int32_t frames) {
    VstTimeInfo& t = host.time;
    t = VstTimeInfo();
    t.samplePos = static_cast<double>(host.samplePos);
    t.sampleRate = host.sampleRate;
    t.ppqPos = transportBeats(host.samplePos, host.tempo, host.sampleRate);
    t.tempo = host.tempo;
    // Bars are four quarter notes long, as in the 4/4 signature below: position 9.5 gives
    // floor(2.375) * 4 = 8.
    t.barStartPos = std::floor(t.ppqPos / 4.0) * 4.0;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    t.flags = transportFlags;
    float* inputs[1] = {nullptr};
    float* outputs[2] = {left, right};
    host.effect->processReplacing(host.effect, inputs, outputs, frames);
    // Advanced only after the call, so the time info describes the first frame of the block being
    // processed.
    host.samplePos += frames;
}

}  // namespace mpc
