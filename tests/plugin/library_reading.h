// Reading built libraries as the tests that check what ships do: a shell command's output (the
// target's readelf), its lines and words, and a shared library's exported symbols and NEEDED
// entries.
#pragma once

#include <dlfcn.h>
#include <malloc.h>

#include <cstddef>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace mpc::testhost {

// The command's standard output; empty when it cannot be started.
inline std::string commandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

inline std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

inline std::vector<std::string> lineWords(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The symbols `library` exports (defined, global, weak or unique), read with `readelf`; the
// symbol table's text goes to `table` so a failing test can show it.
inline std::vector<std::string> exportedSymbols(const std::string& readelf, const std::string& library,
                                                std::string& table) {
    table = commandOutput(readelf + " --dyn-syms -W '" + library + "' 2>&1");
    std::vector<std::string> exported;
    for (const std::string& line : textLines(table)) {
        // Num: Value Size Type Bind Vis Ndx Name
        const std::vector<std::string> w = lineWords(line);
        if (w.size() < 8 || w[0].back() != ':') continue;
        if (w[6] == "UND") continue;
        if (w[4] != "GLOBAL" && w[4] != "WEAK" && w[4] != "UNIQUE") continue;
        exported.push_back(w[7]);
    }
    return exported;
}

// The NEEDED entries of `library`'s dynamic section; the section's text goes to `dynamic`. An
// entry whose name cannot be read is returned as the whole line.
inline std::vector<std::string> neededLibraries(const std::string& readelf, const std::string& library,
                                                std::string& dynamic) {
    dynamic = commandOutput(readelf + " -d -W '" + library + "' 2>&1");
    std::vector<std::string> needed;
    for (const std::string& line : textLines(dynamic)) {
        if (line.find("(NEEDED)") == std::string::npos) continue;
        const std::size_t open = line.find('[');
        const std::size_t close = line.find(']');
        needed.push_back(open != std::string::npos && close != std::string::npos
                             ? line.substr(open + 1, close - open - 1)
                             : line);
    }
    return needed;
}

// The C runtime: what a plug-in library may need.
inline bool cRuntimeLibrary(const std::string& name) {
    return name.rfind("libc.so", 0) == 0 || name.rfind("libm.so", 0) == 0 ||
           name.rfind("libpthread.so", 0) == 0 || name.rfind("ld-linux", 0) == 0;
}

// Heap bytes in use after `cycles` dlopen and dlclose pairs of the library with nothing called,
// less those in use after the first pair (which also loads what the library itself needs, such
// as the C library's thread support). A library that leaves an allocation behind at each unload
// grows it by cycles - 1 times that allocation. -1 when the library does not load, -2 when
// dlclose leaves it loaded (then nothing was measured).
inline long long heapGrowthOverLoads(const std::string& library, int cycles) {
    long long first = 0;
    for (int i = 0; i < cycles; ++i) {
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return -1;
        dlclose(handle);
        void* still = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (still != nullptr) {
            dlclose(still);
            return -2;
        }
        if (i == 0) first = static_cast<long long>(mallinfo2().uordblks);
    }
    return static_cast<long long>(mallinfo2().uordblks) - first;
}

}  // namespace mpc::testhost
