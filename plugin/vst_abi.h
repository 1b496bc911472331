// The VST 2.4 binary interface as this plug-in speaks it: host records, opcodes and flags.
// Layouts are checked below for 64-bit and 32-bit builds; nothing here comes from an SDK.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpc {

// Fixes the numbers, call signatures and memory layouts through which a host and the plug-in call
// each other. The host calls through the function pointers in an AEffect: audio blocks and
// parameter values have their own entries, while other requests arrive at the dispatcher as an
// opcode with untyped arguments. The plug-in calls back through an AudioMasterCallback in the same
// style. Since ptr and the return value carry no type, the opcode alone tells the receiver what to
// cast them to. Neither side can detect a mismatch at run time, so the asserts at the end stop the
// build when a field moves.
struct AEffect;

using VstIntPtr = std::intptr_t;  // pointer-sized signed integer of the host ABI

using AudioMasterCallback = VstIntPtr (*)(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                          VstIntPtr value, void* ptr, float opt);
using DispatcherProc = VstIntPtr (*)(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                     VstIntPtr value, void* ptr, float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, std::int32_t sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                   std::int32_t sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, std::int32_t index, float value);
using GetParameterProc = float (*)(AEffect* effect, std::int32_t index);

// 'V','s','t','P' with 'V' in the most significant byte.
constexpr std::int32_t kEffectMagic = 0x56737450;

// AEffect flags.
constexpr std::int32_t effFlagsHasEditor = 1;
// These are single bits to be joined with OR: a synth that replaces its output, saves chunks and
// renders doubles has 16 + 32 + 256 + 4096 = 4400. This bit announces processReplacing, so that
// pointer must be set with it.
constexpr std::int32_t effFlagsCanReplacing = 16;
// Makes the host save and restore state through effGetChunk and effSetChunk rather than parameter
// by parameter.
constexpr std::int32_t effFlagsProgramChunks = 32;
constexpr std::int32_t effFlagsIsSynth = 256;
constexpr std::int32_t effFlagsNoSoundInStop = 512;
// Announces processDoubleReplacing; without this bit a host has no reason to call that pointer.
constexpr std::int32_t effFlagsCanDoubleReplacing = 4096;

// Host callback opcodes (plug-in to host).
constexpr std::int32_t audioMasterAutomate = 0;
constexpr std::int32_t audioMasterVersion = 1;
constexpr std::int32_t audioMasterCurrentId = 2;
constexpr std::int32_t audioMasterIdle = 3;
// The answer is the address of a host-owned VstTimeInfo returned as an integer, and it can be 0,
// so test it before the cast. The value argument carries the kVst...Valid bits the plug-in wants
// filled in.
constexpr std::int32_t audioMasterGetTime = 7;

// Dispatcher opcodes (host to plug-in).
constexpr std::int32_t effOpen = 0;
// Opcode numbers are shared with already built hosts, so gaps such as the one between 8 and 10
// must stay; closing them would route requests to the wrong handler.
constexpr std::int32_t effClose = 1;
constexpr std::int32_t effSetProgram = 2;
constexpr std::int32_t effGetProgram = 3;
constexpr std::int32_t effSetProgramName = 4;
constexpr std::int32_t effGetProgramName = 5;
// For the text requests ptr is the host's buffer and no length comes with it, so the writer has to
// keep the string short and terminated.
constexpr std::int32_t effGetParamLabel = 6;
constexpr std::int32_t effGetParamDisplay = 7;
constexpr std::int32_t effGetParamName = 8;
// The rate arrives in opt as a float, whereas effSetBlockSize passes its frame count in value.
constexpr std::int32_t effSetSampleRate = 10;
constexpr std::int32_t effSetBlockSize = 11;
// A value of 0 suspends processing and 1 resumes it.
constexpr std::int32_t effMainsChanged = 12;
constexpr std::int32_t effEditGetRect = 13;
constexpr std::int32_t effEditOpen = 14;
constexpr std::int32_t effEditClose = 15;
constexpr std::int32_t effEditIdle = 19;
// The plug-in stores the address of its data through ptr and returns the byte count. The host
// reads the memory after the call has returned, so it must not be a local buffer.
constexpr std::int32_t effGetChunk = 23;
// Here ptr is the data itself and value its byte count; index is 0 for a whole bank and 1 for a
// single program, as for effGetChunk.
constexpr std::int32_t effSetChunk = 24;
// Delivers a VstEvents list ahead of the audio call it belongs to, so the events have to be kept
// until that block is rendered.
constexpr std::int32_t effProcessEvents = 25;
constexpr std::int32_t effCanBeAutomated = 26;
constexpr std::int32_t effString2Parameter = 27;
// The program is chosen by index, so the current program need not change to read a name.
constexpr std::int32_t effGetProgramNameIndexed = 29;
constexpr std::int32_t effGetInputProperties = 33;
constexpr std::int32_t effGetOutputProperties = 34;
constexpr std::int32_t effGetPlugCategory = 35;
constexpr std::int32_t effGetEffectName = 45;
constexpr std::int32_t effGetVendorString = 47;
constexpr std::int32_t effGetProductString = 48;
constexpr std::int32_t effGetVendorVersion = 49;
// The question is a string in ptr; 1 means yes, -1 no and 0 don't know.
constexpr std::int32_t effCanDo = 51;
// A return of 0 means no answer, so a plug-in without a tail returns 1 instead.
constexpr std::int32_t effGetTailSize = 52;
constexpr std::int32_t effGetParameterProperties = 56;
// The version is written as a decimal number: 2400 stands for 2.4.
constexpr std::int32_t effGetVstVersion = 58;
constexpr std::int32_t effSetProcessPrecision = 77;
constexpr std::int32_t effGetNumMidiInputChannels = 78;
constexpr std::int32_t effGetNumMidiOutputChannels = 79;

