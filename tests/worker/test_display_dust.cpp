// Dust: particle bursts per note from the entropy generator, ballistic motion with meter-driven
// gravity, the spawn limit, fading and removal, and a list that only runs while shown.
#include <cmath>

#include "tests/worker/display_rig.h"

namespace mpc::test {
namespace {

// A velocity of 100 still gives three particles and 101 is the first to give five, so the cases
// sit on both sides of that boundary as well as at the ends of the range.
TEST(DisplayDust, LoudNotesThrowFiveParticlesOthersThree) {
    struct Case {
        int32_t velocity;
        size_t particles;
    };
    const Case cases[] = {{0, 3}, {100, 3}, {101, 5}, {127, 5}};
    for (const Case& c : cases) {
        DisplayRig rig;
        // Copied before the update, so that stepping it by hand shows exactly how many outputs the
        // bursts consumed. An extra or missing draw would leave the two generators unequal.
        std::mt19937_64 expectedRandom = rig.random;
        rig.play(2, 60, c.velocity);
        rig.update(kStyleDust);
        ASSERT_EQ(rig.state.particles.size(), c.particles) << "velocity " << c.velocity;
        for (size_t i = 0; i < 2 * c.particles; ++i) expectedRandom();  // two outputs each
        EXPECT_TRUE(expectedRandom == rig.random) << "velocity " << c.velocity;
        for (const Particle& p : rig.state.particles) {
            EXPECT_EQ(p.colour, 3);
            // The first update already ages a new particle by 0.04, from 1.0 to 0.96.
            EXPECT_FLOAT_EQ(p.life, 0.96f);
            EXPECT_LE(p.y, 11.0f);                           // thrown upwards from the bottom row
            EXPECT_NEAR(p.x, noteColumn(60), 0.9f + 1e-6f);  // at most 0.9 sideways per update
        }
    }
}

// Particle i takes outputs o1 = 2i and o2 = 2i + 1: angle from o1 mod 1000, lift from o2 mod 100.
TEST(DisplayDust, BurstDirectionsComeFromConsecutiveEntropyOutputs) {
    DisplayRig rig;
    std::mt19937_64 copy = rig.random;
    rig.play(0, 36);
    rig.update(kStyleDust);
    ASSERT_EQ(rig.state.particles.size(), 3u);
    for (const Particle& p : rig.state.particles) {
        // The two draws are separate statements because their order matters: the angle must take
        // the earlier output of each pair.
        const uint64_t o1 = copy();
        const uint64_t o2 = copy();
        const float a = static_cast<float>(o1 % 1000) / 1000.0f * 3.14159f;
        const float vx = 0.9f * std::cos(a);
        // The angle stays below pi, so the sine is not negative and vy0 never points down. The
        // lift factor runs from 1.2 to 1.992.
        const float vy0 = -std::sin(a) * (1.2f + 0.8f * static_cast<float>(o2 % 100) / 100.0f);
        EXPECT_FLOAT_EQ(p.x, 0.0f + vx);
        EXPECT_FLOAT_EQ(p.vx, vx);
        // The position moves by the launch velocity before gravity is added, which is why y uses
        // vy0 alone while vy already contains the 0.12 of silent meters.
        EXPECT_FLOAT_EQ(p.y, 11.0f + vy0);
        EXPECT_FLOAT_EQ(p.vy, vy0 + 0.12f);
    }
}

// Bass 0.3 with drums 0.2 gives the same pull as drums 0.5 alone, because the two meters are
// summed: either way 0.3 is added to the base of 0.12.
TEST(DisplayDust, GravityGrowsWithTheBassAndDrumMetersUpToALimit) {
    struct Case {
        float lead;
        float bass;
        float drums;
        float gravity;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 0.0f, 0.12f},  // the lead meter plays no part
        {0.0f, 0.3f, 0.2f, 0.42f},
        {0.0f, 0.0f, 0.5f, 0.42f},
        {0.0f, 1.0f, 1.0f, 0.52f},  // capped at 0.4 + 0.12
    };
    for (const Case& c : cases) {
        DisplayRig rig;
        rig.meter(0, c.lead);
        rig.meter(2, c.bass);
        rig.meter(4, c.drums);
        rig.play(1, 70);
        rig.update(kStyleDust);
        for (const Particle& p : rig.state.particles) {
            // After one update y = 11 + vy0 and vy = vy0 + gravity.
            EXPECT_NEAR(p.vy - (p.y - 11.0f), c.gravity, 1e-5f) << "bass " << c.bass << " drums " << c.drums;
        }
    }
}

// The limit is checked before a burst, not per particle: at 87 a burst of five may still start and
// end at 92, and the five notes after it add nothing.
TEST(DisplayDust, NoBurstStartsOnceNinetyParticlesFly) {
    DisplayRig rig;
    std::mt19937_64 expectedRandom = rig.random;
    for (int32_t i = 0; i < 29; ++i) rig.play(0, 40 + i, 100);  // 87 particles
    for (int32_t i = 0; i < 6; ++i) rig.play(1, 40 + i, 127);   // one more burst: 92, then none
    rig.update(kStyleDust);
    EXPECT_EQ(rig.state.particles.size(), 92u);
    // Only the 92 particles account for generator outputs, so a refused burst must not draw any.
    for (int32_t i = 0; i < 2 * 92; ++i) expectedRandom();
    EXPECT_TRUE(expectedRandom == rig.random);
}

TEST(DisplayDust, ParticlesLightTheirRoundedCellAndFadeOut) {
    DisplayRig rig;
    rig.play(4, 60, 127);
    rig.update(kStyleDust);
    uint8_t expected[kDisplayCells] = {};
    for (const Particle& p : rig.state.particles) {
        const int32_t x = static_cast<int32_t>(std::round(p.x));
        const int32_t y = static_cast<int32_t>(std::round(p.y));
        // A particle can be outside the grid and still be in the list, so its cell has to be
        // checked before it is written.
        if (x >= 0 && x < 32 && y >= 0 && y < 12) expected[y * 32 + x] = 5;
    }
    EXPECT_EQ(printed(pictureOf(expected)), printed(pictureOf(rig.state.frame)));
    // Keeps the comparison above from passing on two dark pictures.
    EXPECT_GT(countLit(rig.state.frame), 0);

    // A life of 1.0 losing 0.04 per update gives the 25; the extra updates leave room for float
    // rounding.
    for (int32_t i = 0; i < 30; ++i) rig.update(kStyleDust);  // life lasts 25 updates at most
    EXPECT_TRUE(rig.state.particles.empty());
    EXPECT_EQ(countLit(rig.state.frame), 0);
}

TEST(DisplayDust, ParticlesLeavingTheFieldAreRemovedAndTheRestKeepTheirOrder) {
    DisplayRig rig;
    rig.update(kStyleDust);  // clears the new-song flag
    // Sets no velocity: the expected cells below rely on the particles staying where they are
    // placed during the single update.
    auto still = [](float x, float y, int32_t colour, float life) {
        Particle p;
        p.x = x;
        p.y = y;
        p.colour = colour;
        p.life = life;
        return p;
    };
    // Colours 2 (the first), 4 and 5 lie beyond the margin around the grid. The 0.03 life drops
    // below zero, while 0.05 survives with 0.01. The particle at (-0.6, 12.9) rounds to cell (-1,
    // 13), so it is kept but not drawn.
    rig.state.particles = {still(5.0f, 5.0f, 1, 1.0f),   still(-1.5f, 5.0f, 2, 1.0f),
                           still(8.0f, 6.0f, 3, 1.0f),   still(33.5f, 5.0f, 4, 1.0f),
                           still(9.0f, 13.5f, 5, 1.0f),  still(10.0f, 2.0f, 1, 0.03f),
                           still(-0.6f, 12.9f, 2, 1.0f), still(2.0f, 3.0f, 4, 0.05f)};
    rig.update(kStyleDust);
    ASSERT_EQ(rig.state.particles.size(), 4u);
    // The colours identify the survivors, and their sequence 1, 3, 2, 4 is the order in which they
    // were inserted.
    EXPECT_EQ(rig.state.particles[0].colour, 1);
    EXPECT_EQ(rig.state.particles[1].colour, 3);
    EXPECT_EQ(rig.state.particles[2].colour, 2);
    EXPECT_EQ(rig.state.particles[3].colour, 4);
    EXPECT_EQ(rig.at(5, 5), 1);
    EXPECT_EQ(rig.at(8, 6), 3);
    EXPECT_EQ(rig.at(10, 2), 1);  // drawn in its last update, then removed
    EXPECT_EQ(rig.at(2, 3), 4);
    EXPECT_EQ(countLit(rig.state.frame), 4);  // the others lie outside the grid
}

TEST(DisplayDust, ParticlesPauseWhileAnotherStyleIsShown) {
    DisplayRig rig;
    rig.play(0, 60);
    rig.update(kStyleDust);
    // A copy, since the later updates work on the rig's own list.
    const std::vector<Particle> before = rig.state.particles;
    rig.update(kStyleRain);
    rig.update(kStyleBars);
    ASSERT_EQ(rig.state.particles.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(rig.state.particles[i].x, before[i].x);
        EXPECT_EQ(rig.state.particles[i].y, before[i].y);
        EXPECT_EQ(rig.state.particles[i].life, before[i].life);
    }
    // Returning to Dust ages the particles by one step, from 0.96 to 0.92; the two updates spent
    // in other styles are not caught up.
    rig.update(kStyleDust);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_FLOAT_EQ(rig.state.particles[i].life, before[i].life - 0.04f);
}

}  // namespace
}  // namespace mpc::test
