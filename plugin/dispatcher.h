// The host entry points behind the record's function pointers: the dispatcher with its 30
// opcodes, parameter access and the audio call. Every one finds the object through the record
// and does nothing (or answers 0) when the record or object is missing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/vst_abi.h"

namespace mpc {

class Plugin;

// Bounded string copies to host buffers: limits in characters, the buffer holds limit + 1.
constexpr std::size_t kProgramNameChars = 24;
constexpr std::size_t kParamStringChars = 31;
constexpr std::size_t kEffectNameChars = 32;
constexpr std::size_t kVendorStringChars = 64;
constexpr std::size_t kPropertyLabelChars = 63;
constexpr std::size_t kPropertyShortLabelChars = 7;
constexpr std::int32_t kVstVersion = 2400;

// The plug-in object stored in the record, or null.
Plugin* pluginFromEffect(AEffect* effect);

// Copies at most limit characters of source (stopping at its terminator) and always writes a
// terminator after them. A null source writes an empty string; a null destination nothing.
void copyBounded(char* destination, const char* source, std::size_t limit);

// Appends the MIDI events of a host list to the incoming queue (1024 entries at most).
void queueEvents(Plugin& plugin, const VstEvents* events);

VstIntPtr dispatch(AEffect* effect, std::int32_t opcode, std::int32_t index, VstIntPtr value, void* ptr,
                   float opt);
void setParameterEntry(AEffect* effect, std::int32_t index, float value);
float getParameterEntry(AEffect* effect, std::int32_t index);
void processReplacingEntry(AEffect* effect, float** inputs, float** outputs, std::int32_t sampleFrames);

}  // namespace mpc
