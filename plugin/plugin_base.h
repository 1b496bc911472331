// mpc::Plugin: the VST side of the plug-in object over its parameter store
// (instrument/parameter_store.h). It holds the identity, the programs, the host's rate and block
// size, the audio gate, the incoming MIDI queue and the state-chunk buffer, and defines the
// virtual operations through which the derived shell (plugin/veldmoor.h, over the instrument)
// prepares, renders and formats values.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/midi_event.h"
#include "engine/parameters.h"
#include "instrument/parameter_store.h"
#include "instrument/programs.h"
#include "plugin/vst_abi.h"

namespace mpc {

constexpr std::int32_t kMidiQueueSize = 1024;  // incoming MIDI messages held until the next block

// What one host audio call hands to process. Built on the stack for that call.
struct ProcessBlock {
    float** outputs = nullptr;  // host output buffers
    std::int32_t numOutputs = 0;
    std::int32_t frames = 0;
    const MidiInEvent* events = nullptr;  // the incoming queue, sorted by deltaFrames
    std::int32_t eventCount = 0;
    bool playing = false;  // the host's transport runs
    bool tempoValid = false;
    bool ppqPosValid = false;
    double tempo = 120.0;      // beats per minute
    double ppqPos = 0.0;       // position in quarter notes
    bool cycleActive = false;  // the host loops from cycleStart to cycleEnd (quarter notes)
    double cycleStart = 0.0;
    double cycleEnd = 0.0;
};

class Plugin : public ParameterStore {
public:
    Plugin() = default;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Virtual operations beside the store's (parameterChanged and the state extension).
    ~Plugin() override;
    virtual void prepare(std::int32_t maxBlockSize, double rate);
    virtual void reset();
    virtual void process(const ProcessBlock& block) = 0;
    virtual bool displayText(std::int32_t index, std::string& text, float plain);

    // The parameters are added by the derived constructor (addParameter, addTableParameters).
    void addProgram(std::string name, std::vector<float> programValues);
    // The display text of a parameter's current value: displayText, else defaultText.
    std::string displayString(std::int32_t index);

    // The audio gate: how host threads change what a render reads (the rate, the block size and
    // the engine state they size, and a reset) without ever doing it under a running render.
    //
    // One atomic word, `audioGate`: open, rendering or changing. An audio call takes it from
    // open to rendering before it reads anything and back to open when it ends; finding it
    // changing (or already rendering), the call outputs silence and returns, touching nothing,
    // and it never waits or spins. A host thread takes it from open to changing before it
    // writes anything a render reads and back to open after; host threads take `hostMutex`
    // first, so there is at most one of them at a time and none can open the gate while
    // another is still changing.
    //
    // A host thread finding an audio call running waits for it to end, at most a second.
    // If the call does not end by then (or the host makes the change from inside that call,
    // from its time callback), the host thread gives up: it writes nothing, the change stays
    // pending, and the audio thread keeps rendering at the rate and size it was prepared for,
    // allocating nothing (it never prepares a change it finds pending). The pending change is
    // made by the next host call that finds the gate open: the next rate, block size, suspend
    // or resume, and any other dispatcher call except effProcessEvents, made on a thread that
    // is not the audio thread. A resume that gave up leaves its reset to the audio thread
    // instead, which resets (without allocating) before its next render.

    // Takes a new sample rate and block size (0 keeps the current one), prepares for them and
    // marks the object prepared, behind the gate. Called where the host sets them (and by the
    // derived constructor for the defaults), so the audio thread never has to: preparing sizes
    // the engine's lines, which allocates.
    void prepareForHost(double rate = 0.0, std::int32_t size = 0);
    // effMainsChanged: a resume makes any pending change, resets and drops the queued MIDI
    // input; a suspend makes any pending change.
    void resumeForHost();
    void suspendForHost();
    // Makes a pending change if the gate is open at once; never waits for an audio call. Does
    // nothing on the audio thread (between its calls it is still the audio thread).
    void makePendingChange();

    // Program selection (effSetProgram): every parameter takes the program's value and the
    // next block resets. An index out of range changes nothing.
    void selectProgram(std::int32_t program);

    // The host's audio call: the gate, flush-to-zero, prepare when never prepared, reset after a
    // state load or a resume, the sorted MIDI queue, host time, cleared outputs, then process.
    void processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames);

    // Identity, set by the derived class.
    AEffect* effect = nullptr;
    AudioMasterCallback hostCallback = nullptr;
    const char* effectName = nullptr;
    const char* vendorName = nullptr;
    std::int32_t uniqueId = 0;
    std::int32_t version = 0;
    bool isSynth = false;
    std::int32_t numInputs = 0;
    std::int32_t numOutputs = 0;
    std::int32_t initialDelay = 0;

    std::vector<Program> programs;
    std::int32_t currentProgram = 0;

    // The rate and block size prepared for. Written behind the gate only (the audio call grows
    // blockSize to its longest block), read by the audio call.
    double sampleRate = 44100.0;
    std::int32_t blockSize = 128;
    std::atomic<bool> prepared{false};

    enum : int { gateOpen = 0, gateRendering = 1, gateChanging = 2 };
    std::atomic<int> audioGate{gateOpen};
    std::atomic<std::thread::id> audioThread{};  // the thread of the latest audio call
    std::mutex hostMutex;                        // host threads only: one change at a time
    // The change asked for and not made yet (under hostMutex): 0 keeps the current value.
    double pendingRate = 0.0;
    std::int32_t pendingBlockSize = 0;
    std::atomic<bool> changePending{false};   // a rate or block size waits to be prepared for
    std::atomic<bool> resetRequested{false};  // the audio call resets before its next render
    std::atomic<bool> dropQueuedMidi{false};  // a resume: the queued MIDI input is dropped
    std::atomic<bool> stateChanged{false};    // a program or chunk replaced values (taken, no reset)

    std::vector<std::uint8_t> chunk;  // lent to the host by effGetChunk

    // The incoming MIDI queue, the audio thread's (effProcessEvents and processReplacing): other
    // threads drop its contents through dropQueuedMidi only.
    MidiInEvent midiIn[kMidiQueueSize] = {};
    std::int32_t midiInCount = 0;
};

// The four-character code with the first character in the most significant byte.
constexpr std::int32_t fourCharCode(char a, char b, char c, char d) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

}  // namespace mpc
