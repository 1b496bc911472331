// The test host: library loading, the host callback and the helpers declared in host_fixture.h.
#include "tests/plugin/host_fixture.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace mpc::testhost {

namespace {

// Fill pattern for readString buffers: a byte that still holds it afterwards counts as not written
// by the plug-in.
constexpr unsigned char kGuardByte = 0x5A;
constexpr std::size_t kGuardBytes = 16;

// Hosts by record, looked up without a lock (the audio thread asks for the time).
constexpr int kHostSlots = 64;
// The two tables pair by index. A null effect marks a slot as free, so it is the effect entry that
// makes a host visible to hostOf.
std::atomic<AEffect*> slotEffect[kHostSlots];
std::atomic<TestHost*> slotHost[kHostSlots];

// The host whose VSTPluginMain call is running on this thread (the version query has no record).
thread_local TestHost* constructingHost = nullptr;

// A null record falls back to the host under construction on this thread. A non-null record that
// is not registered yet finds nothing, even during construction.
TestHost* hostOf(AEffect* effect) {
    if (effect == nullptr) return constructingHost;
    for (int i = 0; i < kHostSlots; ++i) {
        if (slotEffect[i].load(std::memory_order_acquire) == effect) {
            return slotHost[i].load(std::memory_order_acquire);
        }
    }
    return nullptr;
}

void registerHost(AEffect* effect, TestHost* host) {
    for (int i = 0; i < kHostSlots; ++i) {
        AEffect* expected = nullptr;
        if (slotEffect[i].load() == nullptr) {
            // The host is stored before the effect is published, so a callback that matches the
            // effect also reads its host.
            slotHost[i].store(host, std::memory_order_release);
            if (slotEffect[i].compare_exchange_strong(expected, effect)) return;
        }
    }
    // With every slot taken only this message appears: the plug-in stays open, but its callbacks
    // get the answers for an unknown host.
    std::fprintf(stderr, "test host: more than %d plug-ins open at once\n", kHostSlots);
}

void unregisterHost(AEffect* effect) {
    for (int i = 0; i < kHostSlots; ++i) {
        // Only the effect is cleared; the old host pointer stays but is unreachable, because
        // hostOf matches the effect first.
        if (slotEffect[i].load() == effect) slotEffect[i].store(nullptr);
    }
}

VstIntPtr hostCallback(AEffect* effect, std::int32_t opcode, std::int32_t, VstIntPtr, void*, float) {
    TestHost* host = hostOf(effect);
    // Without a host the plug-in still gets a usable version, 2400, and 0 for everything else.
    if (host == nullptr) return opcode == audioMasterVersion ? 2400 : 0;
    switch (opcode) {
        case audioMasterVersion: host->versionQueries.fetch_add(1); return host->versionAnswer;
        case audioMasterGetTime:
            host->timeQueries.fetch_add(1);
            // The hook runs before the validity check, so a time it sets or withdraws already
            // shows in this answer.
            if (host->duringTimeQuery) host->duringTimeQuery();
            // The plug-in gets a pointer to the host's own copy, not a snapshot: a later
            // setTimeInfo changes what it points at.
            return host->timeInfoValid.load() ? reinterpret_cast<VstIntPtr>(&host->timeInfo) : 0;
        default: host->otherCallbacks.fetch_add(1); return 0;
    }
}

}  // namespace

EntryProc pluginEntry() {
    // Loading runs once per process, and a failure is remembered as well: later calls return null
    // without trying again. The library is never unloaded, so the entry stays callable.
    static EntryProc entry = [] {
        void* library = dlopen(VELDMOOR_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            std::fprintf(stderr, "test host: cannot load %s: %s\n", VELDMOOR_PLUGIN_PATH, dlerror());
            return EntryProc{nullptr};
        }
        return reinterpret_cast<EntryProc>(dlsym(library, "VSTPluginMain"));
    }();
    return entry;
}

TestHost::TestHost(HostOptions options) : versionAnswer(options.versionAnswer) {
    EntryProc entry = pluginEntry();
    if (entry == nullptr) return;
    // Set only around the entry call, since the record that identifies this host does not exist
    // until the call returns. If loading or the entry fails, effect stays null.
    constructingHost = this;
    effect = entry(options.nullCallback ? nullptr : hostCallback);
    constructingHost = nullptr;
    if (effect != nullptr) registerHost(effect, this);
}

TestHost::~TestHost() { close(); }

void TestHost::close() {
    if (effect == nullptr) return;
    AEffect* closing = effect;
    // Cleared before the close call, so a second close, the destructor or a nested dispatch does
    // nothing.
    effect = nullptr;
    closing->dispatcher(closing, effClose, 0, 0, nullptr, 0.0f);
    // Unregistered last, so callbacks made while the plug-in closes still reach this host. The
    // pointer is only compared here, not followed.
    unregisterHost(closing);
}

