// The song and its sound are computed with the project's own maths: no object of the generator or
// the engine calls a function of the target's maths library other than the exactly rounded ones
// (the same result under every libm). Read from the built archives' undefined symbols and the
// target libm's exported functions, with the target's readelf.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/plugin/library_reading.h"

namespace {

using mpc::testhost::commandOutput;
using mpc::testhost::lineWords;

// A symbol line of readelf -s: "Num: Value Size Type Bind Vis Ndx Name".
bool symbolLine(const std::vector<std::string>& w) { return w.size() >= 8 && w[0].back() == ':'; }

// The functions a shared library defines, without their version ("expf@@GLIBC_2.27" -> "expf").
std::set<std::string> definedFunctions(const std::string& library) {
    std::set<std::string> out;
    std::istringstream in(
        commandOutput(std::string(VELDMOOR_READELF) + " --dyn-syms -W '" + library + "' 2>&1"));
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = lineWords(line);
        if (!symbolLine(w) || w[6] == "UND") continue;
        if (w[3] != "FUNC" && w[3] != "IFUNC") continue;
        out.insert(w[7].substr(0, w[7].find('@')));
    }
    return out;
}

// Undefined symbols of each member of a static archive, keyed "archive(member)".
std::map<std::string, std::set<std::string>> undefinedByMember(const std::string& archive) {
    std::map<std::string, std::set<std::string>> out;
    std::istringstream in(commandOutput(std::string(VELDMOOR_READELF) + " -s -W '" + archive + "' 2>&1"));
    std::string member;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("File: ", 0) == 0) {
            member = line.substr(6);
            out[member];
            continue;
        }
        const std::vector<std::string> w = lineWords(line);
        if (member.empty() || !symbolLine(w) || w[6] != "UND") continue;
        out[member].insert(w[7]);
    }
    return out;
}

std::vector<std::string> archives() {
    std::vector<std::string> out;
    std::istringstream in(VELDMOOR_SONG_ARCHIVES);
    for (std::string path; in >> path;) out.push_back(path);
    return out;
}

// Exactly rounded (or exact) by IEEE, so every libm returns the same bits; fma is part of the
// arithmetic contract.
const std::set<std::string> exactFunctions = {
    "sqrt",  "sqrtf",  "fma",      "fmaf",      "floor", "floorf", "ceil", "ceilf",
    "trunc", "truncf", "round",    "roundf",    "fabs",  "fabsf",  "fmin", "fminf",
    "fmax",  "fmaxf",  "copysign", "copysignf", "fmod",  "fmodf",
};

}  // namespace

TEST(MathsLibraryRelease, GeneratorAndEngineCallOnlyExactMathsFunctions) {
    const std::set<std::string> libm = definedFunctions(VELDMOOR_LIBM);
    // The reading of libm works: the functions the song's path must not call are among its names,
    // and so is every function allowed here (a misspelt allowance would hide nothing).
    for (const char* name : {"powf", "expf", "exp2f", "log10", "pow", "sinf", "tanf"}) {
        ASSERT_EQ(libm.count(name), 1u) << name << " not read from " << VELDMOOR_LIBM;
    }
    for (const std::string& name : exactFunctions) EXPECT_EQ(libm.count(name), 1u) << name;

    const std::vector<std::string> paths = archives();
    ASSERT_EQ(paths.size(), 2u) << VELDMOOR_SONG_ARCHIVES;
    for (const std::string& path : paths) {
        const auto members = undefinedByMember(path);
        ASSERT_GT(members.size(), 5u) << "no objects read from " << path;
        size_t undefined = 0;
        for (const auto& [member, symbols] : members) {
            undefined += symbols.size();
            for (const std::string& symbol : symbols) {
                if (libm.count(symbol) == 0 || exactFunctions.count(symbol) != 0) continue;
                ADD_FAILURE() << member << " calls the maths library's " << symbol;
            }
        }
        EXPECT_GT(undefined, 0u) << "no undefined symbols read from " << path;
    }
}
