// mpc::ParameterStore: the parameter descriptors with one normalized value cell each, as a VST
// host sees them (and the command-line tool's sheet, which writes the VST's state chunk), and the
// state the chunk carries beyond the values: the song-request record, through the virtual
// state-extension operations.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/parameters.h"
#include "engine/shared_field.h"
#include "instrument/param_spec.h"

namespace mpc {

constexpr std::int32_t kParameterCapacity = parameterTotal;  // value cells a store holds

class ParameterStore {
public:
    ParameterStore() = default;
    ParameterStore(const ParameterStore&) = delete;
    ParameterStore& operator=(const ParameterStore&) = delete;
    virtual ~ParameterStore();

    // Called with the plain value a cell now holds after every store.
    virtual void parameterChanged(std::int32_t index, float plain);
    // The state beyond the parameter values (empty here): written after them, handed back
    // when a state is loaded.
    virtual void getStateExtension(std::vector<std::uint8_t>& out);
    virtual void setStateExtension(const std::uint8_t* bytes, std::size_t length);

    // Appends a descriptor with its cell at the default. Returns the new index, or -1 (and adds
    // nothing) once all kParameterCapacity cells are taken.
    std::int32_t addParameter(const ParamSpec& spec);
    std::int32_t addReadOnlyParameter(ParamSpec spec);
    // Every parameter of the table (engine/parameters.h), in index order.
    void addTableParameters();

    std::int32_t parameterCount() const { return static_cast<std::int32_t>(params.size()); }
    bool validParameter(std::int32_t index) const { return index >= 0 && index < parameterCount(); }

    // Normalized value of a parameter (0 for an index out of range).
    float normalizedValue(std::int32_t index) const;
    // Plain value of a parameter through its descriptor (0 for an index out of range).
    float plainValue(std::int32_t index) const;
    // Stores a normalized value (clamped) and calls parameterChanged; ignores a bad index.
    void setNormalizedValue(std::int32_t index, float normalized);
    // Stores normalizedFromPlain(plain), clamped, then calls parameterChanged with the plain
    // value the cell now holds; ignores a bad index.
    void setPlainValue(std::int32_t index, float plain);

    std::vector<ParamSpec> params;
    // One cell per parameter, normalized. Cells are shared between threads without a lock: every
    // access is one relaxed atomic load or store (loadRelaxed, storeRelaxed), so readers see
    // either the old or the new value and race detectors know the sharing is intended.
    float values[kParameterCapacity] = {};
    // Advanced (release) after a program or a loaded state wrote the value cells, read-outs
    // included, so whoever publishes read-outs writes them again.
    std::atomic<std::uint32_t> valuesOverwritten{0};
};

}  // namespace mpc
