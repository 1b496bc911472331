// Temporary-file-and-rename output, with the temporary file removed when the program is
// interrupted (SIGINT, SIGTERM, SIGHUP) while writing.
#include "tools/veldmoor/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace mpc {

namespace {

// The temporary file an interruption must remove; one output is written at a time.
char pendingPath[4096];
volatile std::sig_atomic_t pendingSet = 0;

void removePendingAndExit(int signal) {
    if (pendingSet) unlink(pendingPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watchInterrupts(const std::string& temp) {
    if (temp.size() >= sizeof pendingPath) return;
    std::memcpy(pendingPath, temp.c_str(), temp.size() + 1);
    pendingSet = 1;
    std::signal(SIGINT, removePendingAndExit);
    std::signal(SIGTERM, removePendingAndExit);
    std::signal(SIGHUP, removePendingAndExit);
}

void stopWatching() {
    pendingSet = 0;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
}

constexpr int maxLinks = 40;  // as the kernel's own limit on a path's symbolic links

// The file a path names once its symbolic links are followed (a link to a missing file gives
// the missing file's path), so the link stays and its target is replaced.
std::string followLinks(std::string path) {
    for (int i = 0; i < maxLinks; ++i) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::vector<char> target(4096);
        const ssize_t n = readlink(path.c_str(), target.data(), target.size() - 1);
        if (n <= 0) return path;
        const std::string link(target.data(), static_cast<size_t>(n));
        const size_t slash = path.find_last_of('/');
        path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    return path;
}

std::string failure(const OutputFile& file, int code) {
    return "cannot write " + file.target + ": " + std::strerror(code);
}

}  // namespace

bool openOutput(OutputFile& file, const std::string& asked, std::string& error) {
    file = OutputFile();
    file.target = asked;
    file.written = followLinks(asked);
    const std::string& path = file.written;
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) {
        error = "cannot write " + asked + ": not a file name";
        return false;
    }
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = failure(file, EISDIR);
        return false;
    }
    std::string pattern = folder + "." + base + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = failure(file, errno);
        return false;
    }
    file.fd = fd;
    file.temp = name.data();
    watchInterrupts(file.temp);
    return true;
}

bool writeOutput(OutputFile& file, const std::uint8_t* bytes, std::size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t n = write(file.fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = failure(file, n < 0 ? errno : EIO);
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool commitOutput(OutputFile& file, std::string& error, bool closed) {
    // mkstemp makes the file private; give it what a new file normally gets.
    const mode_t mask = umask(0);
    umask(mask);
    const mode_t mode = 0666 & ~mask;
    bool ok = true;
    int code = 0;
    if (!closed && file.fd >= 0) {
        if (fchmod(file.fd, mode) != 0 || fsync(file.fd) != 0) {
            ok = false;
            code = errno;
        }
        if (close(file.fd) != 0 && ok) {
            ok = false;
            code = errno;
        }
    } else if (chmod(file.temp.c_str(), mode) != 0) {
        ok = false;
        code = errno;
    }
    file.fd = -1;
    if (ok && std::rename(file.temp.c_str(), file.written.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        error = failure(file, code);
        unlink(file.temp.c_str());
    }
    stopWatching();
    return ok;
}

void abandonOutput(OutputFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    if (!file.temp.empty()) unlink(file.temp.c_str());
    stopWatching();
}

bool writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::string& error) {
    OutputFile file;
    if (!openOutput(file, path, error)) return false;
    if (!writeOutput(file, bytes.data(), bytes.size(), error)) {
        abandonOutput(file);
        return false;
    }
    return commitOutput(file, error);
}

}  // namespace mpc