VstIntPtr TestHost::dispatch(std::int32_t opcode, std::int32_t index, VstIntPtr value, void* ptr, float opt) {
    if (effect == nullptr) return 0;
    // A close sent as a plain opcode takes the same path as close(); otherwise the destructor
    // would close the plug-in a second time.
    if (opcode == effClose) {
        close();
        return 0;
    }
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

HostString TestHost::readString(std::int32_t opcode, std::int32_t index, std::size_t capacity,
                                VstIntPtr* result) {
    // The buffer is longer than the capacity the plug-in is meant to respect. For capacity 32 it
    // has 48 bytes, and a change in the last 16 clears guardIntact.
    std::vector<char> buffer(capacity + kGuardBytes, static_cast<char>(kGuardByte));
    const VstIntPtr answer = dispatch(opcode, index, 0, buffer.data(), 0.0f);
    if (result != nullptr) *result = answer;
    HostString out;
    out.untouched = true;
    for (char c : buffer) out.untouched = out.untouched && static_cast<unsigned char>(c) == kGuardByte;
    out.guardIntact = true;
    for (std::size_t i = capacity; i < buffer.size(); ++i) {
        out.guardIntact = out.guardIntact && static_cast<unsigned char>(buffer[i]) == kGuardByte;
    }
    const void* end = std::memchr(buffer.data(), '\0', capacity);
    out.terminated = end != nullptr;
    // Without a terminator inside the capacity, the text is all capacity bytes, which are fill
    // bytes if nothing was written.
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - buffer.data()) : capacity;
    out.text.assign(buffer.data(), length);
    return out;
}

std::string TestHost::paramName(std::int32_t index) { return readString(effGetParamName, index, 32).text; }
std::string TestHost::paramDisplay(std::int32_t index) {
    return readString(effGetParamDisplay, index, 32).text;
}
std::string TestHost::paramLabel(std::int32_t index) { return readString(effGetParamLabel, index, 32).text; }

// Unlike dispatch, the parameter and process calls go straight through the record and need an open
// plug-in.
void TestHost::setParameter(std::int32_t index, float value) { effect->setParameter(effect, index, value); }
float TestHost::getParameter(std::int32_t index) { return effect->getParameter(effect, index); }

void TestHost::resume(float sampleRate, std::int32_t blockSize) {
    // Rate and block size go in before the plug-in is switched on, so it starts with both known.
    dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(effSetBlockSize, 0, blockSize);
    dispatch(effMainsChanged, 0, 1);
}

void TestHost::suspend() { dispatch(effMainsChanged, 0, 0); }

void TestHost::process(float* left, float* right, std::int32_t frames) {
    float* outputs[2] = {left, right};
    effect->processReplacing(effect, nullptr, outputs, frames);
}

StereoBlock TestHost::render(std::int32_t frames, std::int32_t blockSize) {
    StereoBlock out;
    out.left.assign(static_cast<std::size_t>(frames), 0.0f);
    out.right.assign(static_cast<std::size_t>(frames), 0.0f);
    for (std::int32_t done = 0; done < frames;) {
        // The last block is shortened to fit: 1000 frames in blocks of 512 run as 512 and 488.
        // blockSize must be positive or the loop makes no progress.
        const std::int32_t n = std::min(blockSize, frames - done);
        process(out.left.data() + done, out.right.data() + done, n);
        done += n;
    }
    return out;
}

VstIntPtr TestHost::sendMidi(const std::vector<VstMidiEvent>& events) {
    std::vector<VstMidiEvent> copies = events;
    // VstEvents with room for every pointer: header words, then the list.
    const std::size_t slots = std::max<std::size_t>(copies.size(), 2);
    // Word-sized storage keeps the pointers aligned. Three events take 2 + 3 = 5 words; fewer than
    // two still get the two slots VstEvents declares.
    std::vector<VstIntPtr> storage(2 + slots, 0);
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = static_cast<std::int32_t>(copies.size());
    VstEvent** pointers = list->events;
    for (std::size_t i = 0; i < copies.size(); ++i) pointers[i] = reinterpret_cast<VstEvent*>(&copies[i]);
    // The events and the list live only until this call returns.
    return dispatch(effProcessEvents, 0, 0, list);
}

std::vector<std::uint8_t> TestHost::getChunk(VstIntPtr* size) {
    void* data = nullptr;
    const VstIntPtr bytes = dispatch(effGetChunk, 0, 0, &data);
    if (size != nullptr) *size = bytes;
    // The plug-in owns the data, so it is copied out. The raw answer has already gone to size,
    // which tells a refusal from an empty chunk.
    if (data == nullptr || bytes <= 0) return {};
    const auto* begin = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(begin, begin + bytes);
}

VstIntPtr TestHost::setChunk(const std::vector<std::uint8_t>& bytes) {
    // A private copy, so the plug-in may not keep a pointer into the caller's vector.
    std::vector<std::uint8_t> copy = bytes;
    return dispatch(effSetChunk, 0, static_cast<VstIntPtr>(copy.size()),
                    copy.empty() ? nullptr : copy.data());
}

