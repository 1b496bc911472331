// RecordingPlugin: the base layer's test double.
#include "tests/plugin/recording_plugin.h"

namespace mpc::testing {

bool denormalsFlush() {
    // The volatile operands keep the compiler from working out the product at build time, so the
    // multiplication runs in the calling thread's current floating-point mode.
    volatile float a = 1e-30f;
    volatile float b = 1e-10f;
    const float product = a * b;  // 1e-40 is below the smallest normal float
    return product == 0.0f;
}

RecordingPlugin::RecordingPlugin() {
    effectName = "Recorder";
    vendorName = "Tests";
    numOutputs = 2;
    ParamSpec volume;
    volume.key = "volume";
    volume.name = "Volume";
    volume.defaultValue = 0.5f;
    // Indices follow the order of the add calls, so moving one renumbers the parameters after it.
    addParameter(volume);  // 0
    addParameter(makeChoiceSpec("delaytime", "Delay Time", {"1/16", "1/8", "1/8 Dot", "1/4", "1/8T", "1/4T"},
                                2));  // 1
    ParamSpec shift;
    shift.kind = ParamKind::Integer;
    shift.key = "keyshift";
    shift.name = "Key Shift";
    shift.min = -12.0f;
    shift.max = 12.0f;
    shift.decimals = 0;
    addParameter(shift);  // 2
    ParamSpec info;
    info.key = "infochords";
    info.name = "Chord Info";
    addReadOnlyParameter(info);  // 3
    info.name = "Chords Info";
    addReadOnlyParameter(info);  // 4, same key
    record.magic = kEffectMagic;
    record.object = static_cast<Plugin*>(this);
    // The record is a member, so this pointer is valid only as long as this object stays alive at
    // the same address.
    effect = &record;
}

RecordingPlugin::~RecordingPlugin() = default;

void RecordingPlugin::prepare(std::int32_t maxBlockSize, double rate) {
    prepareCalls.push_back({maxBlockSize, rate});
}

void RecordingPlugin::reset() { ++resetCalls; }

void RecordingPlugin::process(const ProcessBlock& block) {
    ++processCalls;
    // Copies the block's pointers, not what they point to; the events get their own copy below so
    // that tests can read them after the call.
    lastBlock = block;
    processRate = sampleRate;
    lastEvents.assign(block.events, block.events + block.eventCount);
    // Stays true when there is nothing to check: no output array, null channels or zero frames.
    outputsWereZero = true;
    if (block.outputs != nullptr) {
        for (std::int32_t c = 0; c < block.numOutputs; ++c) {
            const float* out = block.outputs[c];
            if (out == nullptr) continue;
            for (std::int32_t i = 0; i < block.frames; ++i)
                outputsWereZero = outputsWereZero && out[i] == 0.0f;
        }
    }
    // Measured inside the call because the flush mode belongs to the thread and may differ once
    // process has returned.
    flushToZeroInProcess = denormalsFlush();
}

void RecordingPlugin::parameterChanged(std::int32_t index, float plain) {
    changes.emplace_back(index, plain);
}

void RecordingPlugin::getStateExtension(std::vector<std::uint8_t>& out) {
    out.insert(out.end(), extensionOut.begin(), extensionOut.end());
}

void RecordingPlugin::setStateExtension(const std::uint8_t* bytes, std::size_t length) {
    // A zero-length extension still adds an entry, so the number of entries equals the number of
    // calls.
    extensionsIn.emplace_back(bytes, bytes + length);
}

VstIntPtr RecordingPlugin::dispatch(std::int32_t opcode, std::int32_t index, VstIntPtr value, void* ptr,
                                    float opt) {
    // The qualifier is needed: inside this member, a plain dispatch would find the member itself
    // and hide the free function.
    return mpc::dispatch(&record, opcode, index, value, ptr, opt);
}

}  // namespace mpc::testing
