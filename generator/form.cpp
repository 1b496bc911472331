// Forms per genre as tables (one row per template, its sections spelled out), the section kinds'
// own plans, the drawing of a form from the song's seed and the position of any bar in it.
#include "generator/form.h"

#include <cstdio>

#include "generator/genre_profiles.h"
#include "generator/stream.h"

namespace mpc {

namespace {

constexpr uint32_t formSalt = 300;  // form word = hashWord(seed, formSalt); no song stream uses it
constexpr uint32_t fillSalt = 0x46494C4Cu;
constexpr uint32_t variationSalt = 0x56415259u;
constexpr uint32_t variantSalt = 0x4D454C4Fu;
constexpr int templatesPerGenre = 3;
constexpr int32_t manualSectionBars = 8;  // a kind the form lacks, played by hand

// A template: its name and its sections as "<letter><bars>" words. Letters: I Intro, V Verse,
// C Chorus, H Hook, B Build, D Drop, K Break, G Bridge, O Outro.
struct FormTemplate {
    const char* name;
    const char* sections;
};

// clang-format off
constexpr FormTemplate templateRows[genreCount][templatesPerGenre] = {
    {{"Rush",       "I8 V8 B8 D16 K8 B8 D16 O8"},          // 1 Hyperpop
     {"Pop",        "I4 V16 C16 V16 C16 G8 C16 O8"},
     {"Glitch",     "I8 D16 K8 V8 B8 D16 O4"}},
    {{"Bloom",      "I16 V16 C16 K8 V16 C16 O16"},         // 2 Botanica
     {"Canopy",     "I8 V16 C8 G8 V16 C16 K8 O8"},
     {"Dew",        "I8 V8 C8 V8 C8 K8 O8"}},
    {{"Slow Jam",   "I8 V16 C8 V16 C8 G8 C16 O8"},         // 3 RnB
     {"Groove",     "I4 V8 C8 V8 C8 K8 C8 O4"},
     {"Late",       "I8 V16 C16 G8 C16 O8"}},
    {{"Floor",      "I16 V16 C16 K8 B8 C16 O16"},          // 4 Nu Disco
     {"Extended",   "I16 V16 C16 V16 K16 B8 C16 O16"},
     {"Edit",       "I8 V16 C16 K8 C16 O8"}},
    {{"Festival",   "I8 V16 B8 D16 K8 V8 B8 D16 O8"},      // 5 Future Bass
     {"Radio",      "I4 V8 B4 D16 V8 B4 D16 O8"},
     {"Emotional",  "I8 K8 B8 D16 G8 B8 D16 O8"}},
    {{"Hook First", "I8 H16 V16 H16 V16 H16 O8"},          // 6 Trap
     {"Standard",   "I8 V16 H16 V16 H16 K8 H16 O8"},
     {"Short",      "I4 H8 V16 H8 V16 H8 O4"}},
    {{"Burst",      "I4 V8 H8 V8 H8 K8 H8 O4"},            // 7 Digicore
     {"Spiral",     "I8 V8 C8 B4 D8 K8 C8 O4"},
     {"Loop Core",  "I4 V16 H16 G8 H16 O4"}},
    {{"Drive",      "I16 V16 C16 V16 C16 G16 C16 O16"},    // 8 Synthwave
     {"Night",      "I8 V16 C16 K8 V16 C16 O8"},
     {"Anthem",     "I8 V8 C8 V8 C8 G8 C16 O8"}},
    {{"Drift",      "I16 V16 C16 K16 V16 C16 O16"},          // 9 Slushwave
     {"Haze",       "I8 V16 C16 K8 C16 O16"},
     {"Tape",       "I8 V8 G8 C8 K8 C8 O8"}},
    {{"Wave",       "I8 V8 B8 D16 K8 B8 D16 O8"},          // 10 Nuwave
     {"Tide",       "I16 K8 B8 D16 V8 D16 O8"},
     {"Shore",      "I8 V16 D16 K16 D16 O8"}},
    {{"Velvet",     "I8 V16 H8 V16 H8 G8 H16 O8"},         // 11 Future RnB
     {"Float",      "I8 V8 C8 K8 V8 C16 O8"},
     {"Pulse",      "I4 V16 B4 D16 K8 D16 O8"}},
};
// clang-format on

constexpr char sectionLetters[sectionKindCount + 1] = "IVCHBDKGO";

// The own plan of each kind: energy, the energy at which each part enters (lead, chords, bass,
// texture, drums), the drum variant, density, tone and space offsets and the fill chance.
struct KindRow {
    float energy;
    float partEntry[trackCount];
    int32_t drums;
    float densityOffset;
    float toneOffset;
    float spaceOffset;
    float fillChance;
};

// clang-format off
constexpr KindRow kindRows[sectionKindCount] = {
    {0.20f, {0.80f, 0.00f, 0.55f, 0.00f, 0.40f}, drumsSparse,   -0.30f, -0.15f,  0.15f, 0.20f},  // Intro
    {0.55f, {0.50f, 0.00f, 0.00f, 0.65f, 0.00f}, drumsMain,     -0.10f, -0.05f,  0.00f, 0.50f},  // Verse
    {0.90f, {0.00f, 0.00f, 0.00f, 0.30f, 0.00f}, drumsMain,      0.10f,  0.05f,  0.00f, 0.70f},  // Chorus
    {0.90f, {0.00f, 0.00f, 0.00f, 0.30f, 0.00f}, drumsMain,      0.10f,  0.05f,  0.00f, 0.70f},  // Hook
    {0.70f, {0.75f, 0.00f, 0.60f, 0.00f, 0.00f}, drumsBuild,     0.00f,  0.00f,  0.05f, 0.30f},  // Build
    {1.00f, {0.00f, 0.00f, 0.00f, 0.00f, 0.00f}, drumsMain,      0.15f,  0.10f, -0.05f, 0.70f},  // Drop
    {0.35f, {0.50f, 0.00f, 0.60f, 0.00f, 0.30f}, drumsHalfTime, -0.20f, -0.10f,  0.20f, 0.30f},  // Break
    {0.50f, {0.00f, 0.00f, 0.40f, 0.45f, 0.55f}, drumsMain,     -0.10f,  0.00f,  0.10f, 0.50f},  // Bridge
    {0.25f, {0.85f, 0.00f, 0.60f, 0.00f, 0.45f}, drumsSparse,   -0.30f, -0.15f,  0.20f, 0.30f},  // Outro
};
// clang-format on

// The part a section falls back on when none of its always-playing parts is in the song.
constexpr int fallbackOrder[trackCount] = {chordsTrack, textureTrack, leadTrack, bassTrack, drumsTrack};

// Macro slopes: how far one unit of energy above the section's own moves each offset.
constexpr float densityPerEnergy = 0.4f;
constexpr float tonePerEnergy = 0.2f;
constexpr float spacePerEnergy = -0.1f;
constexpr float fillChancePerEnergy = 0.5f;

int32_t clampGenre(int32_t genre) { return genre < 1 ? 1 : (genre > genreCount ? genreCount : genre); }

float clampUnit(float x) {
    if (!(x >= 0.0f)) return 0.0f;  // also NaN
    return x > 1.0f ? 1.0f : x;
}

// The top 24 bits of a word as a uniform value in [0, 1).
float unitOf(uint32_t word) { return static_cast<float>(word >> 8) * (1.0f / 16777216.0f); }

int32_t kindOfLetter(char letter) {
    for (int32_t k = 0; k < sectionKindCount; ++k) {
        if (sectionLetters[k] == letter) return k;
    }
    return sectionVerse;
}

// Reads the sections of a template row into form (kinds, bars, first bars, occurrences).
void readTemplate(const char* text, Form& form) {
    form.sectionCount = 0;
    int32_t bar = 0;
    const char* p = text;
    while (*p != '\0' && form.sectionCount < maxFormSections) {
        while (*p == ' ') ++p;
        if (*p == '\0') break;
        FormSection& section = form.sections[form.sectionCount++];
        section.kind = kindOfLetter(*p++);
        int32_t bars = 0;
        while (*p >= '0' && *p <= '9') bars = bars * 10 + (*p++ - '0');
        section.bars = bars;
        section.firstBar = bar;
        bar += bars;
    }
    form.totalBars = bar;
    for (int32_t i = 0; i < form.sectionCount; ++i) {
        FormSection& section = form.sections[i];
        section.occurrence = 1;
        section.occurrences = 0;
        for (int32_t j = 0; j < form.sectionCount; ++j) {
            if (form.sections[j].kind != section.kind) continue;
            ++section.occurrences;
            if (j < i) ++section.occurrence;
        }
    }
}

// The base melodic variant of a kind: a chorus, hook or drop plays the song's own line, a
// bridge always another, the rest any.
int32_t drawVariant(int32_t kind, Stream& stream) {
    const uint32_t pick = drawIndex(stream, melodicVariantCount - 1);
    const bool other = drawChance(stream, 0.5f);
    if (kind == sectionChorus || kind == sectionHook || kind == sectionDrop) return 0;
    if (kind == sectionBridge) return 1 + static_cast<int32_t>(pick);
    return other ? 1 + static_cast<int32_t>(pick) : 0;
}

// The own plan of every kind, drawn in kind order whatever the template holds, so that every
// section of a kind plays the same way and the draws do not depend on the template.
void drawKindPlans(Stream& stream, FormPlan (&plans)[sectionKindCount],
                   int32_t (&fillBeats)[sectionKindCount]) {
    for (int32_t k = 0; k < sectionKindCount; ++k) {
        const KindRow& row = kindRows[k];
        FormPlan& plan = plans[k];
        plan.energy = row.energy;
        for (int t = 0; t < trackCount; ++t) plan.partEntry[t] = row.partEntry[t];
        plan.drums = row.drums;
        plan.densityOffset = drawSpan(stream, row.densityOffset - 0.05f, 0.1f);
        plan.toneOffset = drawSpan(stream, row.toneOffset - 0.05f, 0.1f);
        plan.spaceOffset = drawSpan(stream, row.spaceOffset - 0.05f, 0.1f);
        plan.fillChance = row.fillChance;
        plan.leadVariant = drawVariant(k, stream);
        plan.chordsVariant = drawVariant(k, stream);
        const bool halfTimeBridge = drawChance(stream, 0.5f);
        if (k == sectionBridge && halfTimeBridge) plan.drums = drumsHalfTime;
        fillBeats[k] = 1 + static_cast<int32_t>(drawIndex(stream, 2));
    }
}

// Lets a section always sound: when none of the parts it always plays is in the song, the first
// part of the fallback order the song has plays always.
void keepAudible(FormPlan& plan, uint8_t songParts) {
    for (int t = 0; t < trackCount; ++t) {
        if (plan.partEntry[t] <= 0.0f && (songParts & (1u << t)) != 0) return;
    }
    for (int t : fallbackOrder) {
        if ((songParts & (1u << t)) != 0) {
            plan.partEntry[t] = 0.0f;
            return;
        }
    }
}

// Transitions, drawn per section in order: into a drop a riser (a build's whole length up to 8
// bars, else 2), the one-beat cut and a crash; into a chorus or hook a crash, now and then a
// short riser or a cut; a build rises into whatever follows.
void drawTransitions(Form& form, Stream& stream) {
    for (int32_t i = 0; i < form.sectionCount; ++i) {
        FormSection& section = form.sections[i];
        const bool hasNext = i + 1 < form.sectionCount;
        const int32_t next = hasNext ? form.sections[i + 1].kind : sectionIntro;
        const bool shortRiser = drawChance(stream, 0.6f);
        const int32_t shortBars = 1 + static_cast<int32_t>(drawIndex(stream, 2));
        const bool cut = drawChance(stream, 0.3f);
        const int32_t buildBars = section.bars < 8 ? section.bars : 8;
        if (hasNext && next == sectionDrop) {
            section.riserBars = section.kind == sectionBuild ? buildBars : 2;
            section.cutAtEnd = true;
            form.sections[i + 1].crashAtStart = true;
        } else if (hasNext && (next == sectionChorus || next == sectionHook)) {
            section.riserBars = section.kind == sectionBuild ? buildBars : (shortRiser ? shortBars : 0);
            section.cutAtEnd = cut;
            form.sections[i + 1].crashAtStart = true;
        } else if (section.kind == sectionBuild) {
            section.riserBars = buildBars;
        }
        if (section.riserBars > section.bars) section.riserBars = section.bars;
    }
}

int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

const char* sectionName(int32_t kind) {
    return sectionNames[kind < 0 ? 0 : (kind >= sectionKindCount ? sectionKindCount - 1 : kind)];
}

int32_t formTemplateCount(int32_t) { return templatesPerGenre; }

const char* formTemplateName(int32_t genre, int32_t index) {
    const int32_t i = index < 0 ? 0 : (index >= templatesPerGenre ? templatesPerGenre - 1 : index);
    return templateRows[clampGenre(genre) - 1][i].name;
}

Form composeForm(const SongRequest& request, const Song& song) {
    Form form;
    form.genre = clampGenre(request.genre);
    form.word = hashWord(request.seed, formSalt);
    Stream stream = makeStream(form.word);
    form.templateIndex = static_cast<int32_t>(drawIndex(stream, templatesPerGenre));
    const FormTemplate& row = templateRows[form.genre - 1][form.templateIndex];
    form.templateName = row.name;
    readTemplate(row.sections, form);

    const int32_t progressionBars = song.progressionTicks / ticksPerBar;
    form.phraseBars = progressionBars > 4 ? 8 : 4;
    form.songParts = 0;
    for (int t = 0; t < trackCount; ++t) {
        if (song.tracks[t].active) form.songParts = static_cast<uint8_t>(form.songParts | (1u << t));
    }

    FormPlan plans[sectionKindCount];
    int32_t fillBeats[sectionKindCount];
    drawKindPlans(stream, plans, fillBeats);
    for (FormPlan& plan : plans) keepAudible(plan, form.songParts);
    for (int32_t i = 0; i < form.sectionCount; ++i) {
        FormSection& section = form.sections[i];
        section.plan = plans[section.kind];
        section.plan.parts = planWithEnergy(section.plan, form.songParts, 0.5f).parts;
        section.fillBeats = fillBeats[section.kind];
    }
    drawTransitions(form, stream);
    for (int32_t k = 0; k < sectionKindCount; ++k) {
        FormSection& own = form.kindSections[k];
        own.kind = k;
        own.bars = manualSectionBars;
        for (int32_t i = form.sectionCount - 1; i >= 0; --i) {
            if (form.sections[i].kind == k) own.bars = form.sections[i].bars;
        }
        own.plan = plans[k];
        own.plan.parts = planWithEnergy(own.plan, form.songParts, 0.5f).parts;
        own.fillBeats = fillBeats[k];
        own.crashAtStart = k == sectionChorus || k == sectionHook || k == sectionDrop;
    }
    return form;
}

FormPlan planWithEnergy(const FormPlan& own, uint8_t songParts, float energy) {
    FormPlan plan = own;
    const float effective = clampUnit(own.energy + (clampUnit(energy) - 0.5f));
    const float lift = effective - own.energy;
    plan.energy = effective;
    plan.parts = 0;
    for (int t = 0; t < trackCount; ++t) {
        if (own.partEntry[t] <= effective) plan.parts = static_cast<uint8_t>(plan.parts | (1u << t));
    }
    plan.parts = static_cast<uint8_t>(plan.parts & songParts);
    plan.densityOffset = own.densityOffset + densityPerEnergy * lift;
    plan.toneOffset = own.toneOffset + tonePerEnergy * lift;
    plan.spaceOffset = own.spaceOffset + spacePerEnergy * lift;
    plan.fillChance = clampUnit(own.fillChance + fillChancePerEnergy * lift);
    return plan;
}

namespace {

constexpr int64_t barLimit = int64_t{1} << 40;  // far beyond any host's timeline

int64_t clampBar(int64_t bar) { return bar < -barLimit ? -barLimit : (bar > barLimit ? barLimit : bar); }

float clampBeat(float beat) {
    if (!(beat >= 0.0f)) return 0.0f;  // also NaN
    return beat > 4.0f ? 4.0f : beat;
}

// Everything of at that follows from its section, its bar in the section (set) and the beat.
// seedIndex tells passes apart for the variation, fillKey bars for the fill chance; ownPass
// is the song's own material, which does not vary.
void completePosition(const Form& form, const FormSection& section, uint32_t seedIndex, uint32_t fillKey,
                      bool ownPass, const FormSettings& settings, float beat, FormPosition& at) {
    at.kind = section.kind;
    at.occurrence = section.occurrence;
    at.occurrences = section.occurrences;
    at.sectionBars = section.bars;
    const int32_t phrase = form.phraseBars > 0 ? form.phraseBars : 4;
    at.repeat = at.barInSection / phrase;
    at.barInPhrase = at.barInSection % phrase;
    at.sectionStart = at.barInSection == 0;
    at.plan = planWithEnergy(section.plan, form.songParts, settings.energy);

    const bool lastBar = at.barInSection == section.bars - 1;
    at.cut = lastBar && section.cutAtEnd;
    at.crash = at.sectionStart && section.crashAtStart;
    int32_t every = 0;
    if (settings.fills == fillsEvery4) every = 4;
    if (settings.fills == fillsEvery8) every = 8;
    if (settings.fills == fillsEvery16) every = 16;
    if (settings.fills >= fillsEvery4 && settings.fills <= fillsBeforeChange && !at.cut) {
        if (lastBar) {
            at.fill = true;
        } else if (every > 0 && (at.barInSection + 1) % every == 0) {
            const uint32_t roll = hashWord(form.word ^ fillSalt, fillKey);
            at.fill = unitOf(roll) < at.plan.fillChance;
        }
    }
    at.fillStartBeat = at.fill ? 4 - section.fillBeats : 4;
    at.inFill = at.fill && beat >= static_cast<float>(at.fillStartBeat);
    at.silent = at.cut && beat >= 3.0f;

    const float quarterBeats = beat * 0.25f;  // the beat as a fraction of the bar
    if (section.riserBars > 0 && at.barInSection >= section.bars - section.riserBars) {
        const float into =
            static_cast<float>(at.barInSection - (section.bars - section.riserBars)) + quarterBeats;
        at.riser = clampUnit(into / static_cast<float>(section.riserBars));
    }
    at.progress =
        clampUnit((static_cast<float>(at.barInSection) + quarterBeats) / static_cast<float>(section.bars));

    // Variation: none in the song's own pass; elsewhere the amount asked for, seeded by pass and
    // bar, so equal bars of equal passes are alike only when the amount is zero.
    const float amount = clampUnit(settings.variation);
    at.variation = ownPass ? 0.0f : amount;
    if (amount > 0.0f) {
        at.variationSeed =
            hashWord(form.word ^ variationSalt, seedIndex * 4096u + static_cast<uint32_t>(at.barInSection));
    } else {
        at.variationSeed = hashWord(form.word ^ variationSalt, static_cast<uint32_t>(section.kind) * 4096u +
                                                                   static_cast<uint32_t>(at.barInPhrase));
    }
    if (at.variation > 0.0f) {
        const uint32_t pass = seedIndex * 64u + static_cast<uint32_t>(at.repeat);
        const uint32_t lead = hashWord(form.word ^ variantSalt, pass * 2u);
        const uint32_t chords = hashWord(form.word ^ variantSalt, pass * 2u + 1u);
        if (unitOf(lead) < at.variation) {
            at.plan.leadVariant =
                (at.plan.leadVariant + 1 + static_cast<int32_t>(lead % 3u)) % melodicVariantCount;
        }
        if (unitOf(chords) < at.variation * 0.5f) {
            at.plan.chordsVariant =
                (at.plan.chordsVariant + 1 + static_cast<int32_t>(chords % 3u)) % melodicVariantCount;
        }
    }
}

}  // namespace

FormPosition formPosition(const Form& form, const FormSettings& settings, int64_t bar, float beat) {
    FormPosition at;
    if (form.totalBars <= 0 || form.sectionCount <= 0) return at;
    const int64_t relative = clampBar(bar) - clampBar(settings.formStart);
    at.cycle = floorDiv(relative, form.totalBars);
    at.formBar = static_cast<int32_t>(relative - at.cycle * form.totalBars);
    int32_t index = form.sectionCount - 1;
    for (int32_t i = 0; i < form.sectionCount; ++i) {
        if (at.formBar < form.sections[i].firstBar + form.sections[i].bars) {
            index = i;
            break;
        }
    }
    const FormSection& section = form.sections[index];
    at.section = index;
    at.barInSection = at.formBar - section.firstBar;
    const bool ownPass = section.occurrence == 1 && at.barInSection < form.phraseBars;
    completePosition(form, section, static_cast<uint32_t>(index), static_cast<uint32_t>(at.formBar), ownPass,
                     settings, clampBeat(beat), at);
    return at;
}

FormPosition manualPosition(const Form& form, const FormSettings& settings, int32_t kind, int64_t bar,
                            float beat) {
    FormPosition at;
    const int32_t k = kind < 0 ? 0 : (kind >= sectionKindCount ? sectionKindCount - 1 : kind);
    const FormSection& section = form.kindSections[k];
    if (section.bars <= 0) return at;
    const int64_t relative = clampBar(bar) - clampBar(settings.formStart);
    at.cycle = floorDiv(relative, section.bars);
    at.barInSection = static_cast<int32_t>(relative - at.cycle * section.bars);
    at.section = -1;
    at.formBar = section.firstBar + at.barInSection;
    for (int32_t i = 0; i < form.sectionCount; ++i) {
        if (form.sections[i].kind == k) {
            at.section = i;
            at.formBar = form.sections[i].firstBar + at.barInSection;
            break;
        }
    }
    // Each pass of the section through the timeline varies on its own, the first after formStart
    // plays the song's own material.
    const uint32_t seedIndex = hashWord(static_cast<uint32_t>(k), static_cast<uint32_t>(at.cycle)) | 0x10000u;
    const uint32_t fillKey = seedIndex * 4096u + static_cast<uint32_t>(at.barInSection);
    const bool ownPass = at.cycle == 0 && at.barInSection < form.phraseBars;
    completePosition(form, section, seedIndex, fillKey, ownPass, settings, clampBeat(beat), at);
    return at;
}

void forceFill(const Form& form, FormPosition& at, float beat) {
    if (at.cut || at.fill) return;
    int32_t beats = 1;
    if (at.section >= 0 && at.section < form.sectionCount)
        beats = form.sections[at.section].fillBeats;
    else if (at.kind >= 0 && at.kind < sectionKindCount)
        beats = form.kindSections[at.kind].fillBeats;
    at.fill = true;
    at.fillStartBeat = 4 - beats;
    at.inFill = clampBeat(beat) >= static_cast<float>(at.fillStartBeat);
}

void describePosition(const FormPosition& position, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    if (position.occurrences > 1) {
        std::snprintf(out, size, "%s %d \xC2\xB7 bar %d/%d", sectionName(position.kind),
                      static_cast<int>(position.occurrence), static_cast<int>(position.barInSection + 1),
                      static_cast<int>(position.sectionBars));
    } else {
        std::snprintf(out, size, "%s \xC2\xB7 bar %d/%d", sectionName(position.kind),
                      static_cast<int>(position.barInSection + 1), static_cast<int>(position.sectionBars));
    }
}

}  // namespace mpc