VstIntPtr TestHost::setChunk(const void* data, VstIntPtr size) {
    // Pointer and size pass unchanged, so a caller can send a null pointer or a size of its own
    // choosing.
    return dispatch(effSetChunk, 0, size, const_cast<void*>(data));
}

void TestHost::setTimeInfo(const VstTimeInfo* info) {
    if (info == nullptr) {
        timeInfoValid.store(false);
        return;
    }
    // The copy is complete before the flag is set, and the caller's struct need not outlive the
    // call.
    timeInfo = *info;
    timeInfoValid.store(true);
}

VstMidiEvent midiEvent(std::int32_t deltaFrames, std::uint8_t status, std::uint8_t data1,
                       std::uint8_t data2) {
    VstMidiEvent event = {};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = deltaFrames;
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    return event;
}

namespace {

// Assembled byte by byte, so neither alignment nor the machine's byte order matters: 01 02 00 00
// gives 513.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

// Walks the parameter list to the length word behind it. Entries are a length byte, the key and 8
// value bytes (4 before version 2): with "play" and "density" in version 2 the offset is 12 + 13 +
// 16 = 41. Zero means failure, as a real offset is at least 12.
std::size_t extensionLengthOffset(const std::vector<std::uint8_t>& chunk) {
    if (chunk.size() < 12 || std::memcmp(chunk.data(), "MPCP", 4) != 0) return 0;
    const std::uint32_t version = le32(chunk.data() + 4);
    const std::uint32_t count = le32(chunk.data() + 8);
    const std::size_t valueBytes = version >= 2 ? 8 : 4;
    std::size_t p = 12;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (p >= chunk.size()) return 0;
        // This may step past the end; the check at the next entry or the final one catches it.
        p += 1 + chunk[p] + valueBytes;
    }
    return p + 4 <= chunk.size() ? p : 0;
}

bool readExtension(const std::vector<std::uint8_t>& chunk, ChunkExtension& out) {
    const std::size_t at = extensionLengthOffset(chunk);
    if (at == 0) return false;
    const std::uint32_t length = le32(chunk.data() + at);
    const std::uint8_t* e = chunk.data() + at + 4;
    // A longer extension is accepted and its tail ignored, but it must lie wholly inside the
    // chunk. On failure out is left as it was.
    if (length < 76 || at + 4 + length > chunk.size() || std::memcmp(e, "VDM1", 4) != 0) return false;
    out.seed = le32(e + 4);
    out.harmonySeed = le32(e + 8);
    out.mixSeed = le32(e + 12);
    for (int i = 0; i < 5; ++i) {
        // Sound and pattern seeds alternate: sounds at 16, 24 up to 48, patterns at 20, 28 up to
        // 52, so the genre follows at 56.
        out.soundSeeds[i] = le32(e + 16 + 8 * i);
        out.patternSeeds[i] = le32(e + 20 + 8 * i);
    }
    out.genre = static_cast<std::int32_t>(le32(e + 56));
    out.anyLocked = le32(e + 60) != 0;
    out.heldKey = static_cast<std::int32_t>(le32(e + 64));
    out.heldMode = static_cast<std::int32_t>(le32(e + 68));
    out.keyHeld = le32(e + 72) != 0;
    return true;
}

bool writeExtension(std::vector<std::uint8_t>& chunk, const ChunkExtension& f) {
    ChunkExtension current;
    // Read first purely as validation: the writes below rely on the 76 bytes it proves present.
    // They overwrite in place, leaving the parameter list, tag, length word and chunk size alone.
    if (!readExtension(chunk, current)) return false;
    std::uint8_t* e = chunk.data() + extensionLengthOffset(chunk) + 4;
    const auto put = [e](std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i) e[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(4, f.seed);
    put(8, f.harmonySeed);
    put(12, f.mixSeed);
    for (std::size_t i = 0; i < 5; ++i) {
        put(16 + 8 * i, f.soundSeeds[i]);
        put(20 + 8 * i, f.patternSeeds[i]);
    }
    put(56, static_cast<std::uint32_t>(f.genre));
    put(60, f.anyLocked ? 1u : 0u);
    put(64, static_cast<std::uint32_t>(f.heldKey));
    put(68, static_cast<std::uint32_t>(f.heldMode));
    put(72, f.keyHeld ? 1u : 0u);
    return true;
}

bool waitUntil(const std::function<bool()>& predicate, int maxMillis) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMillis);
    while (!predicate()) {
        // One last check at the deadline, so a condition met during the final sleep still counts.
        if (std::chrono::steady_clock::now() >= until) return predicate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool allFinite(const std::vector<float>& samples) {
    for (float s : samples) {
        if (!std::isfinite(s)) return false;
    }
    return true;
}

float peak(const std::vector<float>& samples) {
    float m = 0.0f;
    // A NaN sample loses the comparison and is skipped, so the peak alone does not reveal one;
    // allFinite does. An empty vector gives 0.
    for (float s : samples) m = std::max(m, std::fabs(s));
    return m;
}

}  // namespace mpc::testhost
