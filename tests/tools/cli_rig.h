// Test rig for the veldmoor tool: runs a command line in-process with captured output, runs the
// built program as a child process (through the emulator of a cross build), and makes scratch
// folders. Header only: the definitions need the tool's compile definitions, which only the test
// programs get.
#pragma once

#include <dirent.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/veldmoor/cli.h"

extern char** environ;

namespace mpc::clitest {

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// runVeldmoor with the arguments after the program name, stdout and stderr captured.
inline CliResult runInProcess(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"veldmoor"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0, errSize = 0;
    CliStreams streams;
    streams.out = open_memstream(&outText, &outSize);
    streams.err = open_memstream(&errText, &errSize);
    CliResult result;
    result.status = runVeldmoor(static_cast<int>(argv.size()), argv.data(), streams);
    std::fclose(streams.out);
    std::fclose(streams.err);
    result.out.assign(outText, outSize);
    result.err.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    return result;
}

inline std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

// A program as a child process, in its own environment when `environment` is not empty (each
// entry NAME=VALUE); a cross build runs it through its emulator.
inline CliResult runProgramAt(const std::string& program, const std::vector<std::string>& args,
                              std::vector<std::string> environment = {}) {
    std::vector<std::string> words;
    std::istringstream emulator(VELDMOOR_TOOL_EMULATOR);
    for (std::string w; emulator >> w;) words.push_back(w);
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    CliResult result;
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(),
                                     environment.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    // The outputs are small; read stderr after stdout without risk of a full pipe on stderr.
    result.out = readAll(outPipe[0]);
    result.err = readAll(errPipe[0]);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The built program as a child process.
inline CliResult runProgram(const std::vector<std::string>& args) {
    return runProgramAt(VELDMOOR_TOOL_PATH, args);
}

// A fresh folder under the system's temporary folder, removed with its files at the end.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/veldmoor-cli-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr) path = name.data();
    }
    ~ScratchFolder() {
        if (!path.empty()) removeTree(path);
    }
    // Removes a folder with everything in it (symbolic links themselves, not their targets).
    static void removeTree(const std::string& folder) {
        if (DIR* dir = opendir(folder.c_str())) {
            while (const dirent64* entry = readdir64(dir)) {
                const std::string n = entry->d_name;
                if (n == "." || n == "..") continue;
                const std::string inner = folder + "/" + n;
                struct stat info;
                if (lstat(inner.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                    removeTree(inner);
                } else {
                    unlink(inner.c_str());
                }
            }
            closedir(dir);
        }
        rmdir(folder.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    // Names of the entries in the folder, hidden ones included.
    std::vector<std::string> entries() const { return listFolder(path); }
    static std::vector<std::string> listFolder(const std::string& folder) {
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder.c_str())) {
            // readdir64: a 32-bit build's readdir fails on the large directory offsets of
            // 64-bit file systems.
            while (const dirent64* entry = readdir64(dir)) {
                const std::string n = entry->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            closedir(dir);
        }
        return names;
    }
};

// Copies a file, keeping its mode (a program stays executable).
inline bool copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    out.close();
    struct stat info;
    return in && out && stat(from.c_str(), &info) == 0 && chmod(to.c_str(), info.st_mode & 07777) == 0;
}

inline bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// The interleaved samples of an audio file, as floats; empty when it cannot be read.
inline std::vector<float> readSamples(const std::string& path) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

inline std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace mpc::clitest
