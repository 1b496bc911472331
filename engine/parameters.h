// The instrument's host parameters, below every shell: one constant table of rows (key, name,
// kind, range, default, unit label), from which every parameter's index, the count and the
// defaults follow. The engine reads values by these indices, the composer writes them, and each
// shell builds its host-facing descriptors by expanding the rows in order.
#pragma once

#include <cstdint>

#include "generator/parts.h"

namespace mpc {

enum class ParamKind : std::int32_t {
    Continuous = 0,  // real value between min and max, linear
    Integer = 1,     // whole number between min and max
    Toggle = 2,      // off (0) or on (1)
    Choice = 3,      // index into the value labels
};

// How many parameters one row makes and how their keys and names are formed.
enum class ParamRepeat : std::int32_t {
    Single,        // key and name as written
    Parts,         // one per part: patterns over partKeyWords / partDisplayWords (generator/parts.h)
    MelodicParts,  // lead, chords, bass, texture (the drums have no such parameter)
    Grid,          // the 32 x 12 pixel grid, rows outer, columns inner; patterns take x, then y
};

constexpr std::int32_t pixelColumns = 32;
constexpr std::int32_t pixelRows = 12;

struct ParamRow {
    const char* key = "";   // printf pattern for repeated rows ("%slvl", "px%d_%d")
    const char* name = "";  // display name, or its pattern
    ParamKind kind = ParamKind::Continuous;
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;  // plain
    const char* label = "";     // unit text
    std::int32_t decimals = 2;  // digits of a Continuous value's default text
    bool automatable = true;
    ParamRepeat repeat = ParamRepeat::Single;
    const char* const* valueLabels = nullptr;  // Choice labels in index order
    std::int32_t labelCount = 0;
};

// Row makers: every row is linear, 0..1 and automatable with two decimals unless it says so.
constexpr ParamRow continuousRow(const char* key, const char* name, float defaultValue) {
    ParamRow row;
    row.key = key;
    row.name = name;
    row.defaultValue = defaultValue;
    return row;
}
constexpr ParamRow toggleRow(const char* key, const char* name, float defaultValue) {
    ParamRow row = continuousRow(key, name, defaultValue);
    row.kind = ParamKind::Toggle;
    return row;
}
constexpr ParamRow integerRow(const char* key, const char* name, float min, float max, float defaultValue,
                              const char* label = "") {
    ParamRow row = continuousRow(key, name, defaultValue);
    row.kind = ParamKind::Integer;
    row.min = min;
    row.max = max;
    row.label = label;
    row.decimals = 0;
    return row;
}
template <std::int32_t N>
constexpr ParamRow choiceRow(const char* key, const char* name, const char* const (&labels)[N],
                             std::int32_t defaultIndex) {
    ParamRow row = continuousRow(key, name, static_cast<float>(defaultIndex));
    row.kind = ParamKind::Choice;
    row.max = static_cast<float>(N - 1);
    row.valueLabels = labels;
    row.labelCount = N;
    return row;
}
constexpr ParamRow repeatedRow(ParamRow row, ParamRepeat repeat) {
    row.repeat = repeat;
    return row;
}
constexpr ParamRow readOnlyRow(ParamRow row) {
    row.automatable = false;
    return row;
}

inline constexpr const char* genreLabels[] = {"Any",       "Hyperpop",    "Botanica", "RnB",
                                              "Nu Disco",  "Future Bass", "Trap",     "Digicore",
                                              "Synthwave", "Slushwave",   "Nuwave",   "Future RnB"};
inline constexpr const char* runLabels[] = {"Always", "Transport", "Pad Hold"};
inline constexpr const char* padsLabels[] = {"Transpose", "Off"};
inline constexpr const char* visualLabels[] = {"Auto", "Life",  "Rain", "Bars", "Tunnel",
                                               "Roll", "Scope", "Dust", "Steps"};
inline constexpr const char* delayTimeLabels[] = {"1/16", "1/8", "1/8 Dot", "1/4", "1/8T", "1/4T"};

// The table in host index order. The "info%s" row gives the chords part the key "infochords" a
// second time (after "infokey" and in the part row); key lookups find the first.
inline constexpr ParamRow paramRows[] = {
    // Globals.
    continuousRow("volume", "Volume", 0.5f),
    toggleRow("roll", "Roll", 0.0f),
    choiceRow("genre", "Genre", genreLabels, 1),
    toggleRow("mutate", "Mutate", 0.0f),
    toggleRow("prev", "Prev", 0.0f),
    toggleRow("next", "Next", 0.0f),
    toggleRow("play", "Play", 1.0f),
    choiceRow("run", "Run", runLabels, 0),
    choiceRow("pads", "Pads", padsLabels, 0),
    toggleRow("latch", "Latch", 1.0f),
    toggleRow("lockkey", "Lock Key", 0.0f),
    continuousRow("density", "Density", 0.5f),
    continuousRow("swing", "Swing", 0.0f),
    choiceRow("visual", "Visual", visualLabels, 0),
    integerRow("keyshift", "Key Shift", -12.0f, 12.0f, 0.0f, "st"),
    toggleRow("drumson", "Drums On", 1.0f),
    // Per-part groups.
    repeatedRow(continuousRow("%slvl", "%s Level", 0.75f), ParamRepeat::Parts),
    repeatedRow(toggleRow("%smute", "%s Mute", 0.0f), ParamRepeat::Parts),
    repeatedRow(toggleRow("%slock", "%s Lock", 0.0f), ParamRepeat::Parts),
    repeatedRow(toggleRow("%sdice", "%s Dice", 0.0f), ParamRepeat::Parts),
    repeatedRow(continuousRow("%stone", "%s Tone", 0.5f), ParamRepeat::Parts),
    repeatedRow(continuousRow("%slen", "%s Length", 0.5f), ParamRepeat::Parts),
    repeatedRow(integerRow("%soct", "%s Octave", -2.0f, 2.0f, 0.0f), ParamRepeat::MelodicParts),
    repeatedRow(continuousRow("%secho", "%s Echo", 0.2f), ParamRepeat::Parts),
    repeatedRow(continuousRow("%sspace", "%s Space", 0.3f), ParamRepeat::Parts),
    // Effects.
    continuousRow("delaymix", "Delay Mix", 0.3f),
    choiceRow("delaytime", "Delay Time", delayTimeLabels, 2),
    continuousRow("delayfb", "Delay Feedback", 0.45f),
    continuousRow("reverbmix", "Reverb Mix", 0.35f),
    continuousRow("reverbsize", "Reverb Size", 0.6f),
    continuousRow("chorus", "Chorus", 0.2f),
    continuousRow("crush", "Crush", 0.0f),
    continuousRow("pump", "Pump", 0.0f),
    continuousRow("wobble", "Wobble", 0.0f),
    continuousRow("drive", "Drive", 0.15f),
    continuousRow("lofi", "Lofi", 0.0f),
    // Read-only info texts: only their display texts carry meaning.
    readOnlyRow(continuousRow("infoname", "Idea", 0.0f)),
    readOnlyRow(continuousRow("infoseed", "Seed", 0.0f)),
    readOnlyRow(continuousRow("infokey", "Key Info", 0.0f)),
    readOnlyRow(continuousRow("infochords", "Chord Info", 0.0f)),
    readOnlyRow(repeatedRow(continuousRow("info%s", "%s Info", 0.0f), ParamRepeat::Parts)),
    // Read-only pixel grid: column x, row y is paramPixel + 32 y + x, a colour code 0..5.
    readOnlyRow(repeatedRow(integerRow("px%d_%d", "Px %d %d", 0.0f, 5.0f, 0.0f), ParamRepeat::Grid)),
    // Read-only song code of the song in play: like the info texts, only its display text
    // carries meaning. Later rows go after it, so no index before it moves.
    readOnlyRow(continuousRow("songcode", "Song Code", 0.0f)),
};

constexpr std::int32_t paramRowCount = static_cast<std::int32_t>(sizeof paramRows / sizeof paramRows[0]);

// Parameters one row makes.
constexpr std::int32_t rowSize(const ParamRow& row) {
    switch (row.repeat) {
        case ParamRepeat::Parts: return trackCount;
        case ParamRepeat::MelodicParts: return melodicTrackCount;
        case ParamRepeat::Grid: return pixelColumns * pixelRows;
        case ParamRepeat::Single: break;
    }
    return 1;
}

constexpr bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Index of the first parameter of the first row whose key (or key pattern) is `key`; a key
// that is not in the table stops the compilation where a constant is derived from it.
constexpr std::int32_t paramIndex(const char* key) {
    std::int32_t index = 0;
    for (const ParamRow& row : paramRows) {
        if (sameText(row.key, key)) return index;
        index += rowSize(row);
    }
    throw "no parameter has this key";
}

// The row a parameter index belongs to; -1 past the table.
constexpr std::int32_t rowOf(std::int32_t index) {
    if (index < 0) return -1;
    for (std::int32_t r = 0; r < paramRowCount; ++r) {
        if (index < rowSize(paramRows[r])) return r;
        index -= rowSize(paramRows[r]);
    }
    return -1;
}

// The plain default of a parameter; 0 past the table.
constexpr float paramDefault(std::int32_t index) {
    const std::int32_t r = rowOf(index);
    return r < 0 ? 0.0f : paramRows[r].defaultValue;
}

constexpr std::int32_t countParameters() {
    std::int32_t n = 0;
    for (const ParamRow& row : paramRows) n += rowSize(row);
    return n;
}

constexpr std::int32_t parameterTotal = countParameters();

// Globals.
constexpr std::int32_t paramVolume = paramIndex("volume");
constexpr std::int32_t paramRoll = paramIndex("roll");
constexpr std::int32_t paramGenre = paramIndex("genre");
constexpr std::int32_t paramMutate = paramIndex("mutate");
constexpr std::int32_t paramPrev = paramIndex("prev");
constexpr std::int32_t paramNext = paramIndex("next");
constexpr std::int32_t paramPlay = paramIndex("play");
constexpr std::int32_t paramRun = paramIndex("run");
constexpr std::int32_t paramPads = paramIndex("pads");
constexpr std::int32_t paramLatch = paramIndex("latch");
constexpr std::int32_t paramLockKey = paramIndex("lockkey");
constexpr std::int32_t paramDensity = paramIndex("density");
constexpr std::int32_t paramSwing = paramIndex("swing");
constexpr std::int32_t paramVisual = paramIndex("visual");
constexpr std::int32_t paramKeyShift = paramIndex("keyshift");
constexpr std::int32_t paramDrumsOn = paramIndex("drumson");

// Per-part groups: first index of each group, + part (lead, chords, bass, texture, drums).
constexpr std::int32_t paramLevel = paramIndex("%slvl");
constexpr std::int32_t paramMute = paramIndex("%smute");
constexpr std::int32_t paramLock = paramIndex("%slock");
constexpr std::int32_t paramDice = paramIndex("%sdice");
constexpr std::int32_t paramTone = paramIndex("%stone");
constexpr std::int32_t paramLength = paramIndex("%slen");
constexpr std::int32_t paramOctave = paramIndex("%soct");  // four entries: the drums have no octave
constexpr std::int32_t paramEcho = paramIndex("%secho");
constexpr std::int32_t paramSpace = paramIndex("%sspace");

// Effects.
constexpr std::int32_t paramDelayMix = paramIndex("delaymix");
constexpr std::int32_t paramDelayTime = paramIndex("delaytime");
constexpr std::int32_t paramDelayFeedback = paramIndex("delayfb");
constexpr std::int32_t paramReverbMix = paramIndex("reverbmix");
constexpr std::int32_t paramReverbSize = paramIndex("reverbsize");
constexpr std::int32_t paramChorus = paramIndex("chorus");
constexpr std::int32_t paramCrush = paramIndex("crush");
constexpr std::int32_t paramPump = paramIndex("pump");
constexpr std::int32_t paramWobble = paramIndex("wobble");
constexpr std::int32_t paramDrive = paramIndex("drive");
constexpr std::int32_t paramLofi = paramIndex("lofi");

// Read-only info parameters.
constexpr std::int32_t paramInfoName = paramIndex("infoname");
constexpr std::int32_t paramInfoSeed = paramIndex("infoseed");
constexpr std::int32_t paramInfoKey = paramIndex("infokey");
constexpr std::int32_t paramInfoChords = paramIndex("infochords");
constexpr std::int32_t paramInfoPart = paramIndex("info%s");  // + part, five entries
constexpr std::int32_t paramPixel = paramIndex("px%d_%d");
constexpr std::int32_t pixelParamCount = pixelColumns * pixelRows;
constexpr std::int32_t infoParamCount = paramPixel - paramInfoName;
constexpr std::int32_t paramSongCode = paramIndex("songcode");

// Every parameter before the pixel grid reaches the engine as a plain value every block.
constexpr std::int32_t plainValueCount = paramPixel;

}  // namespace mpc
