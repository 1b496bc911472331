// Readers of the states hosts save. The LV2 reader takes just what a state.ttl written by lilv
// (jalv, Ardour, Carla and others save through it) holds for this instrument: the two
// properties as base64 literals and the port values; it is no general Turtle parser.
#include "tools/veldmoor/state_file.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "lv2/urids.h"
#include "tools/veldmoor/plugin_host.h"
#include "worker/little_endian.h"

namespace mpc {

namespace {

// Turns a saved state into a SavedState, choosing the format by the file's content and not by its
// name. readSavedState loads the bytes and looks at the first four: a VST container goes to
// readVstFile, a raw chunk is taken whole, and other content must look like Turtle text for
// parseLv2StateText. The VST and raw paths fill the chunk; the LV2 path leaves it empty and fills
// the record and controls, which is how openStateSession tells them apart. The helpers return
// false with a reason or a plain false, and readSavedState adds the path to the message.
constexpr std::size_t fxpChunkAt = 60;   // "CcnK" .. program name, chunk size
constexpr std::size_t fxbChunkAt = 160;  // "CcnK" .. 128 reserved bytes, chunk size
// 64 MiB; a file of exactly this size still passes.
constexpr std::size_t maxStateBytes = 64u << 20;

// The most significant byte comes first: the bytes 0, 0, 1, 2 give 258.
std::uint32_t bigEndian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The length test comes first, so a file too short to hold the tag simply does not match. The tag
// must have at least four characters.
bool tagIs(const std::vector<std::uint8_t>& bytes, std::size_t at, const char* tag) {
    return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, tag, 4) == 0;
}

// The chunk of a VST program or bank file in chunk form, checked to be Veldmoor's.
bool readVstFile(const std::vector<std::uint8_t>& bytes, SavedState& state, std::string& error) {
    const bool program = tagIs(bytes, 8, "FPCh");
    const bool bank = tagIs(bytes, 8, "FBCh");
    if (!program && !bank) {
        error = tagIs(bytes, 8, "FxCk") || tagIs(bytes, 8, "FxBk")
                    ? "holds parameter values without the plug-in's chunk, which Veldmoor never saves"
                    : "not a VST program or bank file";
        return false;
    }
    const std::size_t at = program ? fxpChunkAt : fxbChunkAt;
    // This check has to precede the reads below: it covers the identifier at offset 16 and the
    // size word in the four bytes before the chunk.
    if (bytes.size() < at) {
        error = "truncated VST file";
        return false;
    }
    if (static_cast<std::int32_t>(bigEndian(bytes.data() + 16)) != veldmoorUniqueId) {
        error = "the file belongs to another plug-in";
        return false;
    }
    const std::uint32_t size = bigEndian(bytes.data() + at - 4);
    // Comparing with the bytes left, instead of adding the size to the offset, cannot overflow. A
    // program file of 100 bytes has room for 40, so a size of 41 is refused; bytes after the chunk
    // are ignored.
    if (size > bytes.size() - at) {
        error = "truncated VST file: the chunk is cut short";
        return false;
    }
    state.kind = program ? "fxp" : "fxb";
    state.chunk.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    return true;
}

// Takes both the standard and the URL-style characters for 62 and 63. Padding also yields -1, so
// decodeBase64 must handle '=' before it asks here.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

bool decodeBase64(const std::string& text, std::vector<std::uint8_t>& out) {
    out.clear();
    std::uint32_t bits = 0;
    int count = 0;
    bool ended = false;
    for (char c : text) {
        // White space may stand anywhere in the data, as a long literal can run over several
        // lines.
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (c == '=') {
            ended = true;
            continue;
        }
        const int v = base64Value(c);
        // Once padding has begun, more data makes the text invalid.
        if (v < 0 || ended) return false;
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        count += 6;
        // Each character adds six bits, and a byte leaves as soon as eight are waiting. "TQ" gives
        // 19 and 16, so bits is 1232 with 12 waiting; shifted right by 4 that is 77, and the four
        // bits left over are dropped. Older bits stay in the word, but the cast to a byte cuts
        // them off.
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return true;
}

void skipSpace(const std::string& text, std::size_t& at) {
    while (at < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
        } else if (text[at] == '#') {  // a comment to the end of the line
            while (at < text.size() && text[at] != '\n') ++at;
        } else {
            break;
        }
    }
}

// A string literal at `at` ("..." or """..."""), its text into `value`.
bool readLiteral(const std::string& text, std::size_t& at, std::string& value) {
    skipSpace(text, at);
    if (at >= text.size() || text[at] != '"') return false;
    // The long form is tested first because its opening also begins with a single quote mark.
    const bool longForm = text.compare(at, 3, "\"\"\"") == 0;
    const std::string quote = longForm ? "\"\"\"" : "\"";
    at += quote.size();
    value.clear();
    while (at < text.size()) {
        if (text.compare(at, quote.size(), quote) == 0) {
            at += quote.size();
            return true;
        }
        // Skips the backslash and keeps the next character as it is, so an escaped quote mark does
        // not end the literal.
        if (text[at] == '\\' && at + 1 < text.size()) ++at;  // base64 and symbols need no escapes
        value += text[at++];
    }
    return false;
}

// The object of the first statement with this predicate (its full URI in angle brackets, as
// a urn: property is always written): a base64 literal.
bool findBlob(const std::string& text, const char* uri, std::vector<std::uint8_t>& blob, bool& found,
              std::string& error) {
    const std::string predicate = std::string("<") + uri + ">";
    std::size_t at = text.find(predicate);
    found = at != std::string::npos;
    // A missing property is no error here; the caller decides through found whether it needs one.
    if (!found) return true;
    at += predicate.size();
    std::string literal;
    if (!readLiteral(text, at, literal)) {
        error = std::string("malformed LV2 state: ") + uri + " is not a literal";
        return false;
    }
    // The datatype follows at once: xsd:base64Binary, or its full URI.
    std::string type;
    if (text.compare(at, 2, "^^") == 0) {
        at += 2;
        // A full URI ends at its closing bracket, which is left out of the type, so both spellings
        // end in "base64Binary" for the test below.
        const std::size_t end = text[at] == '<' ? text.find('>', at) : text.find_first_of(" \t\r\n;,]", at);
        type = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    // The suffix has 12 characters; the size test first keeps the subtraction from wrapping below
    // zero.
    if (type.size() < 12 || type.compare(type.size() - 12, 12, "base64Binary") != 0) {
        error = std::string("malformed LV2 state: ") + uri + " is not a binary chunk";
        return false;
    }
    if (!decodeBase64(literal, blob)) {
        error = std::string("malformed LV2 state: ") + uri + " is not valid base64";
        return false;
    }
    return true;
}

// Port values: every `lv2:symbol "name"` followed by a `pset:value number` (prefixed or as full
// URIs) within its brackets.
void findPorts(const std::string& text, std::vector<std::pair<std::string, float>>& ports) {
    const char* const symbols[] = {"lv2:symbol", "<http://lv2plug.in/ns/lv2core#symbol>"};
    const char* const values[] = {"pset:value", "<http://lv2plug.in/ns/ext/presets#value>"};
    for (const char* symbol : symbols) {
        for (std::size_t at = text.find(symbol); at != std::string::npos; at = text.find(symbol, at)) {
            at += std::strlen(symbol);
            // The literal is read through a copy of the position, so the search for the next
            // symbol resumes right after this one whatever happens to the value.
            std::size_t p = at;
            std::string name;
            if (!readLiteral(text, p, name)) continue;
            // The closing bracket bounds the search, so a port without a value does not take the
            // next port's. With no bracket left, npos is above every position and the rest of the
            // text counts.
            const std::size_t close = text.find(']', p);
            for (const char* value : values) {
                const std::size_t v = text.find(value, p);
                if (v == std::string::npos || v > close) continue;
                std::size_t q = v + std::strlen(value);
                skipSpace(text, q);
                if (q < text.size() && text[q] == '"') {  // a typed literal: "0.5"^^xsd:float
                    std::string number;
                    if (readLiteral(text, q, number))
                        ports.emplace_back(name, std::strtof(number.c_str(), nullptr));
                } else {
                    char* end = nullptr;
                    const float number = std::strtof(text.c_str() + q, &end);
                    // If strtof consumed nothing there is no number, and the port is left out.
                    if (end != text.c_str() + q) ports.emplace_back(name, number);
                }
                break;
            }
        }
    }
}

// Control entries of the controls property: key length, key, little-endian float.
bool readControls(const std::vector<std::uint8_t>& bytes,
                  std::vector<std::pair<std::string, float>>& controls) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = bytes[at];
        // An entry takes 1 + length + 4 bytes, so a three-letter key needs 8. An entry cut short
        // fails the whole read, though earlier ones are already appended; empty input succeeds and
        // adds nothing.
        if (at + 1 + length + 4 > bytes.size()) return false;
        std::string key(reinterpret_cast<const char*>(bytes.data() + at + 1), length);
        const std::uint8_t* p = bytes.data() + at + 1 + length;
        controls.emplace_back(std::move(key), readF32(p));
        at += 1 + length + 4;
    }
    return true;
}

bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes.size() > maxStateBytes) {
        error = "too large for a state";
        return false;
    }
    return true;
}

}  // namespace

bool parseLv2StateText(const std::string& text, Lv2StateText& parsed, std::string& error) {
    bool haveRecord = false, haveControls = false;
    if (!findBlob(text, lv2RequestUri, parsed.record, haveRecord, error)) return false;
    if (!findBlob(text, lv2ControlsUri, parsed.controls, haveControls, error)) return false;
    // The request record is required, while the controls property may be absent and then stays
    // empty. The plug-in's URI serves just to choose the message.
    if (!haveRecord) {
        error = text.find(lv2PluginUri) == std::string::npos ? "an LV2 state of another plug-in"
                                                             : "an LV2 state without the song's request";
        return false;
    }
    findPorts(text, parsed.ports);
    return true;
}

bool readSavedState(const std::string& asked, SavedState& state, std::string& error) {
    std::string path = asked;
    struct stat info;
    // Only the path that is opened gets the file name; the "bad state" messages still show what
    // the user typed.
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) path += "/state.ttl";  // a saved LV2 state
    std::vector<std::uint8_t> bytes;
    std::string reason;
    if (!readFile(path, bytes, reason)) {
        error = "cannot read state " + path + ": " + reason;
        return false;
    }
    const auto fail = [&](const std::string& why) {
        error = "bad state " + asked + ": " + why;
        return false;
    };
    // Starts from an empty state, so nothing from an earlier read remains in a reused object.
    state = SavedState();
    if (tagIs(bytes, 0, "CcnK")) {
        if (!readVstFile(bytes, state, reason)) return fail(reason);
        return true;
    }
    // Just the tag is checked here; loadStateChunk judges the contents when openStateSession loads
    // them.
    if (tagIs(bytes, 0, "MPCP")) {
        state.kind = "state chunk";
        state.chunk = bytes;
        return true;
    }
    const std::string text(bytes.begin(), bytes.end());
    if (text.find("@prefix") == std::string::npos && text.find("<urn:") == std::string::npos) {
        return fail("neither a VST program or bank file, a Veldmoor state chunk nor an LV2 state");
    }
    Lv2StateText parsed;
    if (!parseLv2StateText(text, parsed, reason)) return fail(reason);
    state.kind = "LV2 state";
    state.record = parsed.record;
    // The port values first, then the controls property, which the instrument restores last.
    state.controls = parsed.ports;
    // Appends to the port values already in the list. applyControls goes through it in order, so
    // for a key in both, the property's value wins.
    if (!readControls(parsed.controls, state.controls))
        return fail("malformed LV2 state: the control values are cut short");
    return true;
}

}  // namespace mpc
