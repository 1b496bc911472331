// The form of a song: its sections over the host's bar (intro, verse, chorus, drop, ...), drawn
// from the song's seed, and what any bar of the form plays as a pure function of its position.
// A Form is a fixed-size record (no allocation), so it can be copied into the audio path and
// read there; formPosition() neither allocates nor keeps state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "generator/request.h"
#include "generator/song.h"

namespace mpc {

// Section kinds (FormSection::kind).
constexpr int32_t sectionIntro = 0;
constexpr int32_t sectionVerse = 1;
constexpr int32_t sectionChorus = 2;
constexpr int32_t sectionHook = 3;  // a chorus as trap and its neighbours name it
constexpr int32_t sectionBuild = 4;
constexpr int32_t sectionDrop = 5;
constexpr int32_t sectionBreak = 6;
constexpr int32_t sectionBridge = 7;
constexpr int32_t sectionOutro = 8;
constexpr int32_t sectionKindCount = 9;

inline constexpr const char* sectionNames[sectionKindCount] = {"Intro", "Verse", "Chorus", "Hook", "Build",
                                                               "Drop",  "Break", "Bridge", "Outro"};

// Name of section kind clamp(kind, 0, 8).
const char* sectionName(int32_t kind);

// Drum pattern variants (FormPlan::drums).
constexpr int32_t drumsMain = 0;      // the song's own pattern
constexpr int32_t drumsSparse = 1;    // kick and hats only, at the density of the section
constexpr int32_t drumsHalfTime = 2;  // backbeat on beat 3, kick on the downbeat
constexpr int32_t drumsBuild = 3;     // density rising over the section, snare roll at its end
constexpr int32_t drumVariantCount = 4;

inline constexpr const char* drumVariantNames[drumVariantCount] = {"main", "sparse", "half time", "build"};

// How often a fill closes a phrase (FormSettings::fills).
constexpr int32_t fillsOff = 0;
constexpr int32_t fillsEvery4 = 1;
constexpr int32_t fillsEvery8 = 2;
constexpr int32_t fillsEvery16 = 3;
constexpr int32_t fillsBeforeChange = 4;  // only in the last bar of each section
constexpr int32_t fillsChoiceCount = 5;

constexpr int32_t melodicVariantCount = 4;  // 0 = the song's own line, 1..3 variants derived from it
constexpr int32_t maxFormSections = 16;     // capacity of Form::sections
constexpr int32_t minFormBars = 48;
constexpr int32_t maxFormBars = 128;

// Parts as bits, 1 << track (leadTrack .. drumsTrack).
constexpr uint8_t allPartsMask = (1u << trackCount) - 1u;

// What the form's controls ask for; the engine's parameters in plain values.
struct FormSettings {
    float energy = 0.5f;                // 0..1 macro over each section's own energy; 0.5 = as drawn
    int32_t fills = fillsBeforeChange;  // fillsOff .. fillsBeforeChange
    float variation = 0.5f;             // 0..1: how much each repeat of a section differs from the last
    int64_t formStart = 0;              // absolute bar (0 = the host's first bar) of the form's first bar
};

// How a section plays the song's material. In a Form it holds the section's own values; in a
// FormPosition the values after the energy macro is applied.
struct FormPlan {
    float energy = 0.5f;  // 0..1; a drop or chorus is the highest of its form, intro and outro low
    float partEntry[trackCount] = {};  // a part plays while energy >= its entry (0 = always)
    uint8_t parts = 0;                 // parts that play, 1 << track; only parts the song has
    float densityOffset = 0.0f;        // added to the density control, result clamped to 0..1
    float toneOffset = 0.0f;           // added to the brightness of every melodic patch (cutoff shift)
    float spaceOffset = 0.0f;          // added to the echo and space sends
    float fillChance = 0.0f;           // chance of a fill at a phrase end inside the section
    int32_t drums = drumsMain;         // drumsMain .. drumsBuild
    int32_t leadVariant = 0;           // 0 .. melodicVariantCount - 1
    int32_t chordsVariant = 0;         // 0 .. melodicVariantCount - 1
};

// One section of a form.
struct FormSection {
    int32_t kind = sectionVerse;
    int32_t bars = 8;           // a multiple of 4
    int32_t firstBar = 0;       // bars from the form's start
    int32_t occurrence = 1;     // 1 for the first section of its kind in the form, 2 for the next, ...
    int32_t occurrences = 1;    // sections of this kind in the form
    int32_t fillBeats = 1;      // length of this section's fills, 1 or 2 beats before the bar line
    int32_t riserBars = 0;      // bars at the section's end under a riser of the texture part (0 none)
    bool cutAtEnd = false;      // the last beat of the section is silent (before a drop)
    bool crashAtStart = false;  // a crash on the section's first downbeat
    FormPlan plan;
};

struct Form {
    int32_t genre = 1;
    int32_t templateIndex = 0;
    const char* templateName = "";     // a static string of the genre's table
    uint32_t word = 0;                 // the form's own word, hashed from the song's seed
    int32_t phraseBars = 4;            // bars of one pass of the song's material (4 or 8)
    int32_t totalBars = 0;             // sum of the sections' bars, minFormBars .. maxFormBars
    uint8_t songParts = allPartsMask;  // parts the song has (active tracks)
    int32_t sectionCount = 0;
    FormSection sections[maxFormSections];
    // Every kind as a section played by hand: the plan and length of its first section in the
    // form (8 bars for a kind the form lacks), no riser or cut, a crash on a chorus, hook or drop.
    FormSection kindSections[sectionKindCount];
};

// Where a bar and beat sit in the form, and what they play.
struct FormPosition {
    int32_t section = 0;  // index into Form::sections; -1 for a kind played by hand the form lacks
    int32_t kind = sectionIntro;
    int32_t occurrence = 1;    // "Verse 2"
    int32_t occurrences = 1;   // sections of this kind in the form
    int32_t barInSection = 0;  // 0-based
    int32_t sectionBars = 0;
    int32_t repeat = 0;          // pass of the song's material in the section: barInSection / phraseBars
    int32_t barInPhrase = 0;     // barInSection % phraseBars
    int64_t cycle = 0;           // whole forms played before this bar (negative before formStart)
    int32_t formBar = 0;         // bar within the form, 0 .. totalBars - 1
    bool sectionStart = false;   // first bar of the section: a change of section lands here
    bool fill = false;           // this bar ends in a fill
    int32_t fillStartBeat = 4;   // the fill covers beats fillStartBeat .. 3 and ends on the bar line
    bool cut = false;            // beat 3 of this bar is silent
    bool crash = false;          // a crash on this bar's downbeat
    bool inFill = false;         // the beat asked for lies in the fill
    bool silent = false;         // the beat asked for lies in the cut
    float riser = 0.0f;          // riser level at the beat asked for, 0..1 (0: none)
    float progress = 0.0f;       // 0..1 through the section at the beat asked for
    float variation = 0.0f;      // the variation amount in force (0 in the song's own pass)
    uint32_t variationSeed = 0;  // seed of this bar's variation; equal for equal bars of equal passes
    FormPlan plan;               // the section's plan with the energy macro applied
};

// The form of a song: the genre's template and every detail drawn from a stream of its own,
// derived from request.seed (no other stream is touched). song supplies the parts it has and
// the length of its material; the genre is request.genre.
Form composeForm(const SongRequest& request, const Song& song);

// What the absolute bar (and beat 0..4 within it) plays. Bars count from settings.formStart: the
// form's first bar sits there, the form starts again after its outro, and bars before formStart
// count backwards through the form (the bar before formStart is the outro's last bar).
FormPosition formPosition(const Form& form, const FormSettings& settings, int64_t bar, float beat = 0.0f);

// What the absolute bar plays when the section of kind clamp(kind, 0, 8) is chosen by hand: the
// kind's section repeats from formStart on (bars before it count backwards), section is its
// first section in the form or -1, and each pass of it after the first varies.
FormPosition manualPosition(const Form& form, const FormSettings& settings, int32_t kind, int64_t bar,
                            float beat = 0.0f);

// A fill asked for in the bar of at (the fill button): it starts at the section's fill length
// before the bar line and ends there; a bar with a cut gets none, a bar with a fill keeps it.
void forceFill(const Form& form, FormPosition& at, float beat);

// The section plan after the energy macro: parts, offsets and fill chance. Raising energy never
// removes a part, never lowers densityOffset, toneOffset or fillChance.
FormPlan planWithEnergy(const FormPlan& own, uint8_t songParts, float energy);

// "Verse 2 · bar 3/8" (the middle dot in UTF-8; the number only for a kind that comes more than
// once) into out, at most size - 1 bytes and a zero. For the read-out, not the audio path.
void describePosition(const FormPosition& position, char* out, size_t size);

// Templates of a genre clamp(genre, 1, 11): how many, and the name of one (index clamped).
int32_t formTemplateCount(int32_t genre);
const char* formTemplateName(int32_t genre, int32_t index);

}  // namespace mpc
