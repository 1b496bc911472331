// xorshift64* streams and their draws; every mapping from integers to floats is spelled out.
#include "generator/stream.h"

#include <cmath>

namespace mpc {

namespace {

// Turns a stream's 64-bit state into repeatable bits, floats, indices and picks. Draws go through
// nextOutput, which advances the caller's stream in place, so the order and number of calls decide
// the later values. drawBits and drawUniform keep an output's upper bits, and the other draws
// build on those two. hashWord uses no stream.
constexpr uint64_t outputMultiplier = 0x2545F4914F6CDD1Dull;
constexpr uint64_t seedMultiplier = 0xD1B54A32D192ED03ull;
constexpr uint64_t seedMask = 0x9E3779B97F4A7C15ull;
constexpr float twoToMinus24 = 1.0f / 16777216.0f;  // exact power of two

}  // namespace

uint64_t nextOutput(Stream& stream) {
    uint64_t x = stream.state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    stream.state = x;
    return x * outputMultiplier;
}

Stream makeStream(uint32_t word) {
    Stream stream;
    // Word 0 starts from seedMask, not from zero, a state the shifts and xors could never leave.
    stream.state = (static_cast<uint64_t>(word) * seedMultiplier) ^ seedMask;
    nextOutput(stream);
    nextOutput(stream);
    return stream;
}

uint32_t drawBits(Stream& stream) { return static_cast<uint32_t>(nextOutput(stream) >> 32); }

float drawUniform(Stream& stream) {
    const uint32_t top24 = static_cast<uint32_t>(nextOutput(stream) >> 40);
    // A float holds 24 bits exactly, so the largest result is 16777215/16777216, below 1.
    return static_cast<float>(top24) * twoToMinus24;
}

uint32_t drawIndex(Stream& stream, uint32_t n) {
    const uint32_t bits = drawBits(stream);
    return n == 0 ? 0u : bits % n;
}

bool drawChance(Stream& stream, float p) { return drawUniform(stream) < p; }

float drawRange(Stream& stream, float lo, float hi) {
    const float span = hi - lo;
    return std::fma(span, drawUniform(stream), lo);
}

float drawSpan(Stream& stream, float lo, float span) { return std::fma(drawUniform(stream), span, lo); }

int drawWeighted(Stream& stream, const float* weights, int count) {
    if (weights == nullptr || count <= 0) return 0;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) sum += weights[i];
    if (!(sum > 0.0f)) return 0;
    // Uses r up weight by weight: weights 1 and 3 with a uniform of 0.5 give r = 2 - 1 = 1, then 1
    // - 3 = -2, so index 1.
    float r = sum * drawUniform(stream) - weights[0];
    for (int i = 0; i < count - 1; ++i) {
        if (r <= 0.0f) return i;
        r -= weights[i + 1];
    }
    return count - 1;
}

uint32_t hashWord(uint32_t x, uint32_t salt) {
    uint32_t h = (x * 0x9E3779B1u) ^ ((x << 6) + (x >> 2) + 0x7F4A7C15u + salt);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

}  // namespace mpc