// Plug-in categories.
constexpr std::int32_t kPlugCategUnknown = 0;
constexpr std::int32_t kPlugCategEffect = 1;
constexpr std::int32_t kPlugCategSynth = 2;

// Event types.
constexpr std::int32_t kVstMidiType = 1;
// Such an event shares only its leading fields with VstMidiEvent, so check type before reading
// midiData.
constexpr std::int32_t kVstSysExType = 6;

// VstTimeInfo flags.
constexpr std::int32_t kVstTransportChanged = 1;
// Transport bits are states, unlike the Valid bits below, which say whether a field was filled in.
// Flags of 2 + 512 + 1024 = 1538 mean playing, with ppqPos and tempo usable but the time signature
// not.
constexpr std::int32_t kVstTransportPlaying = 2;
constexpr std::int32_t kVstTransportCycleActive = 4;
constexpr std::int32_t kVstTransportRecording = 8;
constexpr std::int32_t kVstAutomationWriting = 64;
constexpr std::int32_t kVstAutomationReading = 128;
constexpr std::int32_t kVstNanosValid = 256;
constexpr std::int32_t kVstPpqPosValid = 512;
constexpr std::int32_t kVstTempoValid = 1024;
constexpr std::int32_t kVstBarsValid = 2048;
// Covers both cycleStartPos and cycleEndPos.
constexpr std::int32_t kVstCyclePosValid = 4096;
constexpr std::int32_t kVstTimeSigValid = 8192;
constexpr std::int32_t kVstSmpteValid = 16384;
constexpr std::int32_t kVstClockValid = 32768;

// Pin property flags.
constexpr std::int32_t kVstPinIsActive = 1;
constexpr std::int32_t kVstPinIsStereo = 2;
// Tells the host to read arrangementType; without it that field is ignored.
constexpr std::int32_t kVstPinUseSpeaker = 4;

// Parameter property flags.
constexpr std::int32_t kVstParameterIsSwitch = 1;
// These bits also say which VstParameterProperties fields count: 2 for minInteger and maxInteger,
// 4 for the float steps, 8 for the integer steps.
constexpr std::int32_t kVstParameterUsesIntegerMinMax = 2;
constexpr std::int32_t kVstParameterUsesFloatStep = 4;
constexpr std::int32_t kVstParameterUsesIntStep = 8;
constexpr std::int32_t kVstParameterSupportsDisplayIndex = 16;
constexpr std::int32_t kVstParameterSupportsDisplayCategory = 32;
constexpr std::int32_t kVstParameterCanRamp = 64;

