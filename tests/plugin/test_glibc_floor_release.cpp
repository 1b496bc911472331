// The shipped library loads on glibc 2.31: no symbol it takes from the C runtime, and no version
// it needs, is newer than GLIBC_2.31 (read with the target's readelf). Linking the C++ runtime
// statically brings newer references (pthread_create@GLIBC_2.34, _dl_find_object@GLIBC_2.35,
// __libc_single_threaded@GLIBC_2.32) that cmake/glibc_floor.c binds to older ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "tests/plugin/library_reading.h"

namespace {

constexpr int floorMajor = 2, floorMinor = 31;

using mpc::testhost::commandOutput;

// Every GLIBC_x.y[.z] named in the text.
std::set<std::string> glibcVersions(const std::string& text) {
    std::set<std::string> versions;
    const std::regex pattern("GLIBC_([0-9]+)\\.([0-9]+)(\\.[0-9]+)?");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator();
         ++it) {
        versions.insert(it->str());
    }
    return versions;
}

bool newerThanFloor(const std::string& version) {
    int major = 0, minor = 0;
    std::sscanf(version.c_str(), "GLIBC_%d.%d", &major, &minor);
    return major > floorMajor || (major == floorMajor && minor > floorMinor);
}

TEST(GlibcFloorRelease, VersionParsingSeesNewerVersions) {
    const struct {
        const char* version;
        bool newer;
    } cases[] = {{"GLIBC_2.2.5", false}, {"GLIBC_2.17", false}, {"GLIBC_2.31", false},
                 {"GLIBC_2.32", true},   {"GLIBC_2.35", true},  {"GLIBC_3.0", true}};
    for (const auto& c : cases) EXPECT_EQ(newerThanFloor(c.version), c.newer) << c.version;
    EXPECT_EQ(glibcVersions("pthread_create@GLIBC_2.34 (3) Name: GLIBC_2.2.5"),
              (std::set<std::string>{"GLIBC_2.2.5", "GLIBC_2.34"}));
}

TEST(GlibcFloorRelease, NoSymbolOrVersionIsNewerThanTheFloor) {
    const std::string library = VELDMOOR_PLUGIN_PATH;
    const std::string symbols =
        commandOutput(std::string(VELDMOOR_READELF) + " --dyn-syms -W '" + library + "' 2>&1");
    const std::string needs = commandOutput(std::string(VELDMOOR_READELF) + " -V -W '" + library + "' 2>&1");
    ASSERT_NE(symbols.find("Symbol table"), std::string::npos) << symbols;
    ASSERT_NE(needs.find("Version needs section"), std::string::npos) << needs;
    const std::set<std::string> used = glibcVersions(symbols);
    EXPECT_FALSE(used.empty()) << "no versioned C runtime symbol at all: " << symbols;
    for (const std::string& version : used) {
        EXPECT_FALSE(newerThanFloor(version)) << version << " in\n" << symbols;
    }
    for (const std::string& version : glibcVersions(needs)) {
        EXPECT_FALSE(newerThanFloor(version)) << version << " needed:\n" << needs;
    }
    // glibc 2.31 keeps the threads functions in libpthread.so.0.
    const std::string dynamic =
        commandOutput(std::string(VELDMOOR_READELF) + " -d -W '" + library + "' 2>&1");
    EXPECT_NE(dynamic.find("Shared library: [libpthread.so.0]"), std::string::npos) << dynamic;
}

}  // namespace
