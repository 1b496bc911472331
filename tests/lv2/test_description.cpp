// The bundle as a host reads it through lilv: its two instruments (Veldmoor with the stereo mix
// only, Veldmoor Multi with the part outputs too), each one's class, URI, name, maker, licence
// and version, its ports in order, controls that match the VST parameter table one for one
// (symbol = key, name, range, default, kind, labels, buttons as triggers), and presets that are
// the VST programs.
#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>

#include "instrument/param_spec.h"
#include "instrument/programs.h"
#include "tests/lv2/lv2_host.h"
#include "tools/veldmoor/song_session.h"

namespace mpc {
namespace {

constexpr int32_t controlCount = 71;  // the automatable parameters 0..70

struct InstrumentCase {
    const char* uri;
    const char* name;
    bool partOutputs;
    int32_t firstControlPort;  // the controls follow the audio outputs
};
// Both have two event ports and the stereo mix, so controls start at 4. Multi puts five stereo
// part pairs before them: 4 + 10 = 14.
const InstrumentCase instruments[] = {
    {lv2test::stereoUri, "Veldmoor", false, 4},
    {lv2test::multiUri, "Veldmoor Multi", true, 14},
};

// Owns one lilv world and finds one plug-in in it. The plug-in and its ports belong to that world
// and are gone with it, so nothing taken from them may outlive this object.
struct World {
    // The description as the build writes it into the bundle.
    LilvWorld* world = lv2test::newWorld(VELDMOOR_LV2_BUNDLE);
    // Stays null when the bundle has no plug-in of that URI; the tests assert it before they ask
    // about ports or values.
    const LilvPlugin* plugin = nullptr;
    explicit World(const char* pluginUri) {
        LilvNode* uri = lilv_new_uri(world, pluginUri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }
    ~World() { lilv_world_free(world); }
    // The caller has to free the node.
    LilvNode* uri(const char* text) { return lilv_new_uri(world, text); }
    bool portIs(const LilvPort* port, const char* classUri) {
        LilvNode* node = uri(classUri);
        const bool is = lilv_port_is_a(plugin, port, node);
        lilv_node_free(node);
        return is;
    }
    bool portHas(const LilvPort* port, const char* propertyUri) {
        LilvNode* node = uri(propertyUri);
        const bool has = lilv_port_has_property(plugin, port, node);
        lilv_node_free(node);
        return has;
    }
    // The plug-in's one value of a property, as text ("" when it has none).
    std::string value(const char* propertyUri) {
        LilvNode* node = uri(propertyUri);
        LilvNodes* values = lilv_plugin_get_value(plugin, node);
        lilv_node_free(node);
        std::string text;
        // Exactly one value counts. A property given twice reads as "" as well, so a duplicate
        // fails the comparison just as a missing one does.
        if (values != nullptr && lilv_nodes_size(values) == 1)
            text = lilv_node_as_string(lilv_nodes_get_first(values));
        // text has its own copy of the string by now, so the nodes can go.
        lilv_nodes_free(values);
        return text;
    }
};

// A macro rather than a constant, so that the compiler joins it with the literal after it:
// LV2_CORE "AudioPort" is one string.
#define LV2_CORE "http://lv2plug.in/ns/lv2core#"

// A host that connects every audio output to a stereo bus (Ardour without strict I/O) gets the
// mix alone from Veldmoor; the part pairs are Veldmoor Multi's.
TEST(Description, TheInstrumentsAndTheirPorts) {
    // Which URI is passed makes no difference here, as the count is of all plug-ins in the world.
    World all(lv2test::stereoUri);
    EXPECT_EQ(lilv_plugins_size(lilv_world_get_all_plugins(all.world)), 2u);
    struct PortCase {
        uint32_t index;
        const char* symbol;
        const char* kind;  // AudioPort or AtomPort
        bool output;
        bool optional;
    };
    const PortCase cases[] = {
        {0, "events_in", "http://lv2plug.in/ns/ext/atom#AtomPort", false, false},
        {1, "events_out", "http://lv2plug.in/ns/ext/atom#AtomPort", true, false},
        {2, "out_l", LV2_CORE "AudioPort", true, false},
        {3, "out_r", LV2_CORE "AudioPort", true, false},
        {4, "lead_l", LV2_CORE "AudioPort", true, true},
        {5, "lead_r", LV2_CORE "AudioPort", true, true},
        {6, "chords_l", LV2_CORE "AudioPort", true, true},
        {7, "chords_r", LV2_CORE "AudioPort", true, true},
        {8, "bass_l", LV2_CORE "AudioPort", true, true},
        {9, "bass_r", LV2_CORE "AudioPort", true, true},
        {10, "texture_l", LV2_CORE "AudioPort", true, true},
        {11, "texture_r", LV2_CORE "AudioPort", true, true},
        {12, "drums_l", LV2_CORE "AudioPort", true, true},
        {13, "drums_r", LV2_CORE "AudioPort", true, true},
    };
    for (const InstrumentCase& instrument : instruments) {
        SCOPED_TRACE(instrument.name);
        World w(instrument.uri);
        ASSERT_NE(w.plugin, nullptr);
        // lilv hands the name over as a new node to be freed. The class below and its URI stay
        // lilv's own and are not freed.
        LilvNode* name = lilv_plugin_get_name(w.plugin);
        EXPECT_STREQ(lilv_node_as_string(name), instrument.name);
        lilv_node_free(name);
        const LilvPluginClass* cls = lilv_plugin_get_class(w.plugin);
        EXPECT_STREQ(lilv_node_as_uri(lilv_plugin_class_get_uri(cls)), LV2_CORE "InstrumentPlugin");
        EXPECT_TRUE(lilv_plugin_verify(w.plugin));
        // Fatal, since the checks that follow find ports by index. The totals are 4 + 71 = 75 and
        // 14 + 71 = 85.
        ASSERT_EQ(lilv_plugin_get_num_ports(w.plugin),
                  static_cast<uint32_t>(instrument.firstControlPort + controlCount));
        LilvNode* audio = w.uri(LV2_CORE "AudioPort");
        LilvNode* output = w.uri(LV2_CORE "OutputPort");
        // A port has to be of both classes to count, and the null ends the list of classes.
        // Multi's 12 are the mix pair and five part pairs; the event output is no audio port and
        // stays out.
        EXPECT_EQ(lilv_plugin_get_num_ports_of_class(w.plugin, audio, output, nullptr),
                  instrument.partOutputs ? 12u : 2u);
        lilv_node_free(audio);
        lilv_node_free(output);
        for (const PortCase& c : cases) {
            // The table describes Multi in full. Veldmoor shares its first four rows, and from
            // index 4 on its ports are controls, which another test checks.
            if (c.index >= static_cast<uint32_t>(instrument.firstControlPort)) continue;
            SCOPED_TRACE(c.symbol);
            const LilvPort* port = lilv_plugin_get_port_by_index(w.plugin, c.index);
            ASSERT_NE(port, nullptr);
            EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(w.plugin, port)), c.symbol);
            EXPECT_TRUE(w.portIs(port, c.kind));
            EXPECT_TRUE(w.portIs(port, c.output ? LV2_CORE "OutputPort" : LV2_CORE "InputPort"));
            // Compared both ways: a part output must be optional, and the event ports and the mix
            // must not be.
            EXPECT_EQ(w.portHas(port, LV2_CORE "connectionOptional"), c.optional);
        }
        LilvNode* midi = w.uri("http://lv2plug.in/ns/ext/midi#MidiEvent");
        LilvNode* position = w.uri("http://lv2plug.in/ns/ext/time#Position");
        const LilvPort* in = lilv_plugin_get_port_by_index(w.plugin, 0);
        const LilvPort* out = lilv_plugin_get_port_by_index(w.plugin, 1);
        EXPECT_TRUE(lilv_port_supports_event(w.plugin, in, midi));
        EXPECT_TRUE(lilv_port_supports_event(w.plugin, in, position));
        EXPECT_TRUE(lilv_port_supports_event(w.plugin, out, midi));
        lilv_node_free(midi);
        lilv_node_free(position);
    }
}

// The licence short name the Debian copyright file gives ("License: NAME").
std::string copyrightLicence() {
    // When the file cannot be opened, the first getline fails and the result is "", which the
    // caller rejects.
    std::ifstream in(VELDMOOR_SOURCE_DIR "/packaging/copyright");
    std::string line;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 can match only at the start of the line. The 9 is
        // the length of "License: ", so "License: MIT" gives "MIT". The first such line decides.
        if (line.rfind("License: ", 0) == 0) return line.substr(9);
    }
    return "";
}

