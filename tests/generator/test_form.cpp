// Song forms: the templates of every genre, the position of any bar (section, fills, cut, riser,
// variation, energy), its purity, and a digest of the forms of a few seeds per genre that is the
// same on every target. With VELDMOOR_PRINT_FORM_DIGEST=1 the digest test prints the current
// digests as table rows instead, for when a change of the forms is intended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "generator/form.h"
#include "generator/genre_profiles.h"
#include "generator/request.h"
#include "generator/song.h"
#include "generator/song_generator.h"
#include "generator/stream.h"
#include "tests/fnv1a.h"

namespace mpc {
namespace {

// The base request is a fresh initialRequest() on each call, so no state is carried from one test
// case into the next.
SongRequest requestFor(uint32_t seed, int32_t genre) {
    return deriveRequest(seed, genre, nullptr, false, initialRequest());
}

// composeForm reads the generated song as well as the request, so generateSong has to run first.
// Tests that alter the song between those two steps call them directly instead of using this
// helper.
Form formFor(uint32_t seed, int32_t genre) {
    const SongRequest request = requestFor(seed, genre);
    Song song;
    generateSong(request, song, false, 0, 0);
    return composeForm(request, song);
}

// Seeds that reach every template of the genre, one per template, found in a fixed spread.
std::vector<uint32_t> seedsOfEveryTemplate(int32_t genre) {
    // A template that is never met keeps seed 0 in its slot. The EXPECT at the end reports it but
    // does not stop, so callers still get one seed per template.
    std::vector<uint32_t> seeds(formTemplateCount(genre), 0);
    std::vector<bool> seen(formTemplateCount(genre), false);
    for (uint32_t i = 0; i < 400; ++i) {
        // The genre is mixed into the second word, so each genre walks its own list of 400 seeds,
        // and the list is the same on each run.
        const uint32_t seed = hashWord(i, 0xF0F0u + static_cast<uint32_t>(genre));
        const Form form = formFor(seed, genre);
        // The first seed that lands on a template is kept. Storing by templateIndex returns the
        // seeds in template order, whatever order the search met them in, and the comparison of
        // genres builds its strings in that order.
        if (!seen[form.templateIndex]) {
            seen[form.templateIndex] = true;
            seeds[form.templateIndex] = seed;
        }
    }
    for (size_t t = 0; t < seen.size(); ++t) EXPECT_TRUE(seen[t]) << genreName(genre) << " template " << t;
    return seeds;
}

// Floats are compared exactly, with no tolerance, because equal inputs have to give the same plan.
// The partEntry array goes through memcmp, so there even 0.0 and -0.0 count as different.
bool samePlan(const FormPlan& a, const FormPlan& b) {
    return a.energy == b.energy && std::memcmp(a.partEntry, b.partEntry, sizeof a.partEntry) == 0 &&
           a.parts == b.parts && a.densityOffset == b.densityOffset && a.toneOffset == b.toneOffset &&
           a.spaceOffset == b.spaceOffset && a.fillChance == b.fillChance && a.drums == b.drums &&
           a.leadVariant == b.leadVariant && a.chordsVariant == b.chordsVariant;
}

// The cycle is part of the comparison, so a caller that compares the same bar of two passes
// through the form has to level the cycle first.
bool samePosition(const FormPosition& a, const FormPosition& b) {
    return a.section == b.section && a.kind == b.kind && a.occurrence == b.occurrence &&
           a.occurrences == b.occurrences && a.barInSection == b.barInSection &&
           a.sectionBars == b.sectionBars && a.repeat == b.repeat && a.barInPhrase == b.barInPhrase &&
           a.cycle == b.cycle && a.formBar == b.formBar && a.sectionStart == b.sectionStart &&
           a.fill == b.fill && a.fillStartBeat == b.fillStartBeat && a.cut == b.cut && a.crash == b.crash &&
           a.inFill == b.inFill && a.silent == b.silent && a.riser == b.riser && a.progress == b.progress &&
           a.variation == b.variation && a.variationSeed == b.variationSeed && samePlan(a.plan, b.plan);
}

// What a bar plays of the song's material, leaving out where it is and its transitions.
bool sameMaterial(const FormPosition& a, const FormPosition& b) {
    // The variation seed counts too, so two bars can differ here even when their plans are equal.
    return a.variation == b.variation && a.variationSeed == b.variationSeed && samePlan(a.plan, b.plan);
}

// Bit t of the mask stands for track t, and bits from trackCount upwards are ignored. A mask of
// binary 1011 gives 3.
int partCount(uint8_t parts) {
    int n = 0;
    for (int t = 0; t < trackCount; ++t) n += (parts >> t) & 1;
    return n;
}

TEST(Form, EveryTemplateOfEveryGenreIsAWholeSongOfFourOrMoreKinds) {
    for (int32_t genre = 1; genre <= genreCount; ++genre) {
        std::set<std::string> names;
        for (uint32_t seed : seedsOfEveryTemplate(genre)) {
            const Form form = formFor(seed, genre);
            SCOPED_TRACE(std::string(genreName(genre)) + " " + form.templateName);
            names.insert(form.templateName);
            EXPECT_GE(form.totalBars, minFormBars);
            EXPECT_LE(form.totalBars, maxFormBars);
            // This is an ASSERT because the next two checks index the first and the last section,
            // and with a count of 0 the latter would read sections[-1].
            ASSERT_GT(form.sectionCount, 0);
            EXPECT_EQ(form.sections[0].kind, sectionIntro);
            EXPECT_EQ(form.sections[form.sectionCount - 1].kind, sectionOutro);
            std::set<int32_t> kinds;
            // Running sum of the section lengths. Each firstBar must equal it, so sections follow
            // each other without gap or overlap: lengths 8, 16 and 8 give first bars 0, 8 and 24,
            // and a total of 32.
            int32_t bar = 0;
            float fullest = 0.0f;
            for (int32_t i = 0; i < form.sectionCount; ++i) {
                const FormSection& s = form.sections[i];
                kinds.insert(s.kind);
                EXPECT_EQ(s.firstBar, bar);
                EXPECT_GT(s.bars, 0);
                EXPECT_EQ(s.bars % 4, 0) << "section " << i;
                // Keeps bars - riserBars from going negative; the riser test takes that difference
                // as the first bar of the riser window.
                EXPECT_LE(s.riserBars, s.bars);
                EXPECT_NE(s.plan.parts, 0) << "section " << i << " is silent";
                bar += s.bars;
                // The maximum has to be known before sections are judged against it, hence the
                // second loop over the same sections below.
                fullest = std::max(fullest, s.plan.energy);
            }
            EXPECT_EQ(bar, form.totalBars);
            EXPECT_GE(kinds.size(), 4u);
            // The chorus, hook or drop is the fullest section; intro and outro the sparsest.
            for (int32_t i = 0; i < form.sectionCount; ++i) {
                const FormSection& s = form.sections[i];
                // Exact equality works because fullest is a copy of one of these energies. If
                // several sections tie for the maximum, each of them has to be a chorus, hook or
                // drop.
                if (s.plan.energy == fullest) {
                    EXPECT_TRUE(s.kind == sectionChorus || s.kind == sectionHook || s.kind == sectionDrop)
                        << sectionName(s.kind);
                }
                if (s.kind == sectionIntro || s.kind == sectionOutro) {
                    for (int32_t j = 0; j < form.sectionCount; ++j) {
                        const FormSection& o = form.sections[j];
                        // Intro and outro are not measured against each other, so either may be
                        // the sparser. Against all other sections their energy must be strictly
                        // lower, while the number of parts may be equal.
                        if (o.kind == sectionIntro || o.kind == sectionOutro) continue;
                        EXPECT_LT(s.plan.energy, o.plan.energy);
                        EXPECT_LE(partCount(s.plan.parts), partCount(o.plan.parts)) << sectionName(o.kind);
                    }
                }
            }
        }
        // The set drops duplicates, so this fails when two templates of a genre share a name as
        // well as when a template was not reached.
        EXPECT_EQ(names.size(), static_cast<size_t>(formTemplateCount(genre))) << genreName(genre);
    }
}

TEST(Form, GenresAreBuiltDifferently) {
    // No two genres share their whole set of template names and section sequences.
    std::set<std::string> shapes;
    for (int32_t genre = 1; genre <= genreCount; ++genre) {
        std::string shape;
        for (uint32_t seed : seedsOfEveryTemplate(genre)) {
            const Form form = formFor(seed, genre);
            for (int32_t i = 0; i < form.sectionCount; ++i) {
                // Each section adds its kind and length, and a bar sign closes each template, so a
                // template of two sections might read "0:8 3:16 | ". The template name is not part
                // of the string. Genres may share single templates, as only the whole string has
                // to be unique.
                shape +=
                    std::to_string(form.sections[i].kind) + ":" + std::to_string(form.sections[i].bars) + " ";
            }
            shape += "| ";
        }
        // insert().second is false when the set already holds the string, which means an earlier
        // genre has the same forms in the same template order.
        EXPECT_TRUE(shapes.insert(shape).second) << genreName(genre) << " repeats another genre's forms";
    }
}

TEST(Form, TheFormHasAStreamOfItsOwn) {
    // Songs whose parts are rolled differently keep their seed's form; another seed may not.
    const SongRequest a = requestFor(0x12345678u, genreTrap);
    SongRequest b = a;
    // XOR with a nonzero constant is certain to change each pattern seed. Only the copy is
    // altered, after the request was derived, so the main seed and the other seeds stay equal in a
    // and b.
    for (int t = 0; t < trackCount; ++t) b.patternSeeds[t] ^= 0x5555u;
    Song songA, songB;
    generateSong(a, songA, false, 0, 0);
    generateSong(b, songB, false, 0, 0);
    const Form formA = composeForm(a, songA);
    const Form formB = composeForm(b, songB);
    EXPECT_EQ(formA.templateIndex, formB.templateIndex);
    EXPECT_EQ(formA.word, formB.word);
    // The form's word must not coincide with any seed used elsewhere in the request, or form
    // choices and those of another stream would start from the same number.
    EXPECT_NE(formA.word, a.seed);
    EXPECT_NE(formA.word, a.harmonySeed);
    EXPECT_NE(formA.word, a.mixSeed);
    for (int t = 0; t < trackCount; ++t) {
        EXPECT_NE(formA.word, a.soundSeeds[t]);
        EXPECT_NE(formA.word, a.patternSeeds[t]);
    }
}

// Every genre's forms of a few seeds, with each fill mode.
struct Case {
    uint32_t seed;
    int32_t genre;
};

// Three hashed seeds per genre, fixed from run to run, so a failing case can be repeated. The
// constant differs from the one in the template search, which gives these tests other seeds.
std::vector<Case> spread() {
    std::vector<Case> cases;
    for (int32_t genre = 1; genre <= genreCount; ++genre) {
        for (uint32_t i = 0; i < 3; ++i)
            cases.push_back({hashWord(i, 0xC0DEu + static_cast<uint32_t>(genre)), genre});
    }
    return cases;
}

TEST(Form, SectionsChangeAndFillsEndOnBarLines) {
    // The values sit on and just beside the edges that matter: 1.99 and 2.0 around the start of a
    // two-beat fill, 3.0 for a one-beat fill and for the cut, and 3.999 just before the bar line.
    const float beats[] = {0.0f, 0.5f, 1.0f, 1.99f, 2.0f, 2.5f, 3.0f, 3.75f, 3.999f};
    for (const Case& c : spread()) {
        const Form form = formFor(c.seed, c.genre);
        // The loop counts through the fill modes as integers, so it covers the modes from fillsOff
        // to fillsBeforeChange and relies on fillsBeforeChange having the highest value.
        for (int32_t fills = fillsOff; fills <= fillsBeforeChange; ++fills) {
            FormSettings settings;
            settings.fills = fills;
            SCOPED_TRACE(std::string(genreName(c.genre)) + " fills " + std::to_string(fills));
            // No section has index -1, so the very first bar is expected to report a section
            // start.
            int32_t previousSection = -1;
            // Two passes through the form, so that the step from the last outro bar back to the
            // intro is checked like any other change of section.
            for (int64_t bar = 0; bar < 2 * form.totalBars; ++bar) {
                const FormPosition at = formPosition(form, settings, bar, 0.0f);
                // Every beat of a bar belongs to the bar's section; a fill runs from its start
                // to the bar line; the cut silences the last beat.
                for (float beat : beats) {
                    const FormPosition b = formPosition(form, settings, bar, beat);
                    EXPECT_EQ(b.section, at.section);
                    EXPECT_EQ(b.fill, at.fill);
                    // With fillStartBeat 2, beat 1.99 is still outside the fill and beat 2.0 is
                    // inside it. In a bar without a fill, inFill has to be false on each beat.
                    EXPECT_EQ(b.inFill, at.fill && beat >= static_cast<float>(at.fillStartBeat));
                    EXPECT_EQ(b.silent, at.cut && beat >= 3.0f);
                }
                if (at.fill) {
                    EXPECT_TRUE(formPosition(form, settings, bar, 3.999f).inFill);
                    // A start on beat 2 or 3 of four means that a fill lasts two beats or one.
                    EXPECT_GE(at.fillStartBeat, 2);
                    EXPECT_LE(at.fillStartBeat, 3);
                    EXPECT_FALSE(formPosition(form, settings, bar + 1, 0.0f).inFill);
                }
                const bool lastBar = at.barInSection == at.sectionBars - 1;
                EXPECT_EQ(at.sectionStart, at.section != previousSection);
                previousSection = at.section;
                EXPECT_FALSE(at.fill && at.cut);
                if (fills == fillsOff) {
                    EXPECT_FALSE(at.fill);
                }
                // In each mode except off, the last bar of a section leads into the next with
                // either a fill or a cut, and the check above rules out both at once.
                if (fills != fillsOff && lastBar && !at.cut) {
                    EXPECT_TRUE(at.fill) << "bar " << bar;
                }
                if (fills == fillsBeforeChange) {
                    EXPECT_EQ(at.fill, lastBar && !at.cut);
                }
                // The 16 is what remains for the modes not named here. It has no effect with fills
                // off or only before a change, since those modes have no fill outside a section's
                // last bar.
                const int every = fills == fillsEvery4 ? 4 : fills == fillsEvery8 ? 8 : 16;
                if (at.fill && !lastBar) {
                    // With a fill every 4 bars, barInSection 3, 7 and 11 give 4, 8 and 12 and
                    // pass. The check limits where a fill may stand; a bar on this grid without a
                    // fill is accepted.
                    EXPECT_EQ((at.barInSection + 1) % every, 0) << "bar " << bar;
                }
            }
        }
    }
}

TEST(Form, TransitionsIntoADropAndTheRiserRises) {
    int drops = 0;
    for (const Case& c : spread()) {
        const Form form = formFor(c.seed, c.genre);
        for (int32_t i = 0; i + 1 < form.sectionCount; ++i) {
            const FormSection& s = form.sections[i];
            if (form.sections[i + 1].kind == sectionDrop) {
                // Counted so that the end of the test can tell whether the checks on drops ran at
                // all; without a drop in the spread they would pass unseen.
                ++drops;
                EXPECT_TRUE(s.cutAtEnd);
                EXPECT_GT(s.riserBars, 0);
                EXPECT_TRUE(form.sections[i + 1].crashAtStart);
            }
            if (s.kind == sectionBuild) {
                EXPECT_GT(s.riserBars, 0);
            }
        }
        const FormSettings settings;
        float last = 0.0f;
        for (int64_t bar = 0; bar < form.totalBars; ++bar) {
            for (float beat = 0.0f; beat < 4.0f; beat += 1.0f) {
                const FormPosition at = formPosition(form, settings, bar, beat);
                const FormSection& s = form.sections[at.section];
                // The riser occupies the end of its section: with 16 bars and riserBars 4, bars 12
                // to 15 are in the window. A section without a riser has no window.
                const bool inWindow = s.riserBars > 0 && at.barInSection >= s.bars - s.riserBars;
                if (!inWindow) {
                    EXPECT_EQ(at.riser, 0.0f);
                } else if (!at.sectionStart || at.barInSection > 0 || beat > 0.0f) {
                    // Inside the window the riser may hold or rise from beat to beat. The first
                    // beat of a section is exempt, because a riser that spans its whole section
                    // may begin there right after another section's riser has ended high.
                    EXPECT_GE(at.riser, last);
                }
                // Going back to zero outside the window lets the next riser start low again.
                last = inWindow ? at.riser : 0.0f;
                if (at.crash) {
                    EXPECT_TRUE(at.sectionStart);
                }
                if (at.cut) {
                    EXPECT_EQ(at.barInSection, at.sectionBars - 1);
                }
            }
        }
    }
    EXPECT_GT(drops, 0) << "the spread holds no drop";
}

TEST(Form, PositionIsAPureFunctionOfTheBar) {
    for (const Case& c : spread()) {
        const Form form = formFor(c.seed, c.genre);
        FormSettings settings;
        settings.fills = fillsEvery4;
        settings.variation = 0.8f;
        // A start other than 0 makes the bars before it fall into an earlier cycle, so the
        // comparison also covers positions ahead of the form.
        settings.formStart = 5;
        std::vector<FormPosition> inOrder;
        // The list covers three form lengths beginning at -totalBars, so index i belongs to bar i
        // - totalBars. The shuffled loop uses the same offset to find its counterpart.
        for (int64_t bar = -form.totalBars; bar < 2 * form.totalBars; ++bar) {
            inOrder.push_back(formPosition(form, settings, bar, 2.5f));
        }
        std::vector<int64_t> jumps(inOrder.size());
        for (size_t i = 0; i < jumps.size(); ++i) jumps[i] = static_cast<int64_t>(i);
        // Asking for the bars in a shuffled order would expose any state kept between calls. The
        // order may differ between standard libraries, which does not matter, as each index is
        // still visited once.
        std::mt19937 shuffle(c.seed);
        std::shuffle(jumps.begin(), jumps.end(), shuffle);
        for (int64_t i : jumps) {
            const FormPosition at = formPosition(form, settings, i - form.totalBars, 2.5f);
            EXPECT_TRUE(samePosition(at, inOrder[static_cast<size_t>(i)])) << "bar " << i - form.totalBars;
        }
        // The form starts again after its outro: a bar one form later plays the same.
        for (int64_t bar = 0; bar < form.totalBars; ++bar) {
            // formStart is added so that bar 0 means the first bar of the form: with a start of 5,
            // timeline bar 5 is compared with bar 5 + totalBars. Timeline bars 0 to 4 would belong
            // to cycle -1.
            FormPosition next = formPosition(form, settings, bar + settings.formStart + form.totalBars, 2.5f);
            EXPECT_EQ(next.cycle, 1);
            // The cycle is the one field that is expected to differ, so it is levelled before the
            // full comparison.
            next.cycle = 0;
            EXPECT_TRUE(samePosition(next, formPosition(form, settings, bar + settings.formStart, 2.5f)));
        }
    }
}

TEST(Form, BarsCountFromFormStartAndBackwardsBeforeIt) {
    const Form form = formFor(0x3C7A91D6u, genreSynthwave);
    for (int64_t start : {int64_t{0}, int64_t{1}, int64_t{17}, int64_t{-3}}) {
        FormSettings settings;
        settings.formStart = start;
        const FormPosition first = formPosition(form, settings, start);
        EXPECT_EQ(first.kind, sectionIntro);
        EXPECT_EQ(first.formBar, 0);
        EXPECT_EQ(first.cycle, 0);
        // One bar before the start is the last outro bar of cycle -1. This needs division that
        // rounds down: C++ integer division rounds towards zero, which would put that bar in cycle
        // 0 with a negative remainder.
        const FormPosition before = formPosition(form, settings, start - 1);
        EXPECT_EQ(before.kind, sectionOutro);
        EXPECT_EQ(before.barInSection, before.sectionBars - 1);
        EXPECT_EQ(before.cycle, -1);
        const FormPosition after = formPosition(form, settings, start + form.totalBars);
        EXPECT_EQ(after.formBar, 0);
        EXPECT_EQ(after.cycle, 1);
    }
    // Positions far out on the timeline, and beats outside the bar, stay inside the form.
    FormSettings settings;
    // The two extremes of int64_t leave no room for a careless subtraction or negation, and the
    // beat of -1 lies before the bar. Even so formBar must index the form and progress must stay
    // between 0 and 1.
    for (int64_t bar : {INT64_MIN, INT64_MAX, int64_t{1} << 50}) {
        const FormPosition at = formPosition(form, settings, bar, -1.0f);
        EXPECT_GE(at.formBar, 0);
        EXPECT_LT(at.formBar, form.totalBars);
        EXPECT_GE(at.progress, 0.0f);
        EXPECT_LE(at.progress, 1.0f);
    }
}

// Every pair of passes of the song's material that should repeat: the passes of one section,
// and the same pass of two sections of one kind.
template <typename Check>
void forEveryRepeat(const Form& form, const FormSettings& settings, Check check) {
    for (int64_t a = 0; a < form.totalBars; ++a) {
        const FormPosition pa = formPosition(form, settings, a);
        for (int64_t b = a + 1; b < form.totalBars; ++b) {
            const FormPosition pb = formPosition(form, settings, b);
            if (pa.kind != pb.kind || pa.barInPhrase != pb.barInPhrase) continue;
            // Only passes that follow each other directly are paired. With phrases of 4 bars in a
            // section of 12, bar 1 pairs with bar 5 and bar 5 with bar 9, but bar 1 does not pair
            // with bar 9.
            const bool nextPass = pa.section == pb.section && pb.repeat == pa.repeat + 1;
            // Across sections the bar has to stand at the same place in both, and any two sections
            // of the kind are paired, not just neighbours. Since b is greater than a, the second
            // argument of check is the later bar.
            const bool nextSection = pa.section != pb.section && pa.barInSection == pb.barInSection;
            if (nextPass || nextSection) check(pa, pb);
        }
    }
}

TEST(Form, RepeatsAreEqualWithoutVariationAndDifferWithIt) {
    // Counts the pairs seen at zero variation, so that forms with hardly any repeats cannot let
    // the test pass empty.
    int pairs = 0;
    for (const Case& c : spread()) {
        const Form form = formFor(c.seed, c.genre);
        FormSettings still;
        still.variation = 0.0f;
        forEveryRepeat(form, still, [&](const FormPosition& a, const FormPosition& b) {
            ++pairs;
            EXPECT_TRUE(sameMaterial(a, b))
                << genreName(c.genre) << " bars " << a.formBar << ", " << b.formBar;
        });
        // Even 0.01 must set repeats apart. A difference in the variation seed is enough for that;
        // the plans themselves may still agree.
        for (float amount : {0.01f, 0.5f, 1.0f}) {
            FormSettings varied;
            varied.variation = amount;
            forEveryRepeat(form, varied, [&](const FormPosition& a, const FormPosition& b) {
                EXPECT_FALSE(sameMaterial(a, b))
                    << genreName(c.genre) << " bars " << a.formBar << ", " << b.formBar;
                // Only the later bar is checked, because the earlier one may be a first pass,
                // whose variation is 0 whatever the setting.
                EXPECT_EQ(b.variation, amount);
            });
        }
        // The first pass of a kind's first section is the song's own material.
        FormSettings full;
        full.variation = 1.0f;
        const FormPosition own = formPosition(form, full, 0);
        EXPECT_EQ(own.variation, 0.0f);
        // With no variation, the plan of bar 0 must be just the section's stored plan, adjusted by
        // planWithEnergy to the song's parts and the energy setting.
        EXPECT_TRUE(samePlan(own.plan, planWithEnergy(form.sections[0].plan, form.songParts, full.energy)));
    }
    EXPECT_GT(pairs, 100);
}

TEST(Form, MoreEnergyNeverThinsABar) {
    for (const Case& c : spread()) {
        const Form form = formFor(c.seed, c.genre);
        for (int64_t bar = 0; bar < form.totalBars; ++bar) {
            FormPlan previous;
            for (int step = 0; step <= 20; ++step) {
                FormSettings settings;
                // Each energy is computed from the step rather than by repeated addition, so
                // rounding errors do not build up over the 21 settings.
                settings.energy = 0.05f * static_cast<float>(step);
                const FormPlan plan = formPosition(form, settings, bar).plan;
                EXPECT_NE(plan.parts, 0) << "a silent bar at energy " << settings.energy;
                // A bit left over after masking would be a part the song does not have: parts 1001
                // with songParts 0111 leaves 1000 and fails.
                EXPECT_EQ(plan.parts & ~form.songParts, 0);
                if (step > 0) {
                    // Tests that the earlier parts are a subset of the present ones. From 0101 to
                    // 0111 passes; from 0101 to 0110 fails, although the number of parts is the
                    // same.
                    EXPECT_EQ(plan.parts & previous.parts, previous.parts)
                        << "a part left at " << settings.energy;
                    EXPECT_GE(plan.densityOffset, previous.densityOffset);
                    EXPECT_GE(plan.toneOffset, previous.toneOffset);
                    EXPECT_GE(plan.fillChance, previous.fillChance);
                    EXPECT_GE(plan.energy, previous.energy);
                }
                previous = plan;
            }
            // The drop at full energy plays every part the song has.
            FormSettings top;
            top.energy = 1.0f;
            const FormPosition at = formPosition(form, top, bar);
            if (at.kind == sectionDrop) {
                EXPECT_EQ(at.plan.parts, form.songParts);
            }
        }
    }
}

TEST(Form, ASongWithoutTheIntrosPartsStillSoundsInIt) {
    // The intro always plays chords and texture; a song without them falls back on another part.
    const SongRequest request = requestFor(0x12345678u, genreTrap);
    Song song;
    generateSong(request, song, false, 0, 0);
    // The first mask takes away chords and texture, the second takes away everything except drums.
    // Braces allow the conversion from int here because the values are constants that fit in a
    // uint8_t.
    for (uint8_t missing :
         {uint8_t{(1u << chordsTrack) | (1u << textureTrack)}, uint8_t{allPartsMask & ~(1u << drumsTrack)}}) {
        // Each mask starts from a fresh copy of the full song, so the tracks switched off by the
        // first mask are back for the second.
        Song thin = song;
        for (int t = 0; t < trackCount; ++t) {
            if ((missing >> t) & 1) thin.tracks[t].active = false;
        }
        // The tracks are switched off before this call because composeForm takes the song's parts
        // from the song it is given.
        const Form form = composeForm(request, thin);
        FormSettings quiet;
        // Zero energy is the hardest case: as parts only join when energy rises, a bar that sounds
        // here sounds at the higher settings too.
        quiet.energy = 0.0f;
        for (int64_t bar = 0; bar < form.totalBars; ++bar) {
            const FormPlan plan = formPosition(form, quiet, bar).plan;
            EXPECT_NE(plan.parts, 0) << "bar " << bar;
            EXPECT_EQ(plan.parts & missing, 0);
        }
    }
}

TEST(Form, PositionReadsOutAsSectionAndBar) {
    Form form = formFor(0x3C7A91D6u, genreTrap);
    const FormSettings settings;
    char text[64];
    describePosition(formPosition(form, settings, 2), text, sizeof text);
    // Bars are read out from 1, so bar index 2 becomes "bar 3". The two escapes are the UTF-8
    // bytes of a middle dot, and the space after them is needed: a hex escape would otherwise take
    // in the b and a of "bar" as digits.
    EXPECT_EQ(std::string(text), "Intro \xC2\xB7 bar 3/" + std::to_string(form.sections[0].bars));
    // A kind that repeats carries its number.
    for (int32_t i = 0; i < form.sectionCount; ++i) {
        const FormSection& s = form.sections[i];
        // Occurrences count from 1, so this picks the first section that is the second of its
        // kind. A form in which no kind repeats checks nothing here.
        if (s.occurrences < 2 || s.occurrence != 2) continue;
        describePosition(formPosition(form, settings, s.firstBar + 1), text, sizeof text);
        const std::string expected =
            std::string(sectionName(s.kind)) + " 2 \xC2\xB7 bar 2/" + std::to_string(s.bars);
        EXPECT_EQ(std::string(text), expected);
        break;
    }
    // Six bytes hold the five letters of "Intro" and the terminating zero, so the longer text has
    // to be cut off and still end properly.
    describePosition(formPosition(form, settings, 0), text, 6);
    EXPECT_STREQ(text, "Intro");
}

TEST(Form, ASectionPlayedByHandRepeatsFromFormStartAndVariesPerPass) {
    for (const Case& c : spread()) {
        const Form form = formFor(c.seed, c.genre);
        for (int32_t kind = 0; kind < sectionKindCount; ++kind) {
            SCOPED_TRACE(std::string(genreName(c.genre)) + " " + sectionName(kind));
            FormSettings still;
            still.variation = 0.0f;
            still.formStart = 3;
            FormSettings varied = still;
            varied.variation = 0.6f;
            varied.fills = fillsEvery4;
            const int32_t bars = form.kindSections[kind].bars;
            // This stops the test before the remainders below could divide by zero. Each kind
            // needs a playable section, even one that the form itself does not contain.
            ASSERT_GT(bars, 0);
            EXPECT_EQ(bars % 4, 0);
            // Stays -1 when the form has no section of this kind, and manualPosition must report
            // the same -1 as its section.
            int32_t inForm = -1;
            for (int32_t i = 0; i < form.sectionCount && inForm < 0; ++i) {
                if (form.sections[i].kind == kind) inForm = i;
            }
            std::vector<FormPosition> inOrder;
            // Runs from one pass before formStart to three passes after it, so negative cycles are
            // covered as well.
            for (int64_t bar = still.formStart - bars; bar < still.formStart + 3 * bars; ++bar) {
                const FormPosition at = manualPosition(form, still, kind, bar, 3.5f);
                const FormPosition next = manualPosition(form, still, kind, bar + bars, 3.5f);
                EXPECT_EQ(at.kind, kind);
                EXPECT_EQ(at.section, inForm);
                // Adding bars and taking the remainder again brings bars before the start into
                // range: for one bar before it and a length of 8, -1 % 8 is -1, then -1 + 8 = 7,
                // the last bar of the section.
                EXPECT_EQ(at.barInSection,
                          static_cast<int32_t>(((bar - still.formStart) % bars + bars) % bars));
                EXPECT_EQ(at.sectionStart, at.barInSection == 0);
                EXPECT_NE(at.plan.parts, 0);
                // A section repeated by hand has no riser and no cut, even if the same kind has
                // them at its place in the form.
                EXPECT_EQ(at.riser, 0.0f);
                EXPECT_FALSE(at.cut);
                EXPECT_TRUE(sameMaterial(at, next)) << "bar " << bar;
                // The kind's section in the form plays the same material at the same bar.
                if (inForm >= 0 && at.cycle == 0) {
                    // formBar counts from the start of the form, so adding formStart gives the
                    // timeline bar where the form plays this section. Only cycle 0 is compared.
                    const FormPosition there = formPosition(form, still, still.formStart + at.formBar, 3.5f);
                    EXPECT_EQ(there.section, inForm);
                    EXPECT_TRUE(sameMaterial(at, there)) << "bar " << bar;
                }
                const FormPosition v = manualPosition(form, varied, kind, bar, 3.5f);
                const FormPosition vNext = manualPosition(form, varied, kind, bar + bars, 3.5f);
                EXPECT_FALSE(sameMaterial(v, vNext)) << "bar " << bar;
                // Only the first pass of cycle 0 is unvaried; later passes, and those before
                // formStart, carry the exact amount set. The conditional operator binds more
                // loosely than the && before it, so both tests together choose the value.
                EXPECT_EQ(v.variation, v.cycle == 0 && v.repeat == 0 ? 0.0f : varied.variation)
                    << "bar " << bar;
                inOrder.push_back(v);
            }
            // Walks backwards to show that the result does not depend on the order of calls. The
            // index is unsigned, so it is compared with 0 before it is lowered: a size of 3 visits
            // 2, 1 and 0.
            for (size_t i = inOrder.size(); i-- > 0;) {
                const int64_t bar = still.formStart - bars + static_cast<int64_t>(i);
                EXPECT_TRUE(samePosition(manualPosition(form, varied, kind, bar, 3.5f), inOrder[i]));
            }
        }
        // Kinds outside the table are clamped, not read outside it.
        const FormSettings settings;
        EXPECT_EQ(manualPosition(form, settings, -5, 0).kind, sectionIntro);
        EXPECT_EQ(manualPosition(form, settings, 99, 0).kind, sectionOutro);
    }
}

TEST(Form, AFillAskedForEndsOnTheBarLineAndLeavesACutAlone) {
    for (const Case& c : spread()) {
        const Form form = formFor(c.seed, c.genre);
        FormSettings settings;
        // With the form's own fills off, any fill seen below was put there by forceFill.
        settings.fills = fillsOff;
        for (int64_t bar = 0; bar < form.totalBars; ++bar) {
            for (float beat : {0.0f, 2.0f, 3.5f}) {
                FormPosition at = formPosition(form, settings, bar, beat);
                forceFill(form, at, beat);
                // A bar that ends in a cut must come back without a fill, so the silence before
                // the next section is kept.
                if (at.cut) {
                    EXPECT_FALSE(at.fill);
                    continue;
                }
                EXPECT_TRUE(at.fill);
                // The length comes from the section that holds the bar: fillBeats 2 starts the
                // fill on beat 2, fillBeats 1 on beat 3, and both end on the bar line.
                EXPECT_EQ(at.fillStartBeat, 4 - form.sections[at.section].fillBeats);
                EXPECT_EQ(at.inFill, beat >= static_cast<float>(at.fillStartBeat));
            }
        }
        // A bar that has its own fill keeps it as it is.
        FormSettings before;
        FormPosition last = formPosition(form, before, form.sections[0].bars - 1, 3.0f);
        // The intro may end in a cut instead of a fill, in which case there is nothing to keep and
        // the check is passed over.
        if (last.fill) {
            const FormPosition kept = last;
            forceFill(form, last, 3.0f);
            EXPECT_TRUE(samePosition(last, kept));
        }
    }
}

// The text the digest hashes: the form's fields, the positions of every bar of one and a half
// forms and of each kind played by hand under three settings, floats as their bits.
std::string formText(const Form& form) {
    // The exact wording, field order and spacing feed the digest, so changing any format string
    // below changes all digests even when the forms are the same.
    std::string text;
    // Reused for each piece of text, so it has to be appended to text before the next snprintf
    // overwrites it.
    char line[256];
    // Printing the bits avoids decimal rounding, so a difference in the last bit of a float
    // changes the digest. 1.0f is written as 3f800000. The memcpy is the well-defined way to read
    // them.
    auto bits = [](float x) {
        uint32_t u;
        std::memcpy(&u, &x, sizeof u);
        return static_cast<unsigned>(u);
    };
    std::snprintf(line, sizeof line, "%d %d %s %08x %d %d %02x\n", form.genre, form.templateIndex,
                  form.templateName, form.word, form.phraseBars, form.totalBars, form.songParts);
    text += line;
    auto addPlan = [&](const FormPlan& p) {
        std::snprintf(line, sizeof line, " %08x %02x %08x %08x %08x %08x %d %d %d", bits(p.energy), p.parts,
                      bits(p.densityOffset), bits(p.toneOffset), bits(p.spaceOffset), bits(p.fillChance),
                      p.drums, p.leadVariant, p.chordsVariant);
        text += line;
        for (float e : p.partEntry) {
            std::snprintf(line, sizeof line, " %08x", bits(e));
            text += line;
        }
        text += "\n";
    };
    // One index runs over both tables: first the sections of the form, then the sections for
    // playing by hand. With 9 sections, i = 9 reads kindSections[0].
    for (int32_t i = 0; i < form.sectionCount + sectionKindCount; ++i) {
        const FormSection& s =
            i < form.sectionCount ? form.sections[i] : form.kindSections[i - form.sectionCount];
        std::snprintf(line, sizeof line, "%d %d %d %d/%d %d %d %d %d", s.kind, s.bars, s.firstBar,
                      s.occurrence, s.occurrences, s.fillBeats, s.riserBars, s.cutAtEnd, s.crashAtStart);
        text += line;
        addPlan(s.plan);
    }
    // Each row uses another fill mode and another form start, one of them negative, so the digest
    // also depends on how bars are counted before and after the start.
    const FormSettings settingsList[] = {
        {0.5f, fillsBeforeChange, 0.5f, 0}, {0.0f, fillsEvery4, 0.0f, 3}, {1.0f, fillsEvery8, 1.0f, -7}};
    for (const FormSettings& settings : settingsList) {
        // The range starts at -4 to take in bars ahead of bar 0. The term 2 * sectionKindCount *
        // 32 is 64 bars for each kind: with totalBars 64 the form is read up to bar 95, the first
        // kind from bar 96 and the second from bar 160.
        for (int64_t bar = -4; bar < form.totalBars * 3 / 2 + 2 * sectionKindCount * 32; ++bar) {
            // One and a half forms, then each kind played by hand for up to 64 bars.
            const int64_t manualBar = bar - form.totalBars * 3 / 2;
            // Only used once manualBar has reached 0; for the bars before that the value has no
            // meaning and the form branch is taken.
            const int32_t kind = static_cast<int32_t>(manualBar / 64);
            // Beat 3.25 lies in the last beat of the bar, where a cut is silent and fills of one
            // or two beats are both sounding, so these states reach the digest.
            const FormPosition at = manualBar < 0
                                        ? formPosition(form, settings, bar, 3.25f)
                                        : manualPosition(form, settings, kind, manualBar % 64, 3.25f);
            // The cycle is cast to long long because int64_t is a different type on different
            // targets, while %lld needs exactly this one.
            std::snprintf(line, sizeof line, "%d %d %d %d %lld %d %d %d %d %d %d %08x %08x %08x %08x",
                          at.section, at.barInSection, at.repeat, at.barInPhrase,
                          static_cast<long long>(at.cycle), at.fill, at.fillStartBeat, at.cut, at.crash,
                          at.inFill, at.silent, bits(at.riser), bits(at.progress), bits(at.variation),
                          at.variationSeed);
            text += line;
            addPlan(at.plan);
        }
    }
    return text;
}

// FNV-1a 64 of formText for three seeds per genre (the worked, start-up and an edge seed).
struct GoldenForm {
    int32_t genre;
    const char* digest;
};

// clang-format off
constexpr GoldenForm goldenForms[genreCount] = {
    { 1, "1a0ba559055f6979"},
    { 2, "7e0eb4ccd46c7e8c"},
    { 3, "8212ee957890d975"},
    { 4, "0e5e37f8922e2471"},
    { 5, "52755e8dd0ed3ffe"},
    { 6, "0dca2ac461c75b29"},
    { 7, "1e7e7730ea34581b"},
    { 8, "cf6d7a29fa1e091d"},
    { 9, "0434c22bb72934d8"},
    {10, "8833776703ecefa1"},
    {11, "3ab0e64b2dc941ac"},
};
// clang-format on

TEST(Form, DigestOfTheFormsIsTheSameOnEveryTarget) {
    const char* print = std::getenv("VELDMOOR_PRINT_FORM_DIGEST");
    // getenv returns null for an unset variable, and building a std::string from null is
    // undefined, so the pointer is tested first. Any value other than exactly "1" leaves the
    // comparison on.
    const bool printing = print != nullptr && std::string(print) == "1";
    for (const GoldenForm& golden : goldenForms) {
        // One hash runs over the text of all three seeds in this order, so a mismatch names the
        // genre but not the seed that caused it.
        test::Fnv1a digest;
        for (uint32_t seed : {0x12345678u, 0x3C7A91D6u, 0xFFFFFFFFu})
            digest.add(formText(formFor(seed, golden.genre)));
        char hex[20];
        // Padding to 16 digits keeps leading zeros, which the table rows have too. With the
        // terminator that takes 17 of the 20 bytes.
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest.hash));
        if (printing) {
            // The output has the layout of a row of goldenForms, so it can be pasted into the
            // table as it is.
            std::printf("    {%2d, \"%s\"},\n", golden.genre, hex);
        } else {
            EXPECT_STREQ(hex, golden.digest) << genreName(golden.genre) << " on " << VELDMOOR_TARGET_NAME;
        }
    }
    // Marked as skipped, so that a run that compared nothing does not show up as a passed test.
    if (printing) GTEST_SKIP() << "printed the digests instead of comparing them";
}

}  // namespace
}  // namespace mpc
