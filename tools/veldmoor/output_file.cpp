// Temporary-file-and-rename output, with the temporary files removed when the program is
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

// The temporary files an interruption must remove: the files of one command, written as a set.
constexpr int maxPending = 16;
// Fixed storage, because the signal handler must not allocate or touch a std::string that may be
// half changed. A path counts only while its pendingSet entry is nonzero.
char pendingPaths[maxPending][4096];
volatile std::sig_atomic_t pendingSet[maxPending] = {};

// Runs as a signal handler, so it is limited to calls that are allowed there: unlink, signal and
// raise.
void removePendingAndExit(int signal) {
    for (int i = 0; i < maxPending; ++i) {
        if (pendingSet[i]) unlink(pendingPaths[i]);
    }
    // With the default action back, raising the signal again ends the process by that signal, so
    // the parent sees an interruption and not a normal exit.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool anyPending() {
    for (int i = 0; i < maxPending; ++i) {
        if (pendingSet[i]) return true;
    }
    return false;
}

void watchInterrupts(OutputFile& file) {
    file.watch = -1;
    // A path that does not fit with its terminator is written without a slot; watch stays -1.
    if (file.temp.size() >= sizeof pendingPaths[0]) return;
    for (int i = 0; i < maxPending; ++i) {
        if (pendingSet[i]) continue;
        // The path goes in before the flag is set, so that an interruption in between does not act
        // on a half-copied name.
        std::memcpy(pendingPaths[i], file.temp.c_str(), file.temp.size() + 1);
        pendingSet[i] = 1;
        file.watch = i;
        break;
    }
    std::signal(SIGINT, removePendingAndExit);
    std::signal(SIGTERM, removePendingAndExit);
    std::signal(SIGHUP, removePendingAndExit);
}

void stopWatching(OutputFile& file) {
    if (file.watch >= 0) pendingSet[file.watch] = 0;
    file.watch = -1;
    // The handlers are shared by all pending files and go back to the default only when the last
    // one is finished.
    if (anyPending()) return;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
}

constexpr int maxLinks = 40;  // as the kernel's own limit on a path's symbolic links

// The file a path names once its symbolic links are followed (a link to a missing file gives
// the missing file's path), so the link stays and its target is replaced.
std::string followLinks(std::string path) {
    // The bound also ends a cycle of links, which would otherwise be followed forever.
    for (int i = 0; i < maxLinks; ++i) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::vector<char> target(4096);
        const ssize_t n = readlink(path.c_str(), target.data(), target.size() - 1);
        if (n <= 0) return path;
        // readlink adds no terminator, so the length it returns sets the end of the string.
        const std::string link(target.data(), static_cast<size_t>(n));
        const size_t slash = path.find_last_of('/');
        // A relative target counts from the link's own folder: out/a.mid pointing to b.mid gives
        // out/b.mid.
        path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    return path;
}

// Names the path the user asked for, not the link target or the temporary file.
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
    // Keeps the slash, so out/a.mid splits into out/ and a.mid. The temporary file goes into the
    // same folder because rename cannot cross file systems.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) {
        error = "cannot write " + asked + ": not a file name";
        return false;
    }
    struct stat info;
    // Found out now, since the rename would otherwise fail only after everything had been written.
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = failure(file, EISDIR);
        return false;
    }
    std::string pattern = folder + "." + base + ".tmp-XXXXXX";
    // mkstemp replaces the six X characters in place, so it needs a writable, terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = failure(file, errno);
        return false;
    }
    file.fd = fd;
    file.temp = name.data();
    watchInterrupts(file);
    return true;
}

bool writeOutput(OutputFile& file, const std::uint8_t* bytes, std::size_t size, std::string& error) {
    while (size > 0) {
        // A write may take only part of the bytes, so the loop advances by what was accepted. A
        // result of 0 counts as an I/O error, which avoids an endless loop.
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

bool completeOutput(OutputFile& file, std::string& error, bool closed) {
    // mkstemp makes the file private; give it what a new file normally gets.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    umask(mask);
    const mode_t mode = 0666 & ~mask;
    bool ok = true;
    int code = 0;
    if (!closed && file.fd >= 0) {
        // fsync precedes the rename, so the data is flushed before the new file takes the old
        // one's name.
        if (fchmod(file.fd, mode) != 0 || fsync(file.fd) != 0) {
            ok = false;
            code = errno;
        }
        // Closed even after a failure above, but the first error's code is kept.
        if (close(file.fd) != 0 && ok) {
            ok = false;
            code = errno;
        }
    } else if (chmod(file.temp.c_str(), mode) != 0) {
        ok = false;
        code = errno;
    }
    // Cleared first, so that abandonOutput does not close the descriptor a second time.
    file.fd = -1;
    if (!ok) {
        error = failure(file, code);
        abandonOutput(file);
    }
    return ok;
}

bool placeOutput(OutputFile& file, std::string& error) {
    if (std::rename(file.temp.c_str(), file.written.c_str()) != 0) {
        // The message is built before abandonOutput, whose calls may change errno.
        error = failure(file, errno);
        abandonOutput(file);
        return false;
    }
    file.temp.clear();
    stopWatching(file);
    return true;
}

bool commitOutput(OutputFile& file, std::string& error, bool closed) {
    return completeOutput(file, error, closed) && placeOutput(file, error);
}

void abandonOutput(OutputFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    // Unlinked before stopWatching, so an interruption in between still finds the file listed.
    if (!file.temp.empty()) unlink(file.temp.c_str());
    file.temp.clear();
    stopWatching(file);
}

bool writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    OutputFile file;
    if (!openOutput(file, path, error)) return false;
    if (!writeOutput(file, bytes.data(), bytes.size(), error)) {
        abandonOutput(file);
        return false;
    }
    // No cleanup is needed here: both halves of commitOutput abandon the file themselves when they
    // fail.
    return commitOutput(file, error);
}

}  // namespace mpc
