// Synth patches and drum kits: role constants, the bass rules, kind-specific values, cutoff
// clamping by brightness, and the exact draws of every genre's kit.
#include <gtest/gtest.h>

#include <set>

#include "generator/patches.h"
#include "part_fixtures.h"

namespace mpc {
namespace {

using testing_parts::advanced;

// Generates synth patches and drum kits from streams seeded with small words and checks the values
// against fixed numbers or ranges. This helper copies one genre's profile, replaces its brightness
// and draws a patch for a role and a kind; role 0 is the lead, 1 the chords and 2 the bass. Patch
// tests show how values set by the role are then changed by the kind. Kit tests call the generator
// directly, because they also check how far it moves the stream.
Patch patchOf(int role, int32_t kind, uint32_t word, float brightness = 0.5f) {
    GenreProfile profile = genreProfile(genreHyperpop);
    profile.brightness = brightness;
    Stream stream = makeStream(word);
    return generatePatch(role, kind, stream, profile);
}

TEST(Patch, RolesSetLevelPolyphonyAndEnvelopeRanges) {
    struct Case {
        int role;
        float level;
        int32_t polyphony;
        float attackLo, attackHi, decayLo, decayHi, sustainLo, sustainHi, releaseLo, releaseHi;
    };
    const Case cases[] = {
        {0, 0.55f, 2, 0.002f, 0.02f, 0.12f, 0.5f, 0.0f, 0.6f, 0.08f, 0.35f},
        {1, 0.32f, 5, 0.003f, 0.08f, 0.3f, 1.2f, 0.3f, 0.85f, 0.2f, 0.9f},
        {2, 0.7f, 1, 0.002f, 0.002f, 0.15f, 0.6f, 0.3f, 0.9f, 0.05f, 0.15f},
        {3, 0.4f, 3, 0.002f, 0.03f, 0.1f, 0.6f, 0.0f, 0.3f, 0.15f, 0.6f},
    };
    for (const Case& c : cases) {
        for (uint32_t word = 1; word <= 50; ++word) {
            const Patch p = patchOf(c.role, kindAnalog, word);
            EXPECT_EQ(p.kind, kindAnalog);
            // Level and polyphony are constants of the role and are compared exactly, while the
            // envelope times are drawn and only have to lie in a range.
            EXPECT_EQ(p.level, c.level);
            EXPECT_EQ(p.polyphony, c.polyphony);
            EXPECT_GE(p.attack, c.attackLo);
            // The bounds include their ends, because the bass has 0.002 as both lower and upper
            // attack, which pins it to that value.
            EXPECT_LE(p.attack, c.attackHi);
            EXPECT_GE(p.decay, c.decayLo);
            EXPECT_LE(p.decay, c.decayHi);
            EXPECT_GE(p.sustain, c.sustainLo);
            EXPECT_LE(p.sustain, c.sustainHi);
            EXPECT_GE(p.release, c.releaseLo);
            EXPECT_LE(p.release, c.releaseHi);
            EXPECT_EQ(p.chordSpread, 0.3f);
            EXPECT_GE(p.vibratoRate, 3.5f);
            EXPECT_LT(p.vibratoRate, 6.5f);
            EXPECT_GE(p.osc2Level, 0.2f);
            EXPECT_LT(p.osc2Level, 0.8f);
            if (c.role == 1 || c.role == 3) {
                EXPECT_EQ(p.glide, 0.0f) << "only lead and bass glide";
            }
        }
    }
}

TEST(Patch, BassIsMonophonicWithoutVibratoAndWithALowerCutoff) {
    std::set<int32_t> variants;
    std::set<float> transposes;
    for (int32_t kind = 0; kind < synthKindCount; ++kind) {
        for (uint32_t word = 1; word <= 60; ++word) {
            const Patch p = patchOf(2, kind, word);
            EXPECT_EQ(p.polyphony, 1);
            // Vox sets its own vibrato and SuperSaw lifts the cutoff by 0.1 after the bass rules;
            // no genre gives the bass a Vox sound.
            if (kind != kindVox) {
                EXPECT_EQ(p.vibratoDepth, 0.0f);
            }
            EXPECT_GE(p.cutoff, 0.15f);
            // The bass cap is 0.7, and the SuperSaw lift of 0.1 comes after it, hence 0.8.
            EXPECT_LE(p.cutoff, kind == kindSuperSaw ? 0.8f : 0.7f);
            if (kind == kindAcid) {
                // Acid stays well under the general bass cap.
                EXPECT_LT(p.cutoff, 0.4f);
            }
            transposes.insert(p.osc2Transpose);
            // Noise and Chip are left out, so the set compared below says nothing about their
            // variants.
            if (kind != kindNoise && kind != kindChip) variants.insert(p.variant);
        }
    }
    // Equality of the sets demands two things: no other value was drawn, and each listed one came
    // up at least once.
    EXPECT_EQ(variants, (std::set<int32_t>{0, 1, 3}));
    EXPECT_EQ(transposes, (std::set<float>{0.0f, -12.0f}));
}

TEST(Patch, OtherRolesTransposeTheSecondOscillatorUpOrNot) {
    std::set<float> transposes;
    std::set<int32_t> variants;
    // The bass is left out because it has its own transpositions and a lower cutoff cap.
    for (int role : {0, 1, 3}) {
        for (uint32_t word = 1; word <= 100; ++word) {
            const Patch p = patchOf(role, kindAnalog, word);
            transposes.insert(p.osc2Transpose);
            variants.insert(p.variant);
            EXPECT_GE(p.cutoff, 0.15f);
            EXPECT_LE(p.cutoff, 0.95f);
        }
    }
    EXPECT_EQ(transposes, (std::set<float>{0.0f, 7.0f, 12.0f}));
    EXPECT_EQ(variants, (std::set<int32_t>{0, 1}));
}

TEST(Patch, BrightnessShiftsTheCutoffIntoItsClamps) {
    struct Case {
        int role;
        int32_t kind;
        float brightness;
        float cutoff;
    };
    // clang-format off
    const Case cases[] = {
        {0, kindAnalog, 10.0f, 0.95f},  {0, kindSuperSaw, 10.0f, 0.98f},
        {0, kindAnalog, -10.0f, 0.15f}, {0, kindSuperSaw, -10.0f, 0.3f},
        {2, kindAnalog, 10.0f, 0.7f},   {2, kindAnalog, -10.0f, 0.15f},
        {3, kindChip, 10.0f, 0.95f},
    };
    // clang-format on
    for (const Case& c : cases) {
        for (uint32_t word = 1; word <= 5; ++word) {
            // A brightness of 10 or -10 outweighs whatever was drawn, so the cutoff lands exactly
            // on a limit for any of these words and can be compared with ==. SuperSaw has limits
            // of its own, 0.3 and 0.98, where Analog on the lead has 0.15 and 0.95.
            EXPECT_EQ(patchOf(c.role, c.kind, word, c.brightness).cutoff, c.cutoff)
                << "role " << c.role << " kind " << c.kind << " brightness " << c.brightness;
        }
    }
}

TEST(Patch, KindsSetTheirOwnFields) {
    for (uint32_t word = 1; word <= 80; ++word) {
        const Patch pluck = patchOf(0, kindPluck, word);
        // The kind scales the level of the role. The expectation is written as a float product so
        // that it rounds the same way as a float multiplication in the generator.
        EXPECT_EQ(pluck.level, 0.55f * 1.2f);
        // The lead role draws a sustain of at most 0.6, so a value of 1 shows that the kind
        // replaces the role's envelope.
        EXPECT_EQ(pluck.sustain, 1.0f);
        EXPECT_EQ(pluck.decay, 1.0f);
        EXPECT_EQ(pluck.attack, 0.001f);
        EXPECT_GE(pluck.pluckDamping, 0.15f);
        EXPECT_LT(pluck.pluckDamping, 0.8f);

        const Patch chip = patchOf(3, kindChip, word);
        // These three widths are exact in binary, so comparing floats with == is reliable here.
        EXPECT_TRUE(chip.pulseWidth == 0.5f || chip.pulseWidth == 0.25f || chip.pulseWidth == 0.125f);
        EXPECT_EQ(chip.glide, 0.0f);
        EXPECT_EQ(chip.level, 0.4f * 0.8f);

        const Patch bass808 = patchOf(2, kind808, word);
        // Here too the kind wins over the role: the bass draws a sustain from 0.3 and a release up
        // to 0.15, but the 808 fixes them at 0 and 0.2.
        EXPECT_EQ(bass808.sustain, 0.0f);
        EXPECT_EQ(bass808.release, 0.2f);
        EXPECT_GE(bass808.glide, 0.03f);
        EXPECT_LT(bass808.saturation, 0.5f);

        const Patch acid = patchOf(2, kindAcid, word);
        EXPECT_GE(acid.resonance, 0.45f);
        EXPECT_GE(acid.glide, 0.03f);
        EXPECT_GE(acid.saturation, 0.2f);

        const Patch noise = patchOf(1, kindNoise, word);
        EXPECT_EQ(noise.level, 0.32f * 0.9f);

        const Patch vox = patchOf(0, kindVox, word);
        // Vox sets its vibrato depth itself, which is why the bass check above exempts it.
        EXPECT_GE(vox.vibratoDepth, 0.05f);
        EXPECT_LT(vox.vowelStart, 4.0f);
        EXPECT_LT(vox.vowelEnd, 4.0f);

        const Patch saw = patchOf(1, kindSuperSaw, word);
        EXPECT_GE(saw.osc2Detune, 0.3f);
        EXPECT_EQ(saw.level, 0.32f * 0.9f);
    }
}

TEST(Patch, FmRatiosComeFromTheDocumentedSetAndChordsMayDropToOne) {
    const std::set<float> ratios = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f};
    int chordsAtOne = 0;
    for (int role = 0; role < 4; ++role) {
        for (uint32_t word = 1; word <= 100; ++word) {
            const Patch p = patchOf(role, kindFm, word);
            // Multiples of one half are exact floats, so looking them up in a set by equality
            // works.
            EXPECT_TRUE(ratios.count(p.modRatio)) << p.modRatio;
            EXPECT_GE(p.modIndex, 1.0f);
            EXPECT_LT(p.modIndex, role == 2 ? 3.0f : 5.0f);
            EXPECT_GE(p.modDecay, 0.05f);
            if (role == 1 && p.modRatio == 1.0f) ++chordsAtOne;
        }
    }
    // About 50 of the 100 chords patches are forced to 1 and some others may draw it by chance, so
    // 35 leaves room for the spread of the draws.
    EXPECT_GT(chordsAtOne, 35) << "half of the chords patches are forced to ratio 1";
}

// Draws of generateKit per genre: ten common ones plus the genre's touches.
TEST(Kit, EveryGenreTakesExactlyItsDraws) {
    // The index is the genre id: genre 0 takes just the ten common draws, genre 1 two more, and
    // genre 4 one more.
    const int draws[12] = {10, 12, 12, 10, 11, 10, 11, 12, 11, 10, 10, 10};
    for (int32_t genre = 0; genre <= 11; ++genre) {
        for (uint32_t word = 1; word <= 5; ++word) {
            // The generator advances the stream it is given, so the starting state is kept in a
            // separate copy.
            const Stream before = makeStream(word);
            Stream stream = before;
            generateKit(genre, stream);
            // Equal states mean equal numbers of draws. One draw more or fewer would shift
            // everything taken later from the same stream.
            EXPECT_EQ(stream.state, advanced(before, draws[genre]).state) << "genre " << genre;
        }
    }
}

TEST(Kit, GenreTouchesStayInTheirRanges) {
    for (uint32_t word = 1; word <= 60; ++word) {
        Stream s = makeStream(word);
        // RnB adds no draws to the common ten, so its kit shows the plain ranges.
        const DrumKit common = generateKit(genreRnb, s);
        EXPECT_GE(common.kickPitch, 42.0f);
        EXPECT_LT(common.kickPitch, 58.0f);
        EXPECT_GE(common.snarePitch, 170.0f);
        EXPECT_LT(common.snarePitch, 240.0f);
        EXPECT_TRUE(common.percMode >= 0 && common.percMode <= 2);
        EXPECT_GE(common.percPitch, 300.0f);
        EXPECT_LT(common.percPitch, 900.0f);

        // The stream is rebuilt for each kit so that it starts from the word again and does not
        // depend on the draws of the kit before.
        s = makeStream(word);
        const DrumKit slush = generateKit(genreSlushwave, s);
        // Fixed touches such as these overwrite a value and cost no draw, so Slushwave stays at
        // ten draws in the table above.
        EXPECT_EQ(slush.kickDrive, 0.1f);
        EXPECT_EQ(slush.hatTone, 0.2f);

        s = makeStream(word);
        const DrumKit disco = generateKit(genreNuDisco, s);
        EXPECT_EQ(disco.kickDecay, 0.3f);
        // Mode 0, which the common kit may have, is ruled out here.
        EXPECT_TRUE(disco.percMode == 1 || disco.percMode == 2);

        s = makeStream(word);
        const DrumKit trap = generateKit(genreTrap, s);
        EXPECT_EQ(trap.hatDecay, 0.03f);
        // The kick decay is drawn from a range while the hat decay is a constant, which fits the
        // single extra draw of Trap.
        EXPECT_GE(trap.kickDecay, 0.3f);
        EXPECT_LT(trap.kickDecay, 0.5f);

        s = makeStream(word);
        const DrumKit botanica = generateKit(genreBotanica, s);
        EXPECT_TRUE(botanica.percMode == 0 || botanica.percMode == 2);
        // This range replaces the common one of 300 to 900, so a pitch below 300 is valid here.
        EXPECT_GE(botanica.percPitch, 250.0f);
        EXPECT_LT(botanica.percPitch, 600.0f);

        // Both genres share the same kick ranges, so one set of checks serves them, with a fresh
        // stream for each.
        for (int32_t loud : {genreHyperpop, genreDigicore}) {
            s = makeStream(word);
            const DrumKit kit = generateKit(loud, s);
            EXPECT_GE(kit.kickDrive, 0.5f);
            EXPECT_LT(kit.kickDrive, 0.9f);
            EXPECT_GE(kit.kickDecay, 0.3f);
            EXPECT_LT(kit.kickDecay, 0.6f);
        }

        s = makeStream(word);
        const DrumKit synthwave = generateKit(genreSynthwave, s);
        EXPECT_GE(synthwave.snareDecay, 0.25f);
        EXPECT_LT(synthwave.snareDecay, 0.4f);
    }
}

}  // namespace
}  // namespace mpc
