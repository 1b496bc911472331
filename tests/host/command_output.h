// What a shell command prints on its standard output, for the tests that read the shipped
// libraries with the target's binutils.
#pragma once

#include <cstdio>
#include <string>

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

}  // namespace mpc::testhost
