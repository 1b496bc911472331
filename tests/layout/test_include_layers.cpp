// The layers' direction, read from the sources: generator/ <- engine/ <- worker/ <- instrument/
// <- the shells (plugin/, lv2/) <- tools/. A file may include its own folder and the layers below it only; the
// two shells do not include each other. Tests, benchmarks and scripts are outside the layers.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Layer rank of each folder; folders of equal rank (the two shells) may not include each other.
const std::map<std::string, int> layerRank = {
    {"generator", 0}, {"engine", 1}, {"worker", 2}, {"instrument", 3},
    {"plugin", 4},    {"lv2", 4},    {"tools", 5},
};

// The first folder of a path ("worker/composer.h" -> "worker").
std::string folderOf(const std::string& path) { return path.substr(0, path.find('/')); }

// True when a file of folder `from` may not include `included` (a quoted include path).
bool pointsUp(const std::string& from, const std::string& included) {
    const auto source = layerRank.find(from);
    const auto target = layerRank.find(folderOf(included));
    if (source == layerRank.end() || target == layerRank.end()) return false;  // outside the layers
    if (source->first == target->first) return false;
    return target->second >= source->second;
}

// The quoted includes of one file.
std::vector<std::string> quotedIncludes(const std::filesystem::path& file) {
    std::vector<std::string> found;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find("#include \"");
        if (at == std::string::npos || line.find_first_not_of(" \t") != at) continue;
        const auto open = at + 10;
        const auto close = line.find('"', open);
        if (close != std::string::npos) found.push_back(line.substr(open, close - open));
    }
    return found;
}

TEST(IncludeLayers, TheRuleAllowsDownwardAndSameFolderIncludesOnly) {
    struct Case {
        const char* from;
        const char* included;
        bool up;
    };
    const Case cases[] = {
        {"engine", "generator/song.h", false},       {"worker", "engine/sound_engine.h", false},
        {"worker", "worker/display.h", false},       {"plugin", "worker/composer.h", false},
        {"tools", "plugin/vst_abi.h", false},        {"lv2", "worker/composer.h", false},
        {"generator", "engine/parameters.h", true},  {"engine", "worker/display.h", true},
        {"worker", "plugin/veldmoor.h", true},       {"plugin", "lv2/plugin.h", true},
        {"lv2", "plugin/parameter_table.h", true},   {"plugin", "tools/veldmoor/cli.h", true},
        {"worker", "tests/fnv1a.h", false},          {"tests", "plugin/veldmoor.h", false},
        {"instrument", "worker/composer.h", false},  {"plugin", "instrument/param_spec.h", false},
        {"lv2", "instrument/store_rule.h", false},   {"tools", "instrument/param_spec.h", false},
        {"instrument", "plugin/veldmoor.h", true},   {"instrument", "lv2/instrument.h", true},
        {"worker", "instrument/param_spec.h", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointsUp(c.from, c.included), c.up) << c.from << " -> " << c.included;
}

TEST(IncludeLayers, NoSourceIncludesAHigherLayer) {
    const std::filesystem::path root = VELDMOOR_SOURCE_DIR;
    std::int32_t filesRead = 0;
    for (const auto& [folder, rank] : layerRank) {
        const std::filesystem::path dir = root / folder;
        if (!std::filesystem::exists(dir)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
            ++filesRead;
            for (const std::string& included : quotedIncludes(entry.path())) {
                EXPECT_FALSE(pointsUp(folder, included))
                    << std::filesystem::relative(entry.path(), root).string() << " includes " << included;
            }
        }
    }
    EXPECT_GT(filesRead, 0) << "no sources found under " << root;
}

}  // namespace
