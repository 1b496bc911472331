// The shipped library itself: its only exported symbol is VSTPluginMain, and it needs nothing
// beyond the C runtime (libc, libm, libpthread and the dynamic loader).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/plugin/library_reading.h"

namespace {

using namespace mpc::testhost;

const std::string library = VELDMOOR_PLUGIN_PATH;
const std::string readelf = VELDMOOR_READELF;

}  // namespace

TEST(LibraryRelease, ExportsOnlyVSTPluginMain) {
    std::string table;
    const std::vector<std::string> exported = exportedSymbols(readelf, library, table);
    ASSERT_NE(table.find("Symbol table"), std::string::npos) << table;
    EXPECT_EQ(exported, std::vector<std::string>{"VSTPluginMain"});
}

TEST(LibraryRelease, NeedsOnlyTheCRuntime) {
    std::string dynamic;
    const std::vector<std::string> needed = neededLibraries(readelf, library, dynamic);
    ASSERT_NE(dynamic.find("Dynamic section"), std::string::npos) << dynamic;
    for (const std::string& name : needed)
        EXPECT_TRUE(cRuntimeLibrary(name)) << "unexpected NEEDED entry " << name;
    EXPECT_GE(needed.size(), 1u);
}

// A host that removes and re-adds the instrument unloads and reloads the library: each cycle
// must give back what loading it took (the C++ runtime inside it allocates at load time).
TEST(LibraryRelease, UnloadingGivesBackWhatLoadingTook) {
    const long long growth = heapGrowthOverLoads(library, 200);
    ASSERT_GE(growth, 0) << "the library did not load, or did not unload";
    EXPECT_LT(growth, 16 * 1024) << "bytes left on the heap by 199 load and unload cycles";
}
