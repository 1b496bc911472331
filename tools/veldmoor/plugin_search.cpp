// The plug-in search of the veldmoor tool and the ELF header check.
#include "tools/veldmoor/plugin_search.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#ifndef VELDMOOR_TOOL_TARGET
#error "VELDMOOR_TOOL_TARGET names the build target (x86_64, aarch64, armhf)"
#endif

namespace mpc {

namespace {

constexpr int searchDepth = 8;  // folders to go up when looking for a checkout's dist/

// ELF identification and header fields (the ELF format's e_ident and e_machine).
constexpr unsigned char elfMagic[4] = {0x7F, 'E', 'L', 'F'};
// The machine field takes bytes 18 and 19, which is why pluginMachine reads 20 bytes.
constexpr int elfClassOffset = 4, elfDataOffset = 5, elfMachineOffset = 18;
constexpr unsigned char elfClass32 = 1, elfClass64 = 2, elfLittleEndian = 1;
constexpr unsigned machineX86_64 = 62, machineAarch64 = 183, machineArm = 40;

// stat follows symbolic links, so a link to a library counts; folders and dangling links do not.
bool isFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "/usr/bin/veldmoor" gives "/usr/bin", "/veldmoor" gives "/", and a name without a slash gives
// ".".
std::string parentFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The folders of a colon-separated list, empty entries left out.
void appendList(const std::string& list, std::vector<std::string>& folders) {
    // For "a::b:" the passes start at 0, 2, 3 and 5: they add "a", skip the empty entry, add "b",
    // then find no further colon and stop. An empty list takes one pass and adds nothing.
    size_t from = 0;
    while (from <= list.size()) {
        const size_t colon = list.find(':', from);
        const size_t end = colon == std::string::npos ? list.size() : colon;
        if (end > from) folders.push_back(list.substr(from, end - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
}

// dist/ of the first folder going up from start that has one.
std::string checkoutDist(std::string folder) {
    // Looks in the start folder and at most seven above it.
    for (int i = 0; i < searchDepth && !folder.empty(); ++i) {
        const std::string dist = folder + "/dist";
        struct stat info;
        if (stat(dist.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return dist;
        // parentFolder returns "/" and "." unchanged, so going on would only repeat the same
        // lookup.
        if (folder == "/" || folder == ".") break;
        folder = parentFolder(folder);
    }
    return std::string();
}

// An unset variable and an empty one look the same to callers; both add no folders.
std::string getVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

// Only the header is read and nothing is loaded, so libraries of other machines can be examined
// too. A file shorter than 20 bytes counts as NotElf.
PluginMachine pluginMachine(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return PluginMachine::Unknown;
    unsigned char header[20] = {};
    const size_t n = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    if (n < sizeof header) return PluginMachine::NotElf;
    for (int i = 0; i < 4; ++i) {
        if (header[i] != elfMagic[i]) return PluginMachine::NotElf;
    }
    const bool little = header[elfDataOffset] == elfLittleEndian;
    // The field is stored in the file's own byte order: a little-endian x86_64 library has 0x3E,
    // 0x00 here, giving 62.
    const unsigned machine = little ? header[elfMachineOffset] | (header[elfMachineOffset + 1] << 8)
                                    : (header[elfMachineOffset] << 8) | header[elfMachineOffset + 1];
    const unsigned char elfClass = header[elfClassOffset];
    // The class must fit as well: machine 62 in a 32-bit object ends up as Other.
    if (machine == machineX86_64 && elfClass == elfClass64) return PluginMachine::X86_64;
    if (machine == machineAarch64 && elfClass == elfClass64) return PluginMachine::Aarch64;
    if (machine == machineArm && elfClass == elfClass32) return PluginMachine::Armhf;
    return PluginMachine::Other;
}

const char* machineName(PluginMachine machine) {
    switch (machine) {
        case PluginMachine::X86_64: return "x86_64";
        case PluginMachine::Aarch64: return "aarch64";
        case PluginMachine::Armhf: return "armhf";
        case PluginMachine::NotElf: return "no machine (not an ELF library)";
        case PluginMachine::Other: return "another machine";
        default: return "an unknown machine";
    }
}

// Derived from the same build macro as the first name in pluginFileNames, so the name searched for
// and the header check agree on the target.
PluginMachine toolMachine() {
    const std::string target = VELDMOOR_TOOL_TARGET;
    if (target == "x86_64") return PluginMachine::X86_64;
    if (target == "aarch64") return PluginMachine::Aarch64;
    if (target == "armhf") return PluginMachine::Armhf;
    return PluginMachine::Other;
}

SearchPlaces currentSearchPlaces() {
    SearchPlaces places;
    char exe[4096];
    // readlink writes no terminating zero, so one byte is kept back for it. If it fails,
    // programFolder stays empty and pluginFolders leaves out the folders beside the program.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        places.programFolder = parentFolder(exe);
    }
    places.lxvstPath = getVariable("LXVST_PATH");
    places.vstPath = getVariable("VST_PATH");
    places.home = getVariable("HOME");
    return places;
}

// The order is the priority, as findPlugin takes the first match. Folders may be missing or listed
// twice; findPlugin simply finds no file in the missing ones.
std::vector<std::string> pluginFolders(const SearchPlaces& places) {
    std::vector<std::string> folders;
    if (!places.programFolder.empty()) {
        const std::string& here = places.programFolder;
        folders.push_back(here);
        folders.push_back(here + "/../lib/vst");
        folders.push_back(here + "/../plugin");
        const std::string dist = checkoutDist(here);
        if (!dist.empty()) folders.push_back(dist);
    }
    appendList(places.lxvstPath, folders);
    appendList(places.vstPath, folders);
    if (!places.home.empty()) {
        folders.push_back(places.home + "/.lxvst");
        folders.push_back(places.home + "/.vst");
    }
    for (const char* system :
         {"/usr/local/lib/lxvst", "/usr/local/lib/vst", "/usr/lib/lxvst", "/usr/lib/vst"}) {
        folders.push_back(system);
    }
    return folders;
}

// The name with the target comes first, so a folder holding builds for several machines yields the
// fitting one without trying the general name.
std::vector<std::string> pluginFileNames() {
    return {std::string("veldmoor-") + VELDMOOR_TOOL_TARGET + ".so", "veldmoor.so"};
}

std::string machineMismatch(const std::string& path) {
    const PluginMachine machine = pluginMachine(path);
    // An unreadable file is let through as if it matched, so that dlopen in openPlugin reports the
    // actual reason.
    if (machine == PluginMachine::Unknown || machine == toolMachine()) return std::string();
    if (machine == PluginMachine::NotElf)
        return "cannot load plug-in " + path + ": not a shared library (no ELF header)";
    return "plug-in " + path + " is built for " + machineName(machine) + "; this veldmoor runs " +
           machineName(toolMachine()) + " plug-ins (veldmoor-" + VELDMOOR_TOOL_TARGET + ".so)";
}

// Folders are the outer loop: veldmoor.so in an earlier folder wins over the target-specific name
// in a later one. A library for another machine does not end the search; the first such file is
// only remembered for the error text.
bool findPlugin(const SearchPlaces& places, std::string& path, std::string& error) {
    std::string foreign;
    for (const std::string& folder : pluginFolders(places)) {
        for (const std::string& name : pluginFileNames()) {
            const std::string candidate = folder + "/" + name;
            if (!isFile(candidate)) continue;
            if (pluginMachine(candidate) == toolMachine()) {
                // The folder without "..", for messages; the file keeps its own name.
                char* real = realpath(folder.c_str(), nullptr);
                path = real != nullptr ? std::string(real) + "/" + name : candidate;
                // realpath allocates the result when given a null buffer, so it is freed here;
                // freeing null after a failure does nothing.
                std::free(real);
                return true;
            }
            if (foreign.empty()) foreign = candidate;
        }
    }
    error = std::string("no Veldmoor plug-in for ") + VELDMOOR_TOOL_TARGET +
            " found beside the program, in LXVST_PATH, VST_PATH, ~/.lxvst, ~/.vst, "
            "/usr/local/lib/lxvst, /usr/local/lib/vst, /usr/lib/lxvst or /usr/lib/vst";
    if (!foreign.empty())
        error += " (" + foreign + " is built for " + machineName(pluginMachine(foreign)) + ")";
    error += "; install it or give --plugin PATH";
    return false;
}

}  // namespace mpc
