// One relaxed atomic load or store of a plain field that another thread reads or writes without a
// lock (display read-outs of the engine, parameter cells): on every target a plain move, and race
// detectors know the sharing is intended. Readers see either the old or the new value.
#pragma once

namespace mpc {

template <class T>
inline void storeRelaxed(T& field, T value) {
    __atomic_store(&field, &value, __ATOMIC_RELAXED);
}

template <class T>
inline T loadRelaxed(const T& field) {
    T value;
    __atomic_load(&field, &value, __ATOMIC_RELAXED);
    return value;
}

}  // namespace mpc
