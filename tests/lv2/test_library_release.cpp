// The shipped LV2 library: its only exported symbol is lv2_descriptor, it needs nothing beyond
// the C runtime (libc, libm, libpthread and the dynamic loader), and its bundle holds the
// library beside its description.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Inspects the built library from outside by running readelf in a shell and parsing the text it
// prints. The command's whole output is collected, split into lines and then into words or
// bracketed names. If the pipe cannot be opened the output is empty, and the check for the
// expected heading stops the test before any parsing. The bundle and the readelf program are
// located by macros that must expand to string literals.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Splits on runs of whitespace, so readelf's column padding yields no empty words.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

const std::string bundle = VELDMOOR_LV2_BUNDLE;
const std::string library = bundle + "/veldmoor.so";
const std::string readelf = VELDMOOR_READELF;

}  // namespace

TEST(Lv2LibraryRelease, ExportsOnlyTheDescriptor) {
    const std::string table = run(readelf + " --dyn-syms -W '" + library + "' 2>&1");
    ASSERT_NE(table.find("Symbol table"), std::string::npos) << table;
    std::vector<std::string> exported;
    for (const std::string& line : lines(table)) {
        const std::vector<std::string> w = words(line);
        // Symbol rows start with an index such as "12:" and have at least eight words. The size
        // test comes first because w[0] does not exist on a blank line. The column heading "Num:"
        // passes here but is dropped by the binding test below.
        if (w.size() < 8 || w[0].back() != ':') continue;
        // UND marks symbols the library imports rather than defines.
        if (w[6] == "UND") continue;
        if (w[4] != "GLOBAL" && w[4] != "WEAK" && w[4] != "UNIQUE") continue;
        exported.push_back(w[7]);
    }
    EXPECT_EQ(exported, std::vector<std::string>{"lv2_descriptor"});
}

TEST(Lv2LibraryRelease, NeedsOnlyTheCRuntime) {
    const std::string dynamic = run(readelf + " -d -W '" + library + "' 2>&1");
    ASSERT_NE(dynamic.find("Dynamic section"), std::string::npos) << dynamic;
    int needed = 0;
    for (const std::string& line : lines(dynamic)) {
        if (line.find("(NEEDED)") == std::string::npos) continue;
        ++needed;
        const std::size_t open = line.find('[');
        const std::size_t close = line.find(']');
        ASSERT_TRUE(open != std::string::npos && close != std::string::npos) << line;
        const std::string name = line.substr(open + 1, close - open - 1);
        // rfind at position 0 is a prefix test, so "libc.so.6" passes whatever its version suffix.
        const bool allowed = name.rfind("libc.so", 0) == 0 || name.rfind("libm.so", 0) == 0 ||
                             name.rfind("libpthread.so", 0) == 0 || name.rfind("ld-linux", 0) == 0;
        EXPECT_TRUE(allowed) << "unexpected NEEDED entry " << name;
    }
    // Without this, output with no matching rows would pass the loop unchecked.
    EXPECT_GE(needed, 1);
}

TEST(Lv2LibraryRelease, TheBundleHoldsTheLibraryAndItsDescription) {
    for (const char* file : {"manifest.ttl", "veldmoor.ttl", "presets.ttl", "veldmoor.so"}) {
        EXPECT_TRUE(std::ifstream(bundle + "/" + file).good()) << file;
    }
}