// Hosts show the maker and the licence, and take an odd minor version or 0 for an unstable
// plug-in: both name the Veldmoor developers and the copyright file's licence, at a release
// version (minor 2, micro 0).
TEST(Description, TheMakerLicenceAndVersion) {
    const std::string licence = copyrightLicence();
    ASSERT_FALSE(licence.empty());
    for (const InstrumentCase& instrument : instruments) {
        SCOPED_TRACE(instrument.name);
        World w(instrument.uri);
        ASSERT_NE(w.plugin, nullptr);
        LilvNode* author = lilv_plugin_get_author_name(w.plugin);
        // lilv gives null when the plug-in names no author, so this comes before the text is read.
        ASSERT_NE(author, nullptr);
        EXPECT_STREQ(lilv_node_as_string(author), "Veldmoor developers");
        lilv_node_free(author);
        EXPECT_EQ(w.value("http://usefulinc.com/ns/doap#license"), "urn:veldmoor:licence:" + licence);
        // value() returns text, so the versions are compared as strings.
        EXPECT_EQ(w.value(LV2_CORE "minorVersion"), "2");
        EXPECT_EQ(w.value(LV2_CORE "microVersion"), "0");
    }
}

TEST(Description, TheControlsAreTheAutomatableParameters) {
    for (const InstrumentCase& instrument : instruments) {
        SCOPED_TRACE(instrument.name);
        const int32_t firstControlPort = instrument.firstControlPort;
        World w(instrument.uri);
        ASSERT_NE(w.plugin, nullptr);
        ParameterSheet sheet;
        // The table may be longer than the controls; the loop checks that the rest is not
        // automatable. A shorter one would leave ports without a parameter to compare with.
        ASSERT_GE(sheet.parameterCount(), controlCount);
        // Only the keys are used, through count(). A parameter missing here must not be a trigger,
        // so a new button needs its index added.
        const std::map<int32_t, bool> buttons = {{1, true},  {3, true},  {4, true},  {5, true}, {31, true},
                                                 {32, true}, {33, true}, {34, true}, {35, true}};
        for (int32_t i = 0; i < sheet.parameterCount(); ++i) {
            const ParamSpec& spec = sheet.params[static_cast<size_t>(i)];
            // The automatable parameters have to be the first 71 without a gap, because port
            // numbers are computed from the index: 70 must be automatable and 71 must not.
            EXPECT_EQ(spec.automatable, i < controlCount) << "parameter " << i << " " << spec.key;
            if (i >= controlCount) continue;
            SCOPED_TRACE(spec.key);
            // Parameter 0 is port 4 of Veldmoor and port 14 of Multi; parameter 70 is port 74 and
            // port 84.
            const LilvPort* port =
                lilv_plugin_get_port_by_index(w.plugin, static_cast<uint32_t>(firstControlPort + i));
            ASSERT_NE(port, nullptr);
            EXPECT_TRUE(w.portIs(port, LV2_CORE "ControlPort"));
            EXPECT_TRUE(w.portIs(port, LV2_CORE "InputPort"));
            EXPECT_EQ(lilv_node_as_string(lilv_port_get_symbol(w.plugin, port)), spec.key);
            LilvNode* name = lilv_port_get_name(w.plugin, port);
            EXPECT_EQ(lilv_node_as_string(name), spec.name);
            lilv_node_free(name);
            // lilv fills these with new nodes for the caller to free. One the description lacks
            // stays null, which the assertion after the call catches before it is read as a
            // number.
            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            lilv_port_get_range(w.plugin, port, &def, &min, &max);
            ASSERT_TRUE(def && min && max);
            EXPECT_FLOAT_EQ(lilv_node_as_float(def), spec.defaultValue);
            EXPECT_FLOAT_EQ(lilv_node_as_float(min), spec.min);
            EXPECT_FLOAT_EQ(lilv_node_as_float(max), spec.max);
            lilv_node_free(def);
            lilv_node_free(min);
            lilv_node_free(max);
            EXPECT_EQ(w.portHas(port, LV2_CORE "toggled"), spec.kind == ParamKind::Toggle);
            // A choice is both integer and enumeration in LV2 terms, so it passes here and again
            // in the next check; a plain integer has only the first property.
            EXPECT_EQ(w.portHas(port, LV2_CORE "integer"),
                      spec.kind == ParamKind::Integer || spec.kind == ParamKind::Choice);
            EXPECT_EQ(w.portHas(port, LV2_CORE "enumeration"), spec.kind == ParamKind::Choice);
            EXPECT_EQ(w.portHas(port, "http://lv2plug.in/ns/ext/port-props#trigger"), buttons.count(i) == 1);
            if (spec.kind == ParamKind::Choice) {
                LilvScalePoints* points = lilv_port_get_scale_points(w.plugin, port);
                ASSERT_NE(points, nullptr);
                EXPECT_EQ(lilv_scale_points_size(points), spec.valueLabels.size());
                // The points are matched by their value and not by their place in the collection:
                // the point of value 2 must carry valueLabels[2].
                LILV_FOREACH(scale_points, it, points) {
                    const LilvScalePoint* p = lilv_scale_points_get(points, it);
                    const auto at =
                        static_cast<size_t>(std::lround(lilv_node_as_float(lilv_scale_point_get_value(p))));
                    // This bound covers negative values too, as -1 turned into a size_t is far
                    // larger than any label count.
                    ASSERT_LT(at, spec.valueLabels.size());
                    EXPECT_EQ(lilv_node_as_string(lilv_scale_point_get_label(p)), spec.valueLabels[at]);
                }
                lilv_scale_points_free(points);
            }
        }
    }
}

