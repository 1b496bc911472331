// mpc::Plugin: default virtual operations and the host's audio call
// (flush-to-zero, prepare, sorted MIDI queue, host time, cleared outputs, process).
#include "plugin/plugin_base.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "engine/flush_to_zero.h"
#include "engine/transport.h"

namespace mpc {

namespace {

// How long a host thread waits for a running audio call to end before it leaves its change
// pending (see Plugin's audio gate).
constexpr auto kAudioCallWait = std::chrono::seconds(1);

// Holds the audio gate for an audio call and opens it again when the call ends.
class AudioCallScope {
public:
    explicit AudioCallScope(std::atomic<int>& gate) : gate_(gate) {}
    ~AudioCallScope() { gate_.store(Plugin::gateOpen, std::memory_order_release); }
    AudioCallScope(const AudioCallScope&) = delete;
    AudioCallScope& operator=(const AudioCallScope&) = delete;

private:
    std::atomic<int>& gate_;
};

// Closes the audio gate for a host thread's change (the caller holds hostMutex), waiting for a
// running audio call at most kAudioCallWait, or not at all when `wait` is false or the call is
// this thread's own. True when the gate is now the caller's; then the destructor opens it.
class ChangeScope {
public:
    ChangeScope(Plugin& plugin, bool wait) : gate_(plugin.audioGate) {
        const auto giveUp = std::chrono::steady_clock::now() + kAudioCallWait;
        for (;;) {
            int expected = Plugin::gateOpen;
            if (gate_.compare_exchange_strong(expected, Plugin::gateChanging, std::memory_order_acquire)) {
                closed_ = true;
                return;
            }
            // Rendering: hostMutex keeps every other host thread out, so it is an audio call.
            if (!wait || plugin.audioThread.load(std::memory_order_relaxed) == std::this_thread::get_id() ||
                std::chrono::steady_clock::now() > giveUp) {
                return;
            }
            std::this_thread::yield();
        }
    }
    ~ChangeScope() {
        if (closed_) gate_.store(Plugin::gateOpen, std::memory_order_release);
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

    bool closed() const { return closed_; }

private:
    std::atomic<int>& gate_;
    bool closed_ = false;
};

// Zeroes every output buffer that is not also an input.
void clearOutputs(float** inputs, float** outputs, std::int32_t numInputs, std::int32_t numOutputs,
                  std::int32_t frames) {
    if (outputs == nullptr) return;
    for (std::int32_t c = 0; c < numOutputs; ++c) {
        float* out = outputs[c];
        if (out == nullptr) continue;
        bool isInput = false;
        if (inputs != nullptr) {
            for (std::int32_t i = 0; i < numInputs; ++i) isInput = isInput || inputs[i] == out;
        }
        if (!isInput) std::fill(out, out + frames, 0.0f);
    }
}

// Stable insertion sort by deltaFrames: equal offsets keep their arrival order.
void sortByOffset(MidiInEvent* events, std::int32_t count) {
    for (std::int32_t i = 1; i < count; ++i) {
        const MidiInEvent moving = events[i];
        std::int32_t j = i - 1;
        while (j >= 0 && events[j].deltaFrames > moving.deltaFrames) {
            events[j + 1] = events[j];
            --j;
        }
        events[j + 1] = moving;
    }
}

void readTimeInfo(const VstTimeInfo& info, ProcessBlock& block) {
    block.playing = (info.flags & kVstTransportPlaying) != 0;
    // A position outside the range the transport can step through is no position.
    block.ppqPosValid = (info.flags & kVstPpqPosValid) != 0 && plausibleBeats(info.ppqPos);
    block.tempoValid = (info.flags & kVstTempoValid) != 0;
    if (block.ppqPosValid) block.ppqPos = info.ppqPos;
    if (block.tempoValid) block.tempo = info.tempo;
    block.cycleActive = (info.flags & kVstTransportCycleActive) != 0 && (info.flags & kVstCyclePosValid) != 0;
    if (block.cycleActive) {
        block.cycleStart = info.cycleStartPos;
        block.cycleEnd = info.cycleEndPos;
    }
}

}  // namespace

Plugin::~Plugin() {
    chunk.clear();
    programs.clear();
}

void Plugin::prepare(std::int32_t, double) {}
void Plugin::reset() {}
bool Plugin::displayText(std::int32_t, std::string&, float) { return false; }

void Plugin::addProgram(std::string name, std::vector<float> programValues) {
    programs.push_back(Program{std::move(name), std::move(programValues)});
}

std::string Plugin::displayString(std::int32_t index) {
    if (!validParameter(index)) return std::string();
    const float plain = plainValue(index);
    std::string text;
    if (!displayText(index, text, plain)) text = defaultText(params[static_cast<std::size_t>(index)], plain);
    return text;
}

static_assert(std::atomic<std::thread::id>::is_always_lock_free,
              "the audio call records its thread without a lock");
static_assert(std::atomic<int>::is_always_lock_free, "the audio call takes the gate without a lock");

namespace {

// Prepares for the pending rate and block size (the caller holds hostMutex and the closed gate).
void makeChange(Plugin& plugin) {
    if (plugin.pendingRate > 0.0) plugin.sampleRate = plugin.pendingRate;
    if (plugin.pendingBlockSize > 0) plugin.blockSize = plugin.pendingBlockSize;
    plugin.prepare(plugin.blockSize, plugin.sampleRate);
    plugin.pendingRate = 0.0;
    plugin.pendingBlockSize = 0;
    plugin.prepared.store(true);
    plugin.changePending.store(false);
}

}  // namespace

void Plugin::prepareForHost(double rate, std::int32_t size) {
    const std::lock_guard<std::mutex> lock(hostMutex);
    if (rate > 0.0) pendingRate = rate;
    if (size > 0) pendingBlockSize = size;
    changePending.store(true);
    const ChangeScope change(*this, true);
    if (change.closed()) makeChange(*this);
}

void Plugin::resumeForHost() {
    const std::lock_guard<std::mutex> lock(hostMutex);
    dropQueuedMidi.store(true);  // taken by the audio thread before it next touches the queue
    const ChangeScope change(*this, true);
    if (!change.closed()) {
        resetRequested.store(true);
        return;
    }
    if (changePending.load() || !prepared.load()) makeChange(*this);
    reset();
    resetRequested.store(false);
}

void Plugin::suspendForHost() {
    const std::lock_guard<std::mutex> lock(hostMutex);
    if (!changePending.load()) return;
    const ChangeScope change(*this, true);
    if (change.closed()) makeChange(*this);
}

void Plugin::makePendingChange() {
    if (!changePending.load()) return;
    if (audioThread.load(std::memory_order_relaxed) == std::this_thread::get_id()) return;
    const std::lock_guard<std::mutex> lock(hostMutex);
    if (!changePending.load()) return;  // made meanwhile by the host thread that held the lock
    const ChangeScope change(*this, false);
    if (change.closed()) makeChange(*this);
}

void Plugin::processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames) {
    if (sampleFrames <= 0) return;
    audioThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    int expected = gateOpen;
    if (!audioGate.compare_exchange_strong(expected, gateRendering, std::memory_order_acquire)) {
        // A host thread is changing the rate, the block size or the engine right now (or this
        // call runs inside another one): one block of silence, nothing else touched.
        clearOutputs(inputs, outputs, numInputs, numOutputs, sampleFrames);
        return;
    }
    const AudioCallScope audioCall(audioGate);
    FlushToZeroScope flushToZero;

    if (!prepared) {
        // Only an object that never prepared where its rate was set gets here.
        prepare(blockSize > 0 ? blockSize : sampleFrames, sampleRate);
        prepared.store(true);
    }
    // A program or a loaded chunk replaced values: they take effect in this block as any value
    // does, and the engine plays on. The voices sounding ring on and the song the worker composes
    // for the new values joins the one in play as a roll's does; a reset would cut them to silence.
    stateChanged.store(false);
    if (resetRequested.exchange(false)) reset();
    if (dropQueuedMidi.exchange(false)) midiInCount = 0;
    if (sampleFrames > blockSize) blockSize = sampleFrames;

    const std::int32_t eventCount = std::min(std::max(midiInCount, 0), kMidiQueueSize);
    sortByOffset(midiIn, eventCount);
    for (std::int32_t i = 0; i < eventCount; ++i) {
        if (midiIn[i].deltaFrames >= sampleFrames) midiIn[i].deltaFrames = sampleFrames - 1;
    }

    ProcessBlock block;
    block.outputs = outputs;
    block.numOutputs = numOutputs;
    block.frames = sampleFrames;
    block.events = midiIn;
    block.eventCount = eventCount;

    if (hostCallback != nullptr && effect != nullptr) {
        const VstIntPtr answer = hostCallback(
            effect, audioMasterGetTime, 0,
            kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid, nullptr,
            0.0f);
        if (answer != 0) readTimeInfo(*reinterpret_cast<const VstTimeInfo*>(answer), block);
    }

    clearOutputs(inputs, outputs, numInputs, numOutputs, sampleFrames);

    process(block);
    midiInCount = 0;
}

}  // namespace mpc
