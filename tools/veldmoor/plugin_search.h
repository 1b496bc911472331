// Where the veldmoor tool finds the plug-in: beside the program (a package or a build tree),
// then the folders hosts scan, and which machine a library was built for (its ELF header).
#pragma once

#include <string>
#include <vector>

namespace mpc {

// The machines a plug-in is built for.
enum class PluginMachine { Unknown, NotElf, X86_64, Aarch64, Armhf, Other };

// The machine of the library at path, from its ELF header; NotElf for a file that is not an
// ELF object, Unknown when the file cannot be read.
PluginMachine pluginMachine(const std::string& path);

// "x86_64", "aarch64", "armhf" and so on, for messages.
const char* machineName(PluginMachine machine);

// The machine this tool runs plug-ins of.
PluginMachine toolMachine();

// What the search reads from the environment: the variables' values (empty when unset) and
// the folder the program lies in.
struct SearchPlaces {
    std::string programFolder;
    std::string lxvstPath;  // LXVST_PATH, colon-separated
    std::string vstPath;    // VST_PATH, colon-separated
    std::string home;       // HOME
};

// The places of this process.
SearchPlaces currentSearchPlaces();

// The folders searched, in order: beside the program (the folder itself, ../lib/vst of a
// package, ../plugin of a build tree, dist/ of a checkout above it), the folders of LXVST_PATH
// and VST_PATH, ~/.lxvst, ~/.vst, /usr/local/lib/lxvst, /usr/local/lib/vst, /usr/lib/lxvst and
// /usr/lib/vst. The variables' folders are taken as written: nothing is expanded.
std::vector<std::string> pluginFolders(const SearchPlaces& places);

// The file names looked for in each folder: veldmoor-<target>.so, then veldmoor.so.
std::vector<std::string> pluginFileNames();

// The first library in the folders built for this tool's machine. Returns false with one line
// of explanation (naming libraries of another machine that were found) when there is none.
bool findPlugin(const SearchPlaces& places, std::string& path, std::string& error);

// The explanation for a library of another machine, or empty when path suits this tool.
std::string machineMismatch(const std::string& path);

}  // namespace mpc