// The presets apply to both instruments (their controls are the same).
TEST(Description, ThePresetsAreTheGenrePrograms) {
    for (const InstrumentCase& instrument : instruments) {
        SCOPED_TRACE(instrument.name);
        World w(instrument.uri);
        ASSERT_NE(w.plugin, nullptr);
        const ParameterSheet sheet;
        const std::vector<Program> list = genrePrograms();
        ASSERT_EQ(list.size(), 12u);
        std::map<std::string, const Program*> programs;
        // The map points into list, which therefore must not change or go away while programs is
        // in use.
        for (const Program& p : list) programs[p.name] = &p;

        LilvNode* presetClass = w.uri("http://lv2plug.in/ns/ext/presets#Preset");
        LilvNode* label = w.uri("http://www.w3.org/2000/01/rdf-schema#label");
        LilvNodes* presets = lilv_plugin_get_related(w.plugin, presetClass);
        ASSERT_NE(presets, nullptr);
        EXPECT_EQ(lilv_nodes_size(presets), 12u);
        size_t seen = 0;
        LILV_FOREACH(nodes, it, presets) {
            const LilvNode* preset = lilv_nodes_get(presets, it);
            // The search for related nodes yields only the presets' URIs. Loading the resource
            // brings in the preset's own data, which the label and port queries below rely on.
            lilv_world_load_resource(w.world, preset);
            // The null stands for any value: this asks for whatever label the preset has.
            LilvNodes* labels = lilv_world_find_nodes(w.world, preset, label, nullptr);
            ASSERT_NE(labels, nullptr);
            const std::string name = lilv_node_as_string(lilv_nodes_get_first(labels));
            lilv_nodes_free(labels);
            SCOPED_TRACE(name);
            // Has to come before programs[name], which would add a null pointer for an unknown
            // name and then have it dereferenced.
            ASSERT_EQ(programs.count(name), 1u);
            const Program& program = *programs[name];
            // Every control's value, through the port symbols.
            LilvNode* portPred = w.uri(LV2_CORE "port");
            LilvNode* symbolPred = w.uri(LV2_CORE "symbol");
            LilvNode* valuePred = w.uri("http://lv2plug.in/ns/ext/presets#value");
            LilvNodes* ports = lilv_world_find_nodes(w.world, preset, portPred, nullptr);
            ASSERT_NE(ports, nullptr);
            // A preset that lists fewer or more entries than there are controls fails here; the
            // loop then checks the entries it does have.
            EXPECT_EQ(lilv_nodes_size(ports), static_cast<unsigned>(controlCount));
            LILV_FOREACH(nodes, p, ports) {
                const LilvNode* entry = lilv_nodes_get(ports, p);
                // Each lilv_world_get returns a new node, or null when the entry lacks the
                // property. Both are freed at the end of the pass.
                LilvNode* symbol = lilv_world_get(w.world, entry, symbolPred, nullptr);
                LilvNode* value = lilv_world_get(w.world, entry, valuePred, nullptr);
                ASSERT_TRUE(symbol && value);
                const std::string key = lilv_node_as_string(symbol);
                int32_t index = -1;
                // The condition on index ends the search at the first match; -1 is left when no
                // key fits.
                for (int32_t k = 0; k < sheet.parameterCount() && index < 0; ++k) {
                    if (sheet.params[static_cast<size_t>(k)].key == key) index = k;
                }
                ASSERT_GE(index, 0) << lilv_node_as_string(symbol);
                // The sheet also holds parameters that have no port. A preset naming one of those
                // is found above but fails here.
                ASSERT_LT(index, controlCount);
                // A program's values are in the order of the parameter sheet, so the index found
                // by key serves for both.
                EXPECT_FLOAT_EQ(lilv_node_as_float(value), program.values[static_cast<size_t>(index)])
                    << lilv_node_as_string(symbol);
                lilv_node_free(symbol);
                lilv_node_free(value);
            }
            lilv_nodes_free(ports);
            lilv_node_free(portPred);
            lilv_node_free(symbolPred);
            lilv_node_free(valuePred);
            ++seen;
        }
        // Counts the passes completed, so the test cannot pass with presets that were listed but
        // never compared.
        EXPECT_EQ(seen, 12u);
        // Freed only after the loop, because each preset node belongs to this collection.
        lilv_nodes_free(presets);
        lilv_node_free(presetClass);
        lilv_node_free(label);
    }
}

}  // namespace
}  // namespace mpc
