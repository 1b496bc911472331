// veldmoor: hear, export and share Veldmoor songs from the command line (tools/veldmoor/cli.h).
#include <unistd.h>

#include <cstdio>

#include "tools/veldmoor/cli.h"

int main(int argc, char** argv) {
    mpc::CliStreams streams;
    streams.colour = isatty(fileno(stdout)) == 1;
    streams.progress = isatty(fileno(stderr)) == 1;
    const int status = mpc::runVeldmoor(argc, argv, streams);
    if (std::fflush(stdout) != 0) return status == 0 ? 1 : status;
    return status;
}
