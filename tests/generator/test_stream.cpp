// Seeded streams: the generator step, the draws and the word hash against worked values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "generator/stream.h"

namespace mpc {
namespace {

// Pins the seeded stream to exact values, from the raw 64-bit outputs up to the uniform, index,
// range and weighted draws and the word hash built beside them. Song results repeat only if each
// draw returns the same bits and moves the stream by the same number of steps. Many tests
// therefore run two streams from one word side by side and compare their states afterwards. The
// weighted pick is the exception to the one-step rule, because it leaves the stream alone when its
// weights sum to nothing.
TEST(Stream, WordZeroHasDocumentedStateAndOutputs) {
    Stream s = makeStream(0);
    EXPECT_EQ(s.state, 0x5830920757D41153ull);
    EXPECT_EQ(nextOutput(s), 0xA845F342007A0E78ull);
    EXPECT_EQ(nextOutput(s), 0x7D6E0B878A794779ull);
    EXPECT_EQ(nextOutput(s), 0x90D8D6E5A10DD485ull);
}

TEST(Stream, WordZeroUniformDrawsAreTopBitsExactly) {
    Stream s = makeStream(0);
    // The top 24 bits of the first output, 0xA845F3 or 11027955, divided by 2^24 give 0.65731734.
    EXPECT_EQ(drawUniform(s), 0.65731734f);
    EXPECT_EQ(drawUniform(s), 0.48996037f);
    EXPECT_EQ(drawUniform(s), 0.56580865f);
}

TEST(Stream, WordZeroIndexDrawsBelowTwelve) {
    Stream s = makeStream(0);
    // The values match the high 32 bits of each output taken modulo 12: 0xA845F342 leaves 6,
    // 0x7D6E0B87 leaves 3 and 0x90D8D6E5 leaves 5.
    const uint32_t expected[] = {6, 3, 5, 3, 4};
    for (uint32_t e : expected) EXPECT_EQ(drawIndex(s, 12), e);
}

TEST(Stream, SeedWordOfDocumentedRequestDrawsGenreIndexZero) {
    // The same seed word makes the worked songs of the song generator tests, where a request for
    // any genre ends up as Hyperpop.
    Stream s = makeStream(0x12345678u);
    EXPECT_EQ(drawIndex(s, 11), 0u);
}

TEST(Stream, IndexDrawBelowPowerOfTwoTakesLowBitsOfHighHalf) {
    for (uint32_t word : {0u, 7u, 0x12345678u, 0xFFFFFFFFu}) {
        Stream a = makeStream(word);
        Stream b = makeStream(word);
        // A remainder by 8 equals a mask with 7, which is why the shortcut holds for powers of two
        // only.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(drawIndex(a, 8), drawBits(b) & 7u);
    }
}

TEST(Stream, IndexDrawBelowZeroReturnsZeroButStillSteps) {
    Stream a = makeStream(3);
    Stream b = makeStream(3);
    // A remainder by zero would be undefined, so the draw answers 0. It still steps, so an empty
    // choice does not shift the draws after it.
    EXPECT_EQ(drawIndex(a, 0), 0u);
    nextOutput(b);
    EXPECT_EQ(a.state, b.state);
}

TEST(Stream, EveryDrawTakesExactlyOneStep) {
    const float weights[] = {1.0f, 2.0f};
    using Draw = void (*)(Stream&);
    // The lambdas capture nothing and so convert to plain function pointers. They drop the drawn
    // value, as only the state matters here.
    const Draw draws[] = {
        [](Stream& s) { drawUniform(s); },          [](Stream& s) { drawIndex(s, 5); },
        [](Stream& s) { drawChance(s, 0.5f); },     [](Stream& s) { drawRange(s, 0.0f, 1.0f); },
        [](Stream& s) { drawSpan(s, 0.0f, 1.0f); }, [](Stream& s) { drawBits(s); },
    };
    for (Draw draw : draws) {
        Stream a = makeStream(99);
        Stream b = makeStream(99);
        draw(a);
        nextOutput(b);
        EXPECT_EQ(a.state, b.state);
    }
    // Handled apart from the table because the weights would need a capture. Their sum is 3, so
    // the pick does take its step.
    Stream a = makeStream(99);
    Stream b = makeStream(99);
    drawWeighted(a, weights, 2);
    nextOutput(b);
    EXPECT_EQ(a.state, b.state);
}

TEST(Stream, UniformDrawsStayInUnitIntervalOnTheTwentyFourBitGrid) {
    Stream s = makeStream(0xDEADBEEFu);
    for (int i = 0; i < 10000; ++i) {
        const float u = drawUniform(s);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        // Scaling by 2^24 is exact in a float, so any fraction left over means a draw off the
        // grid.
        const float scaled = u * 16777216.0f;
        ASSERT_EQ(scaled, std::floor(scaled));
    }
}

TEST(Stream, ChanceOfZeroNeverAndOfOneAlwaysHappens) {
    Stream s = makeStream(5);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_FALSE(drawChance(s, 0.0f));
        EXPECT_TRUE(drawChance(s, 1.0f));
    }
}

TEST(Stream, RangeDrawMatchesItsSinglePrecisionSpanForm) {
    // The range 0.3..0.65 is written elsewhere as 0.3 + 0.34999996 u: the span is rounded to
    // single precision before the fused multiply-add.
    ASSERT_EQ(0.65f - 0.3f, 0.34999996f);
    for (uint32_t word : {0u, 1u, 42u, 0x80000000u}) {
        // The three streams stay level because each draw takes one step; c yields the u that a and
        // b consume internally.
        Stream a = makeStream(word);
        Stream b = makeStream(word);
        Stream c = makeStream(word);
        for (int i = 0; i < 100; ++i) {
            const float u = drawUniform(c);
            const float fused = std::fma(0.34999996f, u, 0.3f);
            // drawRange works out the span from its two ends and drawSpan is given it ready-made,
            // yet both must agree to the last bit.
            EXPECT_EQ(drawRange(a, 0.3f, 0.65f), fused);
            EXPECT_EQ(drawSpan(b, 0.3f, 0.34999996f), fused);
        }
    }
}

TEST(Stream, FusedRangeDiffersFromSeparatelyRoundedArithmeticSomewhere) {
    // Guards against the fused multiply-add being replaced by two roundings.
    Stream s = makeStream(0);
    bool differs = false;
    for (int i = 0; i < 20000 && !differs; ++i) {
        // A copy reveals the u that the range draw is about to use without moving the real stream.
        Stream probe = s;
        const float u = drawUniform(probe);
        // volatile forces the product to be rounded to a float. Without it the compiler might
        // merge the multiplication and addition into one fused step and hide the difference.
        volatile float product = 0.34999996f * u;
        const float separate = product + 0.3f;
        differs = drawRange(s, 0.3f, 0.65f) != separate;
    }
    EXPECT_TRUE(differs);
}

TEST(Stream, ConstantRangeYieldsItsValueAndAdvances) {
    Stream a = makeStream(11);
    Stream b = makeStream(11);
    // The span is zero, so any u gives exactly 0.25. The step is still taken, so narrowing a range
    // to one value leaves later draws where they were.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(drawRange(a, 0.25f, 0.25f), 0.25f);
    for (int i = 0; i < 50; ++i) nextOutput(b);
    EXPECT_EQ(a.state, b.state);
}

TEST(WeightedPick, WeightsSummingToNothingReturnZeroWithoutDrawing) {
    const struct {
        const char* name;
        float weights[3];
        // Kept apart from the array's length, so the "empty" row can hold positive weights and
        // still offer none of them.
        int count;
    } cases[] = {
        {"all zero", {0.0f, 0.0f, 0.0f}, 3},
        {"negative sum", {-1.0f, 0.5f, 0.0f}, 3},
        {"nan", {NAN, 1.0f, 1.0f}, 3},
        {"empty", {1.0f, 1.0f, 1.0f}, 0},
    };
    for (const auto& c : cases) {
        Stream s = makeStream(77);
        const uint64_t before = s.state;
        // No row has a sum above zero: the second adds up to -0.5, and a NaN sum fails any
        // comparison.
        EXPECT_EQ(drawWeighted(s, c.weights, c.count), 0) << c.name;
        EXPECT_EQ(s.state, before) << c.name;
    }
}

TEST(WeightedPick, FourEqualWeightsOnWordZeroPickIndexTwo) {
    // u = 0.65731734: r = 4u - 1 = 1.63, then 0.63, then -0.37 at index 2.
    Stream s = makeStream(0);
    const float weights[] = {1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_EQ(drawWeighted(s, weights, 4), 2);
}

TEST(WeightedPick, ZeroWeightsAreSkippedAndTheLastWeightIsNeverSubtracted) {
    const float onlyLast[] = {0.0f, 0.0f, 1.0f};
    const float onlyMiddle[] = {0.0f, 2.0f, 0.0f};
    Stream s = makeStream(123);
    for (int i = 0; i < 2000; ++i) {
        Stream probe = s;
        const bool zeroDraw = drawUniform(probe) == 0.0f;  // r = 0 picks index 0
        // Here r = u, and the two zero weights leave it positive, so the pick falls through to the
        // last index.
        const int last = drawWeighted(s, onlyLast, 3);
        if (!zeroDraw) {
            EXPECT_EQ(last, 2);
        }
        probe = s;
        const bool zeroDraw2 = drawUniform(probe) == 0.0f;
        // Here r = 2u. Index 0 leaves it positive and index 1 takes it to 2u - 2, below zero as u
        // is under 1, so the trailing zero weight is not reached.
        const int middle = drawWeighted(s, onlyMiddle, 3);
        if (!zeroDraw2) {
            EXPECT_EQ(middle, 1);
        }
    }
}

TEST(WeightedPick, FrequenciesFollowTheWeights) {
    const float weights[] = {1.0f, 3.0f, 4.0f, 1.5f, 1.0f, 0.5f};  // sum 11
    int counts[6] = {};
    Stream s = makeStream(2024);
    const int n = 110000;
    for (int i = 0; i < n; ++i) ++counts[drawWeighted(s, weights, 6)];
    for (int i = 0; i < 6; ++i) {
        // A weight of 1 expects 10000 of the 110000 draws, give or take 500. The fixed seed makes
        // the outcome the same on each run.
        const double expected = n * weights[i] / 11.0;
        EXPECT_NEAR(counts[i], expected, 0.05 * expected) << "index " << i;
    }
}

TEST(HashWord, MatchesDocumentedValues) {
    const struct {
        uint32_t x, salt, hash;
        // clang-format off
    } cases[] = {
        {0x12345678u, 11, 0xA39D2534u},
        {0x12345678u, 13, 0x20BE60A0u},
        {0x12345678u, 100, 0xDB5C3F04u},
        {0x12345678u, 200, 0x6559ADAEu},
        {0u, 0u, 0x4BC0FBEBu},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Switches back to decimal after the word, so that the salt prints as it is written in the
        // table.
        EXPECT_EQ(hashWord(c.x, c.salt), c.hash) << std::hex << c.x << " salt " << std::dec << c.salt;
    }
}

}  // namespace
}  // namespace mpc
