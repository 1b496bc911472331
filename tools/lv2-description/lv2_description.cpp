// The LV2 bundle's description, written from the parameter table, the port layout and the
// genre programs: lv2-description DIR writes DIR/manifest.ttl, veldmoor.ttl,
// veldmoor-multi.ttl and presets.ttl. The build runs it on the build machine (for a cross
// build too: it only reads constant tables, and its output is the same for every target).
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine_constants.h"
#include "engine/parameters.h"
#include "instrument/parameter_keys.h"
#include "instrument/programs.h"
#include "lv2/inline_display.h"
#include "lv2/ports.h"
#include "lv2/urids.h"

namespace mpc {
namespace {

// Builds the bundle's Turtle texts in memory and writes them to the directory named on the command
// line. The two instrument descriptions go through writeInstrument, which lists the ports. It and
// presets both take the controls from controls(), so a preset names exactly the symbols that the
// ports declare. A table entry that cannot be described throws a runtime_error, which main turns
// into a message and a failing exit status. The helpers above the writers turn numbers, units and
// URIs into the short forms that the declared prefixes make valid.
const std::string vmPrefix = std::string(lv2PluginUri) + "#";
const std::string presetPrefix = std::string(lv2PluginUri) + ":preset:";

// One control as its port shows it.
struct Control {
    // Becomes the port's lv2:symbol, and the presets address the control by it.
    std::string key;
    std::string name;
    // Borrowed from paramRows, not owned. Controls expanded from the same row share this pointer,
    // and with it their range, default and kind.
    const ParamRow* row = nullptr;
};

// Expands each row into rowSize(row) controls until lv2ControlCount are listed. A control's place
// in the result serves as its parameter index, as the index into keys and names, and as its offset
// from the first control port, so the list must stay in table order with no gaps.
std::vector<Control> controls() {
    const std::vector<std::string> keys = parameterKeys(lv2ControlCount);
    const std::vector<std::string> names = parameterNames(lv2ControlCount);
    std::vector<Control> list;
    for (const ParamRow& row : paramRows) {
        // The limit is tested for each control, not for each row, so a row that crosses it is cut
        // short and the rows after it add nothing.
        for (std::int32_t k = 0; k < rowSize(row) && static_cast<std::int32_t>(list.size()) < lv2ControlCount;
             ++k) {
            // Read before push_back, while the size is still the index the new control will get.
            const std::size_t at = list.size();
            // at() throws when there are fewer keys or names than controls, which stops the
            // generation instead of writing a port without a symbol.
            list.push_back({keys.at(at), names.at(at), &row});
            if (!row.automatable) throw std::runtime_error("control " + keys.at(at) + " is not automatable");
        }
    }
    return list;
}

// The shortest text that reads back as the same float ("0.45", "-12").
std::string number(float value) {
    char text[32];
    // Without a precision argument to_chars picks the shortest form that reads back exactly, and
    // it ignores the locale, so the separator is a point on any build machine. It writes no
    // terminating null, so the string is bounded by end.ptr.
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

// The same with a decimal point always ("1.0").
std::string decimal(float value) {
    std::string text = number(value);
    // A text with an exponent is left alone, because ".0" after the exponent would not be a
    // number. So 12 becomes 12.0, while 0.45 and 1e+20 stay as they are.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// The LV2 unit of a row's unit text; a text without one stops the generation.
std::string unitOf(const ParamRow& row) {
    const std::string label = row.label;
    // An empty result tells writeInstrument to leave out the units:unit line.
    if (label.empty()) return "";
    if (label == "st") return "units:semitone12TET";
    throw std::runtime_error("no LV2 unit for the unit text \"" + label + "\"");
}

// A URI of the instrument's vocabulary in the description's short form ("vm:songName").
std::string vm(const char* uri) {
    const std::string text = uri;
    // compare clamps the range to the text's length, so a URI shorter than the prefix simply fails
    // to match and is refused like a foreign one.
    if (text.compare(0, vmPrefix.size(), vmPrefix) != 0)
        throw std::runtime_error("not an instrument URI: " + text);
    return "vm:" + text.substr(vmPrefix.size());
}

// Lowers ASCII letters and turns spaces into dashes, so "Deep Blue" would give "deep-blue". Other
// characters pass through unchanged, and since the result ends up inside a URI, a program name
// must hold only characters that are valid there.
std::string lowerDashed(const std::string& name) {
    std::string text;
    for (const char c : name)
        text += c == ' ' ? '-' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// Both manifest and presets take the URI from here, which is what ties a preset's manifest entry
// to its values in presets.ttl. Since it is derived from the program's name, renaming a program
// gives its preset a new URI.
std::string presetUri(std::int32_t program) { return presetPrefix + lowerDashed(programName(program)); }

// Knows the inline display vocabulary only and throws for anything else. The result is valid only
// in a text that declares the inlinedisplay prefix, as prefixesAfterDoap does.
std::string shortForm(const std::string& uri) {
    const std::string inlineDisplay = "http://harrisonconsoles.com/lv2/inlinedisplay#";
    if (uri.compare(0, inlineDisplay.size(), inlineDisplay) != 0)
        throw std::runtime_error("unknown URI: " + uri);
    return "inlinedisplay:" + uri.substr(inlineDisplay.size());
}

// The fragment ends in a semicolon, so the caller has to go on with another predicate of the same
// preset.
std::string appliesTo() {
    return std::string("    lv2:appliesTo <") + lv2PluginUri + "> , <" + lv2MultiPluginUri + "> ;\n";
}

// The read-only song information: its URI and the parameter whose name labels it.
struct Readable {
    const char* uri;
    std::int32_t param;
};
// The order here is the order in both the patch:readable list and the parameter definitions of the
// shared description.
const Readable readables[] = {
    {lv2SongNameUri, paramInfoName},     {lv2SongSeedUri, paramInfoSeed}, {lv2SongKeyUri, paramInfoKey},
    {lv2SongChordsUri, paramInfoChords}, {lv2SongCodeUri, paramSongCode},
};

// The prefix lines are in two pieces so that sharedDescription can put its foaf line between them;
// multiDescription joins them directly.
const char* const prefixes =
    "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n";
// A short form used in either description needs its prefix declared here or in the piece before.
// The vm line must expand to the same text as vmPrefix, because vm() cuts that text off and relies
// on this line to restore it.
const char* const prefixesAfterDoap =
    "@prefix inlinedisplay: <http://harrisonconsoles.com/lv2/inlinedisplay#> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix vm:    <urn:veldmoor:instrument#> .\n";

// Ends in a space because writeInstrument appends a sentence that differs between the two
// instruments.
const char* const description =
    "A generative music instrument: from a seed and a genre it composes a looping song, names it, "
    "levels it and plays it with its own voices and effects. ";

// One instrument: its header and every port, in index order.
void writeInstrument(std::ostream& out, bool partOutputs) {
    // From here to the last control everything is one Turtle statement: predicates end in a
    // semicolon, ports are separated by commas, and the last control closes it with a full stop. A
    // piece added in between has to keep that punctuation, or the whole file fails to parse.
    out << "<" << (partOutputs ? lv2MultiPluginUri : lv2PluginUri) << ">\n"
        << "    a lv2:Plugin , lv2:InstrumentPlugin ;\n"
        << "    doap:name \"" << (partOutputs ? "Veldmoor Multi" : "Veldmoor") << "\" ;\n"
        << "    rdfs:comment \"" << description
        << (partOutputs
                ? "This one has the stereo mix and one stereo output per part, for mixing the parts apart."
                : "This one has the stereo mix only; Veldmoor Multi adds an output per part.")
        << "\" ;\n"
        << "    lv2:project <urn:veldmoor:project> ;\n"
        << "    doap:license <urn:veldmoor:licence:none-chosen> ;\n"
        << "    lv2:minorVersion 2 ;\n"
        << "    lv2:microVersion 0 ;\n"
        << "    lv2:requiredFeature urid:map ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable , " << shortForm(inlineDisplayQueueDrawUri) << " ;\n"
        << "    lv2:extensionData state:interface , " << shortForm(inlineDisplayInterfaceUri) << " ;\n"
        << "    patch:readable ";
    // The range loop has no index, so the first element is recognised by its address; it alone
    // gets no comma before it.
    for (const Readable& r : readables) out << (&r == readables ? "" : " , ") << vm(r.uri);
    // vm:mixGroup is defined in sharedDescription for both instruments.
    out << " ;\n"
        << "    pg:mainOutput vm:mixGroup ;\n"
        << "    lv2:port\n"
        << "    [\n"
        << "        a lv2:InputPort , atom:AtomPort ;\n"
        << "        lv2:index " << portEventsIn << " ;\n"
        << "        lv2:symbol \"events_in\" ;\n"
        << "        lv2:name \"Events In\" ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports midi:MidiEvent , time:Position , patch:Message ;\n"
        << "        lv2:designation lv2:control ;\n"
        << "    ] ,\n"
        << "    [\n"
        << "        a lv2:OutputPort , atom:AtomPort ;\n"
        << "        lv2:index " << portEventsOut << " ;\n"
        << "        lv2:symbol \"events_out\" ;\n"
        << "        lv2:name \"Events Out\" ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports midi:MidiEvent , patch:Message ;\n"
        << "        lv2:designation lv2:control ;\n"
        << "        rsz:minimumSize 65536 ;\n"
        << "    ] ,\n";
    // Writes one channel of a stereo pair. It ends in a comma unconditionally, which is right only
    // because the control ports follow the audio ports. The group name is put together as the key
    // plus "Group" and must match a group defined in one of the descriptions.
    const auto audio = [&](std::uint32_t index, const std::string& symbol, const std::string& name,
                           const std::string& group, bool optional, bool right) {
        out << "    [\n"
            << "        a lv2:OutputPort , lv2:AudioPort ;\n"
            << "        lv2:index " << index << " ;\n"
            << "        lv2:symbol \"" << symbol << "\" ;\n"
            << "        lv2:name \"" << name << "\" ;\n";
        // Lets a host leave the port unconnected. The part outputs have this property; the mix
        // pair does not.
        if (optional) out << "        lv2:portProperty lv2:connectionOptional ;\n";
        out << "        pg:group vm:" << group << "Group ;\n"
            << "        lv2:designation pg:" << (right ? "right" : "left") << " ;\n"
            << "    ] ,\n";
    };
    audio(portMixLeft, "out_l", "Left", "mix", false, false);
    audio(portMixLeft + 1, "out_r", "Right", "mix", false, true);
    if (partOutputs) {
        for (std::int32_t p = 0; p < trackCount; ++p) {
            const std::string key = partKeyWords[p];
            const std::string name = partDisplayWords[p];
            // Parts take two consecutive ports each: part 0 has portFirstPart and the one after
            // it, part 3 starts 6 ports further on.
            const std::uint32_t left = portFirstPart + 2 * static_cast<std::uint32_t>(p);
            audio(left, key + "_l", name + " Left", key, true, false);
            audio(left + 1, key + "_r", name + " Right", key, true, true);
        }
    }
    const std::vector<Control> list = controls();
    // The part outputs come before the controls, so the same control has a different port index in
    // the two instruments, while its symbol stays the same.
    const std::uint32_t first = firstControlPort(partOutputs);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Control& c = list[i];
        const ParamRow& row = *c.row;
        out << "    [\n"
            << "        a lv2:InputPort , lv2:ControlPort ;\n"
            << "        lv2:index " << first + i << " ;\n"
            << "        lv2:symbol \"" << c.key << "\" ;\n"
            << "        lv2:name \"" << c.name << "\" ;\n"
            << "        lv2:default " << number(row.defaultValue) << " ;\n"
            << "        lv2:minimum " << number(row.min) << " ;\n"
            << "        lv2:maximum " << number(row.max) << " ;\n";
        switch (row.kind) {
            case ParamKind::Toggle:
                // Buttons are toggles that also carry pprops:trigger, which marks a momentary
                // action rather than a state that stays on.
                out << "        lv2:portProperty lv2:toggled"
                    << (isButton(static_cast<std::int32_t>(i)) ? " , pprops:trigger" : "") << " ;\n";
                break;
            case ParamKind::Integer: out << "        lv2:portProperty lv2:integer ;\n"; break;
            case ParamKind::Choice:
                out << "        lv2:portProperty lv2:integer , lv2:enumeration ;\n";
                // The value of a scale point is its label's place, counted from 0, so three labels
                // give the values 0, 1 and 2.
                for (std::int32_t v = 0; v < row.labelCount; ++v) {
                    out << "        lv2:scalePoint [ rdfs:label \"" << row.valueLabels[v] << "\" ; rdf:value "
                        << v << " ] ;\n";
                }
                break;
            case ParamKind::Continuous: break;
        }
        // The trigger property is written in the toggle case alone. A button whose row has another
        // kind would lose it without notice, so the generation stops here.
        if (row.kind != ParamKind::Toggle && isButton(static_cast<std::int32_t>(i)))
            throw std::runtime_error("the trigger " + c.key + " is not a toggle");
        const std::string unit = unitOf(row);
        if (!unit.empty()) out << "        units:unit " << unit << " ;\n";
        // The last control ends the whole instrument statement with a full stop; the others make
        // room for the next port.
        out << (i + 1 < list.size() ? "    ] ,\n" : "    ] .\n");
    }
}

// Holds the definitions that both instruments refer to as well as the plain instrument itself. The
// manifest points both plugins at veldmoor.ttl, so multiDescription does not repeat them.
std::string sharedDescription() {
    std::ostringstream out;
    // The port numbers in this heading come from the same constants and functions as the ports
    // themselves, so the comment in the generated file follows a change of layout. The last
    // control is portCount minus one because indexes start at 0.
    out << "# The Veldmoor instruments' shared description (the project, its maintainer and licence, the\n"
           "# read-only song information, the mix group, the extensions they name) and \"Veldmoor\", the\n"
           "# instrument with the stereo mix only: what a host connects by default. \"Veldmoor Multi\"\n"
           "# (veldmoor-multi.ttl) adds one output pair per part.\n"
        << "# Port order: " << portEventsIn << " events in, " << portEventsOut << " events out, "
        << portMixLeft << "-" << portMixLeft + 1 << " the stereo mix, " << firstControlPort(false) << "-"
        << portCount(false) - 1
        << " the controls in the\n"
           "# instrument's parameter order.\n"
        << prefixes << "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
        << prefixesAfterDoap
        << "\n"
           "<urn:veldmoor:project>\n"
           "    a doap:Project ;\n"
           "    doap:name \"Veldmoor\" ;\n"
           "    doap:maintainer [\n"
           "        a foaf:Person ;\n"
           "        foaf:name \"Veldmoor developers\" ;\n"
           "    ] ;\n"
           "    doap:license <urn:veldmoor:licence:none-chosen> ;\n"
           "    doap:release [ doap:revision \""
        << VELDMOOR_VERSION
        << "\" ] .\n"
           "\n"
           "# The licence the Debian package's copyright file names.\n"
           "<urn:veldmoor:licence:none-chosen>\n"
           "    rdfs:label \"No licence chosen\" ;\n"
           "    rdfs:comment \"No licence has been chosen yet: all rights reserved by the Veldmoor "
           "developers.\" .\n"
           "\n"
           "# Ardour's inline display, which the LV2 vocabulary does not describe.\n"
        << shortForm(inlineDisplayQueueDrawUri) << " a lv2:Feature .\n"
        << shortForm(inlineDisplayInterfaceUri) << " a lv2:ExtensionData .\n\n";
    // Defines each URI that writeInstrument lists as patch:readable. rowOf is needed because
    // paramRows is indexed by row, and one row can cover several parameters.
    for (const Readable& r : readables) {
        out << vm(r.uri) << "\n"
            << "    a lv2:Parameter ;\n"
            << "    rdfs:label \"" << paramRows[rowOf(r.param)].name << "\" ;\n"
            << "    rdfs:range atom:String .\n\n";
    }
    out << "vm:mixGroup a pg:StereoGroup , pg:OutputGroup ; lv2:symbol \"mix\" ; rdfs:label \"Mix\" .\n\n";
    writeInstrument(out, false);
    return out.str();
}

// Adds only the part groups and the second instrument. The text uses vm:mixGroup and the readable
// parameters without defining them, so it is complete only when loaded together with veldmoor.ttl.
std::string multiDescription() {
    std::ostringstream out;
    out << "# \"Veldmoor Multi\": the instrument with the stereo mix and one stereo output pair per part, "
           "the\n"
           "# same implementation, controls, presets and state as \"Veldmoor\" (veldmoor.ttl, which holds "
           "what\n"
           "# the two share).\n"
        << "# Port order: " << portEventsIn << " events in, " << portEventsOut << " events out, "
        << portMixLeft << "-" << portMixLeft + 1 << " the stereo mix, " << portFirstPart << "-"
        << firstControlPort(true) - 1 << " one stereo pair per part\n# (";
    // Continues the comment line opened by the "# (" just before, so the words must not contain a
    // line break.
    for (std::int32_t p = 0; p < trackCount; ++p) out << (p == 0 ? "" : ", ") << partKeyWords[p];
    out << "), " << firstControlPort(true) << "-" << portCount(true) - 1
        << " the controls in the instrument's parameter order.\n"
        << prefixes << prefixesAfterDoap << "\n";
    // Defines the groups that the part outputs name. Both places build the name from partKeyWords,
    // so the two agree as long as the "Group" ending is kept in both.
    for (std::int32_t p = 0; p < trackCount; ++p) {
        out << "vm:" << partKeyWords[p] << "Group a pg:StereoGroup , pg:OutputGroup ; lv2:symbol \""
            << partKeyWords[p] << "\" ; rdfs:label \"" << partDisplayWords[p] << "\" .\n";
    }
    out << "\n";
    writeInstrument(out, true);
    return out.str();
}

// The prose of the manifest and the presets names their count.
static_assert(programCount == 12, "the manifest's and the presets' comments say twelve presets");

// Prefixes hold for one Turtle file only, so the manifest and the presets declare their own short
// set, even where a line repeats one of the longer list.
const char* const presetPrefixes =
    "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";

// A host reads the manifest first to find out what the bundle contains, so it carries just the
// types, the binary and the files to read next. Ports, labels and values stay in those other
// files.
std::string manifest() {
    std::ostringstream out;
    out << "# The Veldmoor bundle: two instruments of one library, \"Veldmoor\" with the stereo mix only "
           "and\n"
           "# \"Veldmoor Multi\" with the mix and one output pair per part, their descriptions and the "
           "twelve\n"
           "# genre presets, which apply to both.\n"
        << presetPrefixes << "\n";
    out << "<" << lv2PluginUri << ">\n"
        << "    a lv2:Plugin , lv2:InstrumentPlugin ;\n"
        << "    lv2:binary <veldmoor.so> ;\n"
        << "    rdfs:seeAlso <veldmoor.ttl> , <presets.ttl> .\n\n";
    // Needs veldmoor.ttl beside its own file, because the shared definitions are there.
    out << "<" << lv2MultiPluginUri << ">\n"
        << "    a lv2:Plugin , lv2:InstrumentPlugin ;\n"
        << "    lv2:binary <veldmoor.so> ;\n"
        << "    rdfs:seeAlso <veldmoor.ttl> , <veldmoor-multi.ttl> , <presets.ttl> .\n";
    // Each preset is announced here without its label or values; seeAlso sends the host to
    // presets.ttl for them.
    for (std::int32_t p = 0; p < programCount; ++p) {
        out << "\n<" << presetUri(p) << ">\n"
            << "    a pset:Preset ;\n"
            << appliesTo() << "    rdfs:seeAlso <presets.ttl> .\n";
    }
    return out.str();
}

// Ports are addressed by symbol, not by index. That lets one preset serve both instruments, whose
// control ports start at different indexes.
std::string presets() {
    std::ostringstream out;
    out << "# The twelve genre presets of both instruments (Veldmoor and Veldmoor Multi, which have the "
           "same\n"
           "# controls): every control at its default except the genre, so a preset starts over in its\n"
           "# genre (the instrument composes a new song when the genre differs from the last).\n"
        << presetPrefixes;
    const std::vector<Control> list = controls();
    for (std::int32_t p = 0; p < programCount; ++p) {
        out << "\n<" << presetUri(p) << ">\n"
            << "    a pset:Preset ;\n"
            << appliesTo() << "    rdfs:label \"" << programName(p) << "\" ;\n"
            << "    lv2:port\n";
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::int32_t index = static_cast<std::int32_t>(i);
            // The list index is the parameter index, so it can be compared with paramGenre and
            // passed to paramDefault.
            const float value =
                index == paramGenre ? static_cast<float>(programGenre(p)) : paramDefault(index);
            // decimal keeps whole values from being read as Turtle integers: a value of 3 is
            // written as 3.0.
            out << "        [ lv2:symbol \"" << list[i].key << "\" ; pset:value " << decimal(value) << " ]"
                << (i + 1 < list.size() ? " ,\n" : " .\n");
        }
    }
    return out.str();
}

}  // namespace
}  // namespace mpc

// Returns 2 for a wrong call, 1 when a table cannot be described or a file cannot be written, and
// 0 when all the files are written, so a build step can rely on the exit status.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: lv2-description DIR (writes the bundle's .ttl files into DIR)\n";
        return 2;
    }
    try {
        const std::string dir = argv[1];
        // All the texts are built while this array is initialised, before any file is opened. A
        // throw from one of the builders therefore leaves the files of an earlier run as they
        // were.
        const std::pair<const char*, std::string> files[] = {
            {"manifest.ttl", mpc::manifest()},
            {"veldmoor.ttl", mpc::sharedDescription()},
            {"veldmoor-multi.ttl", mpc::multiDescription()},
            {"presets.ttl", mpc::presets()},
        };
        for (const auto& [name, text] : files) {
            // Binary mode keeps line ends as they are in the text, so the files are the same
            // whatever system the tool runs on. The directory must exist already, since opening a
            // file does not create it.
            std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
            out << text;
            // Closing before the test flushes the buffer, so a write that fails only at that
            // point, as on a full disk, still sets the stream's error state. A failed open shows
            // up in the same test.
            out.close();
            if (!out) {
                std::cerr << "lv2-description: cannot write " << dir << "/" << name << "\n";
                // Files written earlier in the loop stay in the directory.
                return 1;
            }
        }
    } catch (const std::exception& e) {
        // Also receives the out_of_range that at() throws in controls().
        std::cerr << "lv2-description: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
