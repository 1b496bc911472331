// Seeded random streams (xorshift64*) and the draws every composing step makes from them.
// The integer-to-float mappings are written out so a stream gives the same values everywhere.
#pragma once

#include <cstdint>

namespace mpc {

struct Stream {
    uint64_t state = 0;  // never 0 for a stream made by makeStream
};

// Stream from a 32-bit word: mixed state, then two steps whose outputs are discarded.
Stream makeStream(uint32_t word);

// One generator step; returns its output (the new state times 0x2545F4914F6CDD1D).
uint64_t nextOutput(Stream& stream);

// Upper 32 bits of one output. "The low two bits of a draw" is drawBits(s) & 3.
uint32_t drawBits(Stream& stream);

// Uniform draw in [0, 1): the top 24 bits of one output times 2^-24.
float drawUniform(Stream& stream);

// Index draw below n: drawBits modulo n. For n == 0 the step is still taken and 0 returned.
uint32_t drawIndex(Stream& stream, uint32_t n);

// Chance p: one uniform draw u, true when u < p.
bool drawChance(Stream& stream, float p);

// Range lo..hi: std::fma(hi - lo, u, lo) with hi - lo rounded to single precision first.
float drawRange(Stream& stream, float lo, float hi);

// Constant range written as lo + span * u: std::fma(u, span, lo).
float drawSpan(Stream& stream, float lo, float span);

// Weighted pick over weights[0..count-1]. Returns 0 without drawing when the single-precision
// sum (in index order) is not above zero or count is not positive.
int drawWeighted(Stream& stream, const float* weights, int count);

// Word hash of two 32-bit values (multiply, mix with salt, 32-bit finalizer).
uint32_t hashWord(uint32_t x, uint32_t salt);

}  // namespace mpc
