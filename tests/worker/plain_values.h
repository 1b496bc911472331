// A shell's value store in its simplest form for composer tests: plain values, every one read
// and written whole, the genre at Hyperpop.
#pragma once

#include <atomic>

#include "worker/composer.h"

namespace mpc::test {

struct PlainValues {
    std::atomic<float> plain[parameterTotal];
    PlainValues() {
        for (auto& v : plain) v.store(0.0f);
        plain[paramGenre].store(1.0f);  // Hyperpop
    }
    ValuePort port() {
        ValuePort out;
        out.context = this;
        out.count = parameterTotal;
        out.read = [](void* c, std::int32_t i) { return static_cast<PlainValues*>(c)->plain[i].load(); };
        out.write = [](void* c, std::int32_t i, float v) { static_cast<PlainValues*>(c)->plain[i].store(v); };
        return out;
    }
};

}  // namespace mpc::test
