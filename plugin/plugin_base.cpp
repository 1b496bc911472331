// mpc::Plugin: parameter store, default virtual operations and the host's audio call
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

// Marks an audio call in progress for its whole length (set first, cleared last).
class AudioCallScope {
public:
    explicit AudioCallScope(std::atomic<bool>& flag) : flag_(flag) { flag_.store(true); }
    ~AudioCallScope() { flag_.store(false); }
    AudioCallScope(const AudioCallScope&) = delete;
    AudioCallScope& operator=(const AudioCallScope&) = delete;

private:
    std::atomic<bool>& flag_;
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
    block.hasTimeInfo = true;
    block.playing = (info.flags & kVstTransportPlaying) != 0;
    block.cycleActive = (info.flags & kVstTransportCycleActive) != 0;
    block.recording = (info.flags & kVstTransportRecording) != 0;
    block.samplePos = info.samplePos;
    // A position outside the range the transport can step through is no position.
    block.ppqPosValid = (info.flags & kVstPpqPosValid) != 0 && plausibleBeats(info.ppqPos);
    block.tempoValid = (info.flags & kVstTempoValid) != 0;
    if (block.ppqPosValid) block.ppqPos = info.ppqPos;
    if (block.tempoValid) block.tempo = info.tempo;
    if (info.flags & kVstBarsValid) block.barStartPos = info.barStartPos;
    if (info.flags & kVstCyclePosValid) {
        block.cycleStartPos = info.cycleStartPos;
        block.cycleEndPos = info.cycleEndPos;
    }
    if (info.flags & kVstTimeSigValid) {
        block.timeSigNumerator = info.timeSigNumerator;
        block.timeSigDenominator = info.timeSigDenominator;
    }
}

}  // namespace

Plugin::~Plugin() {
    chunk.clear();
    programs.clear();
    params.clear();
}

void Plugin::prepare(std::int32_t, double) {}
void Plugin::reset() {}
void Plugin::parameterChanged(std::int32_t, float) {}
void Plugin::getStateExtension(std::vector<std::uint8_t>&) {}
void Plugin::setStateExtension(const std::uint8_t*, std::size_t) {}
bool Plugin::displayText(std::int32_t, std::string&, float) { return false; }

std::int32_t Plugin::addParameter(const ParamSpec& spec) {
    if (parameterCount() >= kParameterCapacity) return -1;
    const std::int32_t index = parameterCount();
    params.push_back(spec);
    storeRelaxed(values[index], normalizedFromPlain(spec, spec.defaultValue));
    return index;
}

std::int32_t Plugin::addReadOnlyParameter(ParamSpec spec) {
    spec.automatable = false;
    return addParameter(spec);
}

void Plugin::addProgram(std::string name, std::vector<float> programValues) {
    programs.push_back(Program{std::move(name), std::move(programValues)});
}

float Plugin::normalizedValue(std::int32_t index) const {
    if (!validParameter(index)) return 0.0f;
    return loadRelaxed(values[index]);
}

float Plugin::plainValue(std::int32_t index) const {
    if (!validParameter(index)) return 0.0f;
    return plainFromNormalized(params[static_cast<std::size_t>(index)], normalizedValue(index));
}

void Plugin::setNormalizedValue(std::int32_t index, float normalized) {
    if (!validParameter(index)) return;
    const float v = clampNormalized(normalized);
    storeRelaxed(values[index], v);
    parameterChanged(index, plainFromNormalized(params[static_cast<std::size_t>(index)], v));
}

void Plugin::setPlainValue(std::int32_t index, float plain) {
    if (!validParameter(index)) return;
    setNormalizedValue(index, normalizedFromPlain(params[static_cast<std::size_t>(index)], plain));
}

std::string Plugin::displayString(std::int32_t index) {
    if (!validParameter(index)) return std::string();
    const float plain = plainValue(index);
    std::string text;
    if (!displayText(index, text, plain)) text = defaultText(params[static_cast<std::size_t>(index)], plain);
    return text;
}

static_assert(std::atomic<std::thread::id>::is_always_lock_free, "the audio call records its thread without a lock");

void Plugin::prepareForHost(double rate, std::int32_t size) {
    // Two flags, each set before the other is read (sequentially consistent): either the audio
    // call sees `preparing` and stays out, or this sees `inAudioCall` and waits for it to end.
    preparing.store(true);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (inAudioCall.load()) {
        if (audioThread.load(std::memory_order_relaxed) == std::this_thread::get_id() ||
            std::chrono::steady_clock::now() > giveUp) {
            // Called from inside the audio call itself (a host's time callback), or that call
            // does not end: leave the preparing to the next audio call instead of waiting.
            if (rate > 0.0) sampleRate = rate;
            if (size > 0) blockSize = size;
            prepared.store(false);
            preparing.store(false);
            return;
        }
        std::this_thread::yield();
    }
    if (rate > 0.0) sampleRate = rate;
    if (size > 0) blockSize = size;
    prepare(blockSize, sampleRate);
    prepared.store(true);
    preparing.store(false);
}

void Plugin::processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames) {
    if (sampleFrames <= 0) return;
    AudioCallScope audioCall(inAudioCall);
    audioThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    if (preparing.load()) {
        // The host is changing the rate on another thread right now: one block of silence.
        clearOutputs(inputs, outputs, numInputs, numOutputs, sampleFrames);
        return;
    }
    FlushToZeroScope flushToZero;

    if (!prepared) {
        // Only an object that never prepared where its rate was set gets here.
        prepare(blockSize > 0 ? blockSize : sampleFrames, sampleRate);
        prepared.store(true);
    }
    if (stateChanged.exchange(false)) reset();
    if (sampleFrames > blockSize) blockSize = sampleFrames;

    const std::int32_t eventCount = std::min(std::max(midiInCount, 0), kMidiQueueSize);
    sortByOffset(midiIn, eventCount);
    for (std::int32_t i = 0; i < eventCount; ++i) {
        if (midiIn[i].deltaFrames >= sampleFrames) midiIn[i].deltaFrames = sampleFrames - 1;
    }

    ProcessBlock block;
    block.inputs = inputs;
    block.outputs = outputs;
    block.numInputs = numInputs;
    block.numOutputs = numOutputs;
    block.frames = sampleFrames;
    block.events = midiIn;
    block.eventCount = eventCount;
    block.sampleRate = sampleRate;

    if (hostCallback != nullptr && effect != nullptr) {
        const VstIntPtr answer = hostCallback(
            effect, audioMasterGetTime, 0,
            kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid,
            nullptr, 0.0f);
        if (answer != 0) readTimeInfo(*reinterpret_cast<const VstTimeInfo*>(answer), block);
    }

    clearOutputs(inputs, outputs, numInputs, numOutputs, sampleFrames);

    process(block);
    midiInCount = 0;
}

}  // namespace mpc
