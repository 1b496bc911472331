// The parameter store: descriptors, normalized cells and the default virtual operations.
#include "instrument/parameter_store.h"

namespace mpc {

// Keeps the descriptors in params and each one's normalized value in the cell with the same index.
// Plain values are converted on the way in and out, not stored. Both setters meet in
// setNormalizedValue, which clamps, stores and then notifies through parameterChanged.
ParameterStore::~ParameterStore() { params.clear(); }

void ParameterStore::parameterChanged(std::int32_t, float) {}
void ParameterStore::getStateExtension(std::vector<std::uint8_t>&) {}
void ParameterStore::setStateExtension(const std::uint8_t*, std::size_t) {}

std::int32_t ParameterStore::addParameter(const ParamSpec& spec) {
    if (parameterCount() >= kParameterCapacity) return -1;
    const std::int32_t index = parameterCount();
    params.push_back(spec);
    // Registration fills the cell directly, so parameterChanged is not called for the default.
    storeRelaxed(values[index], normalizedFromPlain(spec, spec.defaultValue));
    return index;
}

std::int32_t ParameterStore::addReadOnlyParameter(ParamSpec spec) {
    spec.automatable = false;
    return addParameter(spec);
}

void ParameterStore::addTableParameters() {
    for (const ParamSpec& spec : parameterSpecs()) addParameter(spec);
}

float ParameterStore::normalizedValue(std::int32_t index) const {
    if (!validParameter(index)) return 0.0f;
    return loadRelaxed(values[index]);
}

float ParameterStore::plainValue(std::int32_t index) const {
    if (!validParameter(index)) return 0.0f;
    return plainFromNormalized(params[static_cast<std::size_t>(index)], normalizedValue(index));
}

void ParameterStore::setNormalizedValue(std::int32_t index, float normalized) {
    if (!validParameter(index)) return;
    const float v = clampNormalized(normalized);
    storeRelaxed(values[index], v);
    // The cell keeps the unrounded position, but the callback gets the stepped value: an Integer
    // of 0..10 set to 3.4 holds 0.34 and reports 3.
    parameterChanged(index, plainFromNormalized(params[static_cast<std::size_t>(index)], v));
}

void ParameterStore::setPlainValue(std::int32_t index, float plain) {
    if (!validParameter(index)) return;
    setNormalizedValue(index, normalizedFromPlain(params[static_cast<std::size_t>(index)], plain));
}

}  // namespace mpc