// The plug-in fills this record and the host keeps its address, passing it back on each call. It
// must therefore stay at one address for as long as the instance lives.
struct AEffect {
    std::int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process;  // deprecated accumulating process, left null
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    // Latency in samples, which a host uses to line the plug-in up with other tracks.
    std::int32_t initialDelay;
    std::int32_t realQualities;
    std::int32_t offQualities;
    float ioRatio;
    // Room for the plug-in's own pointer. The callbacks receive no context but the AEffect, so an
    // instance has to be reached through it.
    void* object;
    void* user;
    // Hosts recognise a plug-in in saved projects by this number; changing it orphans those
    // projects.
    std::int32_t uniqueID;
    std::int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};

// A field may hold stale or zero data unless its bit in flags is set; samplePos and sampleRate
// have no such bit.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    std::int32_t timeSigNumerator;
    std::int32_t timeSigDenominator;
    std::int32_t smpteOffset;
    std::int32_t smpteFrameRate;
    std::int32_t samplesToNextClock;
    std::int32_t flags;
};

// The generic view of an event: read type through it first, then cast to the matching record.
struct VstEvent {
    std::int32_t type;
    std::int32_t byteSize;
    // Frames from the start of the block to the event, so 0 is the block's first frame.
    std::int32_t deltaFrames;
    std::int32_t flags;
    char data[16];
};

// Loop up to numEvents, not to the declared 2. For the same reason sizeof must not be used to copy
// a list: it covers just two pointers.
struct VstEvents {
    std::int32_t numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];  // hosts allocate numEvents entries
};

struct VstMidiEvent {
    std::int32_t type;
    std::int32_t byteSize;
    std::int32_t deltaFrames;
    std::int32_t flags;
    std::int32_t noteLength;
    std::int32_t noteOffset;
    // Raw MIDI bytes in plain char: where char is signed, a note-on status 0x90 reads as -112, so
    // convert to unsigned before comparing or masking.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstPinProperties {
    char label[64];
    std::int32_t flags;
    std::int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};

// Text fields are fixed arrays, so a label holds at most 63 characters and its terminator, and
// shortLabel 7.
struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    std::int32_t flags;
    std::int32_t minInteger;
    std::int32_t maxInteger;
    std::int32_t stepInteger;
    std::int32_t largeStepInteger;
    char shortLabel[8];
    std::int16_t displayIndex;
    std::int16_t category;
    std::int16_t numParametersInCategory;
    std::int16_t reserved;
    char categoryLabel[24];
    char future[16];
};

// Layout checks: the host reads these records by offset.
constexpr bool kAbi64 = sizeof(void*) == 8;
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4, "only 32-bit and 64-bit targets");
static_assert(sizeof(VstIntPtr) == sizeof(void*), "intptr is pointer-sized");

static_assert(offsetof(AEffect, magic) == 0);
// On 64-bit the pointer needs 8-byte alignment, so 4 bytes of padding follow magic; on 32-bit
// there are none.
static_assert(offsetof(AEffect, dispatcher) == (kAbi64 ? 8 : 4));
static_assert(offsetof(AEffect, process) == (kAbi64 ? 16 : 8));
static_assert(offsetof(AEffect, setParameter) == (kAbi64 ? 24 : 12));
static_assert(offsetof(AEffect, getParameter) == (kAbi64 ? 32 : 16));
static_assert(offsetof(AEffect, numPrograms) == (kAbi64 ? 40 : 20));
static_assert(offsetof(AEffect, numParams) == (kAbi64 ? 44 : 24));
static_assert(offsetof(AEffect, numInputs) == (kAbi64 ? 48 : 28));
static_assert(offsetof(AEffect, numOutputs) == (kAbi64 ? 52 : 32));
static_assert(offsetof(AEffect, flags) == (kAbi64 ? 56 : 36));
// Five 32-bit fields from 40 end at 60, and padding brings this one to 64; on 32-bit they run from
// 20 to 40 without a gap.
static_assert(offsetof(AEffect, resvd1) == (kAbi64 ? 64 : 40));
static_assert(offsetof(AEffect, resvd2) == (kAbi64 ? 72 : 44));
static_assert(offsetof(AEffect, initialDelay) == (kAbi64 ? 80 : 48));
static_assert(offsetof(AEffect, realQualities) == (kAbi64 ? 84 : 52));
static_assert(offsetof(AEffect, offQualities) == (kAbi64 ? 88 : 56));
static_assert(offsetof(AEffect, ioRatio) == (kAbi64 ? 92 : 60));
static_assert(offsetof(AEffect, object) == (kAbi64 ? 96 : 64));
static_assert(offsetof(AEffect, user) == (kAbi64 ? 104 : 68));
static_assert(offsetof(AEffect, uniqueID) == (kAbi64 ? 112 : 72));
static_assert(offsetof(AEffect, version) == (kAbi64 ? 116 : 76));
static_assert(offsetof(AEffect, processReplacing) == (kAbi64 ? 120 : 80));
static_assert(offsetof(AEffect, processDoubleReplacing) == (kAbi64 ? 128 : 84));
static_assert(offsetof(AEffect, future) == (kAbi64 ? 136 : 88));
// 136 + 56 = 192 and 88 + 56 = 144. The checks catch moved or resized fields, but not a type
// swapped for another of equal size, such as ioRatio turned into an integer.
static_assert(sizeof(AEffect) == (kAbi64 ? 192 : 144));

