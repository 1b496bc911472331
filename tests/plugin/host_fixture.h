// A small test host for the built plug-in library: loads VELDMOOR_PLUGIN_PATH, answers the
// plug-in's version and time queries, and wraps dispatcher calls, host strings with guard
// bytes, parameter access, audio blocks, MIDI input and state chunks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin/vst_abi.h"

namespace mpc::testhost {

using EntryProc = AEffect* (*)(AudioMasterCallback);

// The library's VSTPluginMain; the library stays loaded for the whole test program.
EntryProc pluginEntry();

struct HostOptions {
    bool nullCallback = false;       // create the plug-in without a host callback
    VstIntPtr versionAnswer = 2400;  // answer to audioMasterVersion (0 makes creation fail)
};

// A string read back from a host buffer of `capacity` bytes followed by guard bytes.
struct HostString {
    std::string text;
    bool terminated = false;   // a terminator lies within the capacity
    bool guardIntact = false;  // nothing was written past the capacity
    bool untouched = false;    // the buffer was not written at all
};

struct StereoBlock {
    std::vector<float> left;
    std::vector<float> right;
};

// The request and held key carried by the "VDM1" extension at the end of a state chunk.
struct ChunkExtension {
    std::uint32_t seed = 0;
    std::uint32_t harmonySeed = 0;
    std::uint32_t mixSeed = 0;
    std::uint32_t soundSeeds[5] = {};
    std::uint32_t patternSeeds[5] = {};
    std::int32_t genre = 0;
    bool anyLocked = false;
    std::int32_t heldKey = 0;
    std::int32_t heldMode = 0;
    bool keyHeld = false;
};

class TestHost {
public:
    explicit TestHost(HostOptions options = HostOptions());
    ~TestHost();  // closes the plug-in if it is still open
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    bool open() const { return effect != nullptr; }
    void close();  // effClose; the record is gone afterwards

    VstIntPtr dispatch(std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    // Calls a string opcode with a buffer of `capacity` bytes plus 16 guard bytes.
    HostString readString(std::int32_t opcode, std::int32_t index, std::size_t capacity,
                          VstIntPtr* result = nullptr);
    std::string paramName(std::int32_t index);     // effGetParamName, 32-byte buffer
    std::string paramDisplay(std::int32_t index);  // effGetParamDisplay, 32-byte buffer
    std::string paramLabel(std::int32_t index);    // effGetParamLabel, 32-byte buffer

    void setParameter(std::int32_t index, float value);
    float getParameter(std::int32_t index);

    // Sample rate, block size and resume (effMainsChanged 1).
    void resume(float sampleRate = 44100.0f, std::int32_t blockSize = 512);
    void suspend();

    // One processReplacing call on the given buffers.
    void process(float* left, float* right, std::int32_t frames);
    // Renders `frames` frames in blocks of at most blockSize.
    StereoBlock render(std::int32_t frames, std::int32_t blockSize = 512);

    // Queues MIDI events with effProcessEvents; returns its result.
    VstIntPtr sendMidi(const std::vector<VstMidiEvent>& events);

    std::vector<std::uint8_t> getChunk(VstIntPtr* size = nullptr);
    VstIntPtr setChunk(const std::vector<std::uint8_t>& bytes);
    VstIntPtr setChunk(const void* data, VstIntPtr size);

    // Time information the host hands out; nullptr makes audioMasterGetTime answer 0.
    void setTimeInfo(const VstTimeInfo* info);

    AEffect* effect = nullptr;
    std::atomic<int> versionQueries{0};
    std::atomic<int> timeQueries{0};
    std::atomic<int> otherCallbacks{0};
    VstTimeInfo timeInfo = {};
    std::atomic<bool> timeInfoValid{false};
    // Called on the audio thread inside every audio call, where the plug-in asks for the time
    // (a host doing its own work there, or keeping the call long). Set it before audio starts.
    std::function<void()> duringTimeQuery;
    VstIntPtr versionAnswer = 2400;
};

// A MIDI message as a host would send it.
VstMidiEvent midiEvent(std::int32_t deltaFrames, std::uint8_t status, std::uint8_t data1 = 0,
                       std::uint8_t data2 = 0);

// The extension of a state chunk; false when the chunk carries none.
bool readExtension(const std::vector<std::uint8_t>& chunk, ChunkExtension& out);

// Overwrites the request and held key in the extension of a chunk the plug-in wrote; false when
// the chunk carries no 76-byte extension.
bool writeExtension(std::vector<std::uint8_t>& chunk, const ChunkExtension& fields);

// Offset of the extension length field (after the last parameter entry), or 0 when malformed.
std::size_t extensionLengthOffset(const std::vector<std::uint8_t>& chunk);

// Polls predicate every 5 ms until it holds or maxMillis have passed; returns its last value.
bool waitUntil(const std::function<bool()>& predicate, int maxMillis = 5000);

// Every sample finite.
bool allFinite(const std::vector<float>& samples);
// Largest magnitude.
float peak(const std::vector<float>& samples);

}  // namespace mpc::testhost
