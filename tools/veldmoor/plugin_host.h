// A VST 2.4 host for the built instrument: loads the library with dlopen, creates one instance
// through VSTPluginMain, checks that it is Veldmoor, and then talks to it only through the
// record's entry points: dispatcher, parameters and processReplacing, with a playing transport
// answered to every time query.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/vst_abi.h"

namespace mpc {

constexpr std::int32_t veldmoorUniqueId = 0x566D6472;  // "Vmdr"
constexpr std::int32_t veldmoorVersion = 1000;

struct PluginHost {
    void* library = nullptr;
    AEffect* effect = nullptr;
    float sampleRate = 44100.0f;
    double tempo = 120.0;
    std::int64_t samplePos = 0;  // frames processed since the transport started
    VstTimeInfo time = {};       // the answer to the plug-in's time query
};

// The plug-in library: `override` when given, else the first one the search finds
// (tools/veldmoor/plugin_search.h). False with one line of explanation when there is none.
bool locatePluginLibrary(const std::string& override, std::string& path, std::string& error);

// Loads the library and creates the instance. Fails, with one line of explanation, when the
// library is built for another machine, does not load, has no entry point, creates nothing or
// creates another plug-in.
bool openPlugin(PluginHost& host, const std::string& path, std::string& error);

// The identity checks of openPlugin: record magic, entry points, "Vmdr", two outputs.
bool checkVeldmoor(const AEffect* effect, std::string& error);

// effClose and dlclose; safe to call on a host that is not open.
void closePlugin(PluginHost& host);

// Sample rate, block size and resume, as a host does before the first block.
void startAudio(PluginHost& host, float sampleRate, std::int32_t blockFrames, double tempo);

// effSetChunk; true when the plug-in accepted the block.
bool loadChunk(PluginHost& host, const std::vector<std::uint8_t>& chunk);

// effGetChunk: a copy of the plug-in's state block.
std::vector<std::uint8_t> saveChunk(PluginHost& host);

// effGetParamDisplay with the 32-byte buffer hosts use (31 characters at most).
std::string parameterDisplay(PluginHost& host, std::int32_t index);
float parameterValue(PluginHost& host, std::int32_t index);
void setParameterValue(PluginHost& host, std::int32_t index, float normalized);

// Info value the song chunks carry in the "infoname" entry: every info rebuild of the
// plug-in writes a value below 0.92 there, so its change shows that the song was composed.
constexpr float composePendingMark = 1.0f;

// Waits (polling, at most timeoutSeconds) until the plug-in has composed the song of a loaded
// chunk: the name info value has left composePendingMark and the seed info reads `seed`.
bool waitForSong(PluginHost& host, std::uint32_t seed, double timeoutSeconds);

// One audio block into left and right; the transport advances by frames.
void processBlock(PluginHost& host, float* left, float* right, std::int32_t frames);

}  // namespace mpc
