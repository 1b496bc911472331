// The parameter table in host index order: sixteen globals, nine per-part groups, eleven
// effects, nine read-only info parameters and the 32 x 12 read-only pixel grid.
#include "plugin/parameter_table.h"

#include <cstdio>
#include <string>
#include <vector>

#include "plugin/plugin_base.h"

namespace mpc {

const char* const partKeyWords[partCount] = {"lead", "chords", "bass", "texture", "drums"};
const char* const partDisplayWords[partCount] = {"Lead", "Chords", "Bass", "Texture", "Drums"};

namespace {

ParamSpec continuous(const char* key, const char* name, float defaultValue) {
    ParamSpec spec;
    spec.key = key;
    spec.name = name;
    spec.defaultValue = defaultValue;
    return spec;
}

ParamSpec toggle(const char* key, const char* name, float defaultValue) {
    ParamSpec spec;
    spec.kind = ParamKind::Toggle;
    spec.key = key;
    spec.name = name;
    spec.defaultValue = defaultValue;
    return spec;
}

ParamSpec integer(std::string key, std::string name, float min, float max, float defaultValue) {
    ParamSpec spec;
    spec.kind = ParamKind::Integer;
    spec.key = std::move(key);
    spec.name = std::move(name);
    spec.min = min;
    spec.max = max;
    spec.defaultValue = defaultValue;
    spec.decimals = 0;
    return spec;
}

std::string format(const char* pattern, const char* word) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, word);
    return text;
}

// One per-part group: key and name patterns over the part words.
void addPartGroup(Plugin& plugin, const char* keyPattern, const char* namePattern, ParamKind kind,
                  float defaultValue, std::int32_t parts) {
    for (std::int32_t part = 0; part < parts; ++part) {
        ParamSpec spec;
        if (kind == ParamKind::Integer) spec = integer("", "", -2.0f, 2.0f, defaultValue);
        spec.kind = kind;
        spec.key = format(keyPattern, partKeyWords[part]);
        spec.name = format(namePattern, partDisplayWords[part]);
        spec.defaultValue = defaultValue;
        plugin.addParameter(spec);
    }
}

}  // namespace

