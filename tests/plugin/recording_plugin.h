// A minimal Plugin for unit tests of the base layer: a few parameters, optional extension
// bytes, and a record of every virtual call (prepare, reset, process, parameterChanged,
// setStateExtension), linked to a local host record so the dispatcher can be called directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/dispatcher.h"
#include "plugin/plugin_base.h"

namespace mpc::testing {

class RecordingPlugin : public Plugin {
public:
    RecordingPlugin();
    ~RecordingPlugin() override;

    void prepare(std::int32_t maxBlockSize, double rate) override;
    void reset() override;
    void process(const ProcessBlock& block) override;
    void parameterChanged(std::int32_t index, float plain) override;
    void getStateExtension(std::vector<std::uint8_t>& out) override;
    void setStateExtension(const std::uint8_t* bytes, std::size_t length) override;

    VstIntPtr dispatch(std::int32_t opcode, std::int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    AEffect record = {};  // effect points here; never closed through effClose

    struct PrepareCall {
        std::int32_t blockSize;
        double sampleRate;
    };
    std::vector<PrepareCall> prepareCalls;
    int resetCalls = 0;
    int processCalls = 0;
    ProcessBlock lastBlock;
    double processRate = 0.0;             // the rate the latest block was processed at
    std::vector<MidiInEvent> lastEvents;  // copy of the events handed to process
    bool outputsWereZero = false;         // every cleared output read 0 inside process
    bool flushToZeroInProcess = false;    // a denormal product became 0 inside process
    std::vector<std::pair<std::int32_t, float>> changes;
    std::vector<std::uint8_t> extensionOut;               // what getStateExtension appends
    std::vector<std::vector<std::uint8_t>> extensionsIn;  // what setStateExtension received
};

// A denormal product computed here: true when it flushed to zero.
bool denormalsFlush();

}  // namespace mpc::testing
