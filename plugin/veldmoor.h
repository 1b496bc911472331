// Veldmoor, the concrete VST instrument: the host-facing shell around the instrument
// (instrument/instrument.h), to which it hands its normalized value cells as plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "instrument/instrument.h"
#include "plugin/parameter_table.h"
#include "plugin/plugin_base.h"

namespace mpc {

constexpr std::int32_t kExtensionBytes = 76;       // the "VDM1" state extension
constexpr std::int32_t kMonoScratchFrames = 8192;  // mono fold: frames rendered per block at most

class Veldmoor : public Plugin {
public:
    // Builds engine, parameters and programs, composes the start-up song and starts the worker
    // last. Throws std::bad_alloc or std::system_error when that fails (nothing is left behind).
    Veldmoor();
    // Stops and joins the worker before anything it uses is freed.
    ~Veldmoor() override;

    void prepare(std::int32_t maxBlockSize, double rate) override;
    void reset() override;
    void process(const ProcessBlock& block) override;
    void getStateExtension(std::vector<std::uint8_t>& out) override;
    void setStateExtension(const std::uint8_t* bytes, std::size_t length) override;
    bool displayText(std::int32_t index, std::string& text, float plain) override;

    Instrument core;  // the engine and the composer; its composer is made once the table exists
    // Mono fold scratch (the right channel when a host passes one buffer for both outputs).
    // Per instance rather than per thread: thread-local storage in a loaded library is
    // allocated by the C library on a thread's first access, which the audio thread must not
    // do; a host never runs one instance's audio call on two threads at once.
    float monoScratch[kMonoScratchFrames] = {};
};

}  // namespace mpc