void buildParameterTable(Plugin& plugin) {
    // Globals, 0..15.
    plugin.addParameter(continuous("volume", "Volume", 0.5f));
    plugin.addParameter(toggle("roll", "Roll", 0.0f));
    plugin.addParameter(makeChoiceSpec("genre", "Genre",
                                       {"Any", "Hyperpop", "Botanica", "RnB", "Nu Disco",
                                        "Future Bass", "Trap", "Digicore", "Synthwave",
                                        "Slushwave", "Nuwave", "Future RnB"},
                                       1));
    plugin.addParameter(toggle("mutate", "Mutate", 0.0f));
    plugin.addParameter(toggle("prev", "Prev", 0.0f));
    plugin.addParameter(toggle("next", "Next", 0.0f));
    plugin.addParameter(toggle("play", "Play", 1.0f));
    plugin.addParameter(makeChoiceSpec("run", "Run", {"Always", "Transport", "Pad Hold"}, 0));
    plugin.addParameter(makeChoiceSpec("pads", "Pads", {"Transpose", "Off"}, 0));
    plugin.addParameter(toggle("latch", "Latch", 1.0f));
    plugin.addParameter(toggle("lockkey", "Lock Key", 0.0f));
    plugin.addParameter(continuous("density", "Density", 0.5f));
    plugin.addParameter(continuous("swing", "Swing", 0.0f));
    plugin.addParameter(makeChoiceSpec(
        "visual", "Visual", {"Auto", "Life", "Rain", "Bars", "Tunnel", "Roll", "Scope", "Dust", "Steps"},
        0));
    ParamSpec keyShift = integer("keyshift", "Key Shift", -12.0f, 12.0f, 0.0f);
    keyShift.label = "st";
    plugin.addParameter(keyShift);
    plugin.addParameter(toggle("drumson", "Drums On", 1.0f));

    // Per-part groups, 16..59.
    addPartGroup(plugin, "%slvl", "%s Level", ParamKind::Continuous, 0.75f, partCount);
    addPartGroup(plugin, "%smute", "%s Mute", ParamKind::Toggle, 0.0f, partCount);
    addPartGroup(plugin, "%slock", "%s Lock", ParamKind::Toggle, 0.0f, partCount);
    addPartGroup(plugin, "%sdice", "%s Dice", ParamKind::Toggle, 0.0f, partCount);
    addPartGroup(plugin, "%stone", "%s Tone", ParamKind::Continuous, 0.5f, partCount);
    addPartGroup(plugin, "%slen", "%s Length", ParamKind::Continuous, 0.5f, partCount);
    addPartGroup(plugin, "%soct", "%s Octave", ParamKind::Integer, 0.0f, partCount - 1);
    addPartGroup(plugin, "%secho", "%s Echo", ParamKind::Continuous, 0.2f, partCount);
    addPartGroup(plugin, "%sspace", "%s Space", ParamKind::Continuous, 0.3f, partCount);

    // Effects, 60..70.
    plugin.addParameter(continuous("delaymix", "Delay Mix", 0.3f));
    plugin.addParameter(makeChoiceSpec("delaytime", "Delay Time",
                                       {"1/16", "1/8", "1/8 Dot", "1/4", "1/8T", "1/4T"}, 2));
    plugin.addParameter(continuous("delayfb", "Delay Feedback", 0.45f));
    plugin.addParameter(continuous("reverbmix", "Reverb Mix", 0.35f));
    plugin.addParameter(continuous("reverbsize", "Reverb Size", 0.6f));
    plugin.addParameter(continuous("chorus", "Chorus", 0.2f));
    plugin.addParameter(continuous("crush", "Crush", 0.0f));
    plugin.addParameter(continuous("pump", "Pump", 0.0f));
    plugin.addParameter(continuous("wobble", "Wobble", 0.0f));
    plugin.addParameter(continuous("drive", "Drive", 0.15f));
    plugin.addParameter(continuous("lofi", "Lofi", 0.0f));

    // Info read-outs, 71..79. The "info%s" loop gives the chords part the key "infochords" a
    // second time (74 and 76); key lookups find 74 first.
    plugin.addReadOnlyParameter(continuous("infoname", "Idea", 0.0f));
    plugin.addReadOnlyParameter(continuous("infoseed", "Seed", 0.0f));
    plugin.addReadOnlyParameter(continuous("infokey", "Key Info", 0.0f));
    plugin.addReadOnlyParameter(continuous("infochords", "Chord Info", 0.0f));
    for (std::int32_t part = 0; part < partCount; ++part) {
        plugin.addReadOnlyParameter(continuous(format("info%s", partKeyWords[part]).c_str(),
                                               format("%s Info", partDisplayWords[part]).c_str(), 0.0f));
    }

    // Pixel grid, 80..463: rows outer, columns inner; keys and names give x first.
    for (std::int32_t y = 0; y < pixelRows; ++y) {
        for (std::int32_t x = 0; x < pixelColumns; ++x) {
            char key[32];
            char name[32];
            std::snprintf(key, sizeof key, "px%d_%d", static_cast<int>(x), static_cast<int>(y));
            std::snprintf(name, sizeof name, "Px %d %d", static_cast<int>(x), static_cast<int>(y));
            plugin.addReadOnlyParameter(integer(key, name, 0.0f, 5.0f, 0.0f));
        }
    }

    for (std::size_t i = paramInfoName; i < plugin.params.size(); ++i) plugin.params[i].readOut = true;

    checkParameterCount(plugin);
}

bool checkParameterCount(const Plugin& plugin) {
    if (plugin.parameterCount() == parameterTotal) return true;
    std::fprintf(stderr, "[plugin] Veldmoor: parameter count mismatch %d vs %d\n",
                 static_cast<int>(plugin.parameterCount()), static_cast<int>(parameterTotal));
    return false;
}

}  // namespace mpc
