// The dispatcher (30 opcodes, everything else answers 0), the MIDI input queue and the
// parameter and audio entry points. Host strings are bounded copies that always end in a
// terminator; indices are checked before any table is touched.
#include "plugin/dispatcher.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "instrument/host_input.h"
#include "instrument/number_text.h"
#include "plugin/plugin_base.h"
#include "plugin/state_chunk.h"

namespace mpc {

namespace {

// Where a MIDI event's message bytes begin.
constexpr std::int32_t kMidiDataAt = static_cast<std::int32_t>(offsetof(VstMidiEvent, midiData));

// Hands the text on as a C string, so the copy ends at the first zero byte even if the std::string
// is longer. The buffer behind ptr must hold limit + 1 bytes; a null ptr writes nothing.
void copyString(void* ptr, const std::string& text, std::size_t limit) {
    copyBounded(static_cast<char*>(ptr), text.c_str(), limit);
}

// Answers in the VST convention: 1 for yes, -1 for a definite no, 0 for a capability not known
// here. Names are compared whole and case-sensitively.
VstIntPtr canDo(const Plugin& plugin, const char* text) {
    if (text == nullptr) return 0;
    const auto is = [text](const char* capability) { return std::strcmp(text, capability) == 0; };
    // A synth takes MIDI in; no plug-in of ours sends MIDI out.
    if (is("receiveVstEvents") || is("receiveVstMidiEvent")) return plugin.isSynth ? 1 : -1;
    if (is("sendVstEvents") || is("sendVstMidiEvent")) return -1;
    if (is("receiveVstTimeInfo")) return 1;
    if (is("bypass")) return -1;
    if (is("offline")) return -1;
    return 0;
}

// Describes one audio pin. The host counts pins from 0 and the labels count from 1, so index 0
// with the word "Out" gives "Out 1" and the short label "Out1".
VstIntPtr pinProperties(std::int32_t index, std::int32_t pinCount, const char* word, void* ptr) {
    if (ptr == nullptr || index < 0 || index >= pinCount) return 0;
    VstPinProperties& pin = *static_cast<VstPinProperties*>(ptr);
    // Clears the host's record first, so fields not set below read as zero and the |= on the flags
    // starts from a known value.
    std::memset(&pin, 0, sizeof pin);
    char text[32];
    std::snprintf(text, sizeof text, "%s %d", word, static_cast<int>(index + 1));
    copyBounded(pin.label, text, sizeof pin.label - 1);
    std::snprintf(text, sizeof text, "%s%d", word, static_cast<int>(index + 1));
    copyBounded(pin.shortLabel, text, sizeof pin.shortLabel - 1);
    pin.flags = kVstPinIsActive;
    // The stereo flag marks the left pin of a pair, and only where a right one follows: with 5
    // pins, 0 and 2 get it, while 4 stays mono.
    if (index % 2 == 0 && index + 1 < pinCount) pin.flags |= kVstPinIsStereo;
    return 1;
}

// Indexes params directly, so the caller must have checked the index; dispatch does so through
// parameterIndex.
VstIntPtr parameterProperties(const Plugin& plugin, std::int32_t index, void* ptr) {
    if (ptr == nullptr) return 0;
    const ParamSpec& spec = plugin.params[static_cast<std::size_t>(index)];
    VstParameterProperties& properties = *static_cast<VstParameterProperties*>(ptr);
    std::memset(&properties, 0, sizeof properties);
    copyBounded(properties.label, spec.name.c_str(), kPropertyLabelChars);
    copyBounded(properties.shortLabel, spec.name.c_str(), kPropertyShortLabelChars);
    switch (spec.kind) {
        // A choice is described as an integer too: its plain value is the position of its label,
        // as stringToParameter sets it.
        case ParamKind::Integer:
        case ParamKind::Choice:
            properties.flags |= kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep;
            properties.minInteger = static_cast<std::int32_t>(spec.min);
            properties.maxInteger = static_cast<std::int32_t>(spec.max);
            properties.stepInteger = 1;
            properties.largeStepInteger = 1;
            break;
        case ParamKind::Toggle: properties.flags |= kVstParameterIsSwitch; break;
        // A continuous parameter gets no flags and no range, just the two labels copied above.
        case ParamKind::Continuous:
        default: break;
    }
    return 1;
}

// Sets a parameter from text the host's user typed. Returns 1 once the value is set and 0 when the
// text is refused, which leaves the parameter as it was. The index must already be checked.
VstIntPtr stringToParameter(Plugin& plugin, std::int32_t index, const char* text) {
    if (text == nullptr) return 0;
    const ParamSpec& spec = plugin.params[static_cast<std::size_t>(index)];
    if (spec.kind == ParamKind::Choice) {
        const std::size_t length = std::strlen(text);
        for (std::size_t k = 0; k < spec.valueLabels.size(); ++k) {
            const std::string& label = spec.valueLabels[k];
            // The whole label must match byte for byte, so a prefix or different capitals are
            // refused. With labels "Low", "Mid", "High", the text "Mid" sets the plain value 1.
            if (label.size() == length && std::memcmp(label.data(), text, length) == 0) {
                plugin.setPlainValue(index, static_cast<float>(k));
                return 1;
            }
        }
        return 0;
    }
    // Not strtod: it reads "0.25" as 0 under a decimal comma (LC_NUMERIC=de_DE.UTF-8).
    double number = 0.0;
    // Toggles come this way as well, so they are set by number here and not by label.
    if (parseNumber(text, number) == 0) return 0;
    // Out-of-range doubles would not convert to float; they saturate instead.
    if (number > FLT_MAX) number = FLT_MAX;
    // The spec's own min and max are not applied here; setPlainValue receives the number as
    // parsed, apart from this float limit.
    if (number < -FLT_MAX) number = -FLT_MAX;
    plugin.setPlainValue(index, static_cast<float>(number));
    return 1;
}

}  // namespace

// The record's object field must hold the Plugin pointer itself, since it is cast back without any
// check of its type.
Plugin* pluginFromEffect(AEffect* effect) {
    return effect != nullptr ? static_cast<Plugin*>(effect->object) : nullptr;
}

// The limit is tested before the source is read, so a source longer than limit needs no terminator
// within it. With limit 7, "Resonance" becomes "Resonan" and the terminator lands in the eighth
// byte.
void copyBounded(char* destination, const char* source, std::size_t limit) {
    if (destination == nullptr) return;
    std::size_t n = 0;
    if (source != nullptr) {
        while (n < limit && source[n] != '\0') {
            destination[n] = source[n];
            ++n;
        }
    }
    destination[n] = '\0';
}

// Several calls may come before a block, so events are added after those already queued;
// midiInCount goes back to zero here only when a resume asked for it.
void queueEvents(Plugin& plugin, const VstEvents* events) {
    if (events == nullptr) return;
    // A resume since the previous block dropped what was queued before it.
    if (plugin.dropQueuedMidi.exchange(false)) plugin.midiInCount = 0;
    // The record declares two entries; hosts allocate numEvents of them.
    const VstEvent* const* list = events->events;
    for (std::int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = list[i];
        if (event == nullptr || event->type != kVstMidiType) continue;
        // byteSize is the event's whole size (32 for a MIDI event): nothing past it is read,
        // and an event too short to hold its message is dropped.
        const std::int32_t size = event->byteSize;
        // Rejecting sizes up to the message offset also keeps the subtraction below positive. With
        // the message at offset 24, as in the standard record, a size of 26 gives 2 bytes and 32
        // gives 4, not 8.
        if (size <= kMidiDataAt) continue;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(event) + kMidiDataAt;
        const auto count = static_cast<std::size_t>(std::min<std::int32_t>(size - kMidiDataAt, 4));
        // Must stay ahead of readMidiMessage, which writes straight into the slot at midiInCount.
        if (plugin.midiInCount >= kMidiQueueSize) return;  // full: the rest of this call is dropped
        // The count moves on only for a message that was accepted; after a refused one the next
        // event reuses the same slot.
        if (readMidiMessage(bytes, count, event->deltaFrames, plugin.midiIn[plugin.midiInCount])) {
            ++plugin.midiInCount;
        }
    }
}

// Finds the plug-in, lets a pending rate or block size take effect, then handles the opcode. What
// index, value, ptr and opt carry depends on the opcode, so each case checks the ones it uses. An
// opcode without a case answers 0.
VstIntPtr dispatch(AEffect* effect, std::int32_t opcode, std::int32_t index, VstIntPtr value, void* ptr,
                   float opt) {
    Plugin* plugin = pluginFromEffect(effect);
    if (plugin == nullptr) return 0;
    // A rate or block size left pending by a call that could not wait for the audio thread is
    // prepared for by the next host call that finds no audio call running. effProcessEvents
    // comes from the audio thread, and effClose frees the object.
    if (opcode != effProcessEvents && opcode != effClose) plugin->makePendingChange();
    // Worked out for every opcode, although index may mean a pin or a program or nothing at all;
    // only the parameter cases consult it.
    const bool parameterIndex = plugin->validParameter(index);
    // Signed, so that it compares directly with the host's index, which may be negative.
    const std::int32_t programsHeld = static_cast<std::int32_t>(plugin->programs.size());

    switch (opcode) {
        case effClose:
            // The object goes before the record that points to it. Both pointers are dead
            // afterwards, so the case returns without touching either.
            delete plugin;  // deleting destructor: stops the worker first
            delete effect;
            return 0;
        case effSetProgram: plugin->selectProgram(static_cast<std::int32_t>(value)); return 0;
        case effGetProgram: return plugin->currentProgram;
        case effGetProgramName:
            if (ptr == nullptr) return 0;
            // A plug-in without programs shows a single one called "Default". If there are
            // programs but the current number is outside them, the host gets an empty name.
            if (programsHeld == 0) {
                copyBounded(static_cast<char*>(ptr), "Default", kProgramNameChars);
            } else if (plugin->currentProgram >= 0 && plugin->currentProgram < programsHeld) {
                copyString(ptr, plugin->programs[static_cast<std::size_t>(plugin->currentProgram)].name,
                           kProgramNameChars);
            } else {
                copyBounded(static_cast<char*>(ptr), "", kProgramNameChars);
            }
            return 0;
        case effGetParamLabel:
            // The answer is 0 whether or not a text was written; a bad index leaves the host's
            // buffer untouched.
            if (parameterIndex && ptr != nullptr) {
                copyString(ptr, plugin->params[static_cast<std::size_t>(index)].label, kParamStringChars);
            }
            return 0;
        case effGetParamDisplay:
            if (parameterIndex && ptr != nullptr)
                copyString(ptr, plugin->displayString(index), kParamStringChars);
            return 0;
        case effGetParamName:
            if (parameterIndex && ptr != nullptr) {
                copyString(ptr, plugin->params[static_cast<std::size_t>(index)].name, kParamStringChars);
            }
            return 0;
        case effSetSampleRate: {
            const double rate = static_cast<double>(opt);
            if (acceptedRate(rate)) {
                // The 0 stands for the block size, which this call does not change;
                // effSetBlockSize passes 0.0 for the rate in the same way.
                plugin->prepareForHost(rate, 0);
            }
            return 0;
        }
        case effSetBlockSize:
            // Non-positive sizes are ignored; the previous size stays.
            if (value > 0 && value <= INT32_MAX) {
                // The upper bound is checked before narrowing: 4294967808 would otherwise turn
                // into 512 in 32 bits.
                plugin->prepareForHost(0.0, static_cast<std::int32_t>(value));
            }
            return 0;
        case effMainsChanged:
            if (value != 0) {
                plugin->resumeForHost();
            } else {
                plugin->suspendForHost();
            }
            return 0;
        case effGetChunk: {
            if (ptr == nullptr) return 0;
            // Build first, then read the data pointer, as building can move the storage. The host
            // receives a pointer into the plug-in's own chunk, not a copy, so the bytes must stay
            // in place after this returns.
            const std::size_t size = buildStateChunk(*plugin);
            *static_cast<void**>(ptr) = plugin->chunk.data();
            return static_cast<VstIntPtr>(size);
        }
        case effSetChunk:
            // A negative size would become a huge one as size_t, so it is refused before the cast.
            if (value < 0) return 0;
            return loadStateChunk(*plugin, ptr, static_cast<std::size_t>(value)) ? 1 : 0;
        // Answers 1 even when the list is null or the queue is full and events were dropped.
        case effProcessEvents: queueEvents(*plugin, static_cast<const VstEvents*>(ptr)); return 1;
        case effCanBeAutomated:
            if (!parameterIndex) return 0;
            return plugin->params[static_cast<std::size_t>(index)].automatable ? 1 : 0;
        case effString2Parameter:
            if (!parameterIndex) return 0;
            return stringToParameter(*plugin, index, static_cast<const char*>(ptr));
        case effGetProgramNameIndexed:
            // Matches effGetProgramName: without programs, index 0 alone exists and is called
            // "Default". A null ptr is allowed here, since the copy skips it and the answer still
            // tells whether the program exists.
            if (programsHeld == 0) {
                if (index != 0) return 0;
                copyBounded(static_cast<char*>(ptr), "Default", kProgramNameChars);
                return 1;
            }
            if (index < 0 || index >= programsHeld) return 0;
            copyString(ptr, plugin->programs[static_cast<std::size_t>(index)].name, kProgramNameChars);
            return 1;
        case effGetInputProperties: return pinProperties(index, plugin->numInputs, "In", ptr);
        case effGetOutputProperties: return pinProperties(index, plugin->numOutputs, "Out", ptr);
        case effGetPlugCategory: return plugin->isSynth ? kPlugCategSynth : kPlugCategEffect;
        case effGetEffectName:
            copyBounded(static_cast<char*>(ptr), plugin->effectName, kEffectNameChars);
            return 1;
        case effGetVendorString:
            copyBounded(static_cast<char*>(ptr), plugin->vendorName, kVendorStringChars);
            return 1;
        // The same text as the effect name but with the longer limit: a name of 40 characters is
        // cut to 32 there and arrives whole here.
        case effGetProductString:
            copyBounded(static_cast<char*>(ptr), plugin->effectName, kVendorStringChars);
            return 1;
        case effGetVendorVersion: return plugin->version;
        case effCanDo: return canDo(*plugin, static_cast<const char*>(ptr));
        // In VST 2.4, 0 means no particular tail is reported; a plug-in that declares it has none
        // answers 1.
        case effGetTailSize: return 0;
        case effGetParameterProperties:
            if (!parameterIndex) return 0;
            return parameterProperties(*plugin, index, ptr);
        case effGetVstVersion: return kVstVersion;
        // Value 0 asks for 32-bit samples, the one precision accepted.
        case effSetProcessPrecision: return value == 0 ? 1 : 0;
        case effGetNumMidiInputChannels: return plugin->isSynth ? 16 : 0;
        case effGetNumMidiOutputChannels: return 0;
        default: return 0;
    }
}

// Unlike dispatch, this passes the index on as the host gave it, so setNormalizedValue has to cope
// with one out of range.
void setParameterEntry(AEffect* effect, std::int32_t index, float value) {
    Plugin* plugin = pluginFromEffect(effect);
    if (plugin == nullptr) return;
    plugin->setNormalizedValue(index, value);
}

float getParameterEntry(AEffect* effect, std::int32_t index) {
    Plugin* plugin = pluginFromEffect(effect);
    if (plugin == nullptr) return 0.0f;
    return plugin->normalizedValue(index);
}

// With no frames or no object it returns without writing the outputs, so the host's buffers keep
// what they held.
void processReplacingEntry(AEffect* effect, float** inputs, float** outputs, std::int32_t sampleFrames) {
    if (sampleFrames <= 0) return;
    Plugin* plugin = pluginFromEffect(effect);
    if (plugin == nullptr) return;
    plugin->processReplacing(inputs, outputs, sampleFrames);
}

}  // namespace mpc