static_assert(offsetof(VstTimeInfo, samplePos) == 0);
static_assert(offsetof(VstTimeInfo, sampleRate) == 8);
static_assert(offsetof(VstTimeInfo, nanoSeconds) == 16);
static_assert(offsetof(VstTimeInfo, ppqPos) == 24);
static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, barStartPos) == 40);
static_assert(offsetof(VstTimeInfo, cycleStartPos) == 48);
static_assert(offsetof(VstTimeInfo, cycleEndPos) == 56);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, timeSigDenominator) == 68);
static_assert(offsetof(VstTimeInfo, smpteOffset) == 72);
static_assert(offsetof(VstTimeInfo, smpteFrameRate) == 76);
static_assert(offsetof(VstTimeInfo, samplesToNextClock) == 80);
static_assert(offsetof(VstTimeInfo, flags) == 84);
// Eight doubles and six 32-bit integers give 64 + 24 = 88. With no pointers inside, one set of
// offsets serves both builds.
static_assert(sizeof(VstTimeInfo) == 88);

static_assert(offsetof(VstEvent, type) == 0);
static_assert(offsetof(VstEvent, byteSize) == 4);
static_assert(offsetof(VstEvent, deltaFrames) == 8);
static_assert(offsetof(VstEvent, flags) == 12);
static_assert(offsetof(VstEvent, data) == 16);
static_assert(sizeof(VstEvent) == 32);

static_assert(offsetof(VstEvents, numEvents) == 0);
static_assert(offsetof(VstEvents, reserved) == (kAbi64 ? 8 : 4));
static_assert(offsetof(VstEvents, events) == (kAbi64 ? 16 : 8));
static_assert(sizeof(VstEvents) == (kAbi64 ? 32 : 16));

static_assert(offsetof(VstMidiEvent, type) == 0);
static_assert(offsetof(VstMidiEvent, byteSize) == 4);
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, flags) == 12);
static_assert(offsetof(VstMidiEvent, noteLength) == 16);
static_assert(offsetof(VstMidiEvent, noteOffset) == 20);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(offsetof(VstMidiEvent, noteOffVelocity) == 29);
static_assert(offsetof(VstMidiEvent, reserved1) == 30);
static_assert(offsetof(VstMidiEvent, reserved2) == 31);
// The total and the first four offsets must match VstEvent, or the cast from one to the other
// would read the wrong bytes.
static_assert(sizeof(VstMidiEvent) == 32);

static_assert(offsetof(VstPinProperties, label) == 0);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, arrangementType) == 68);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(offsetof(VstPinProperties, future) == 80);
static_assert(sizeof(VstPinProperties) == 128);

static_assert(offsetof(VstParameterProperties, stepFloat) == 0);
static_assert(offsetof(VstParameterProperties, smallStepFloat) == 4);
static_assert(offsetof(VstParameterProperties, largeStepFloat) == 8);
static_assert(offsetof(VstParameterProperties, label) == 12);
// The label ends at 12 + 64 = 76, already a multiple of 4, so no padding comes before flags.
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, minInteger) == 80);
static_assert(offsetof(VstParameterProperties, maxInteger) == 84);
static_assert(offsetof(VstParameterProperties, stepInteger) == 88);
static_assert(offsetof(VstParameterProperties, largeStepInteger) == 92);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, category) == 106);
static_assert(offsetof(VstParameterProperties, numParametersInCategory) == 108);
static_assert(offsetof(VstParameterProperties, reserved) == 110);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);
static_assert(offsetof(VstParameterProperties, future) == 136);
static_assert(sizeof(VstParameterProperties) == 152);

}  // namespace mpc
