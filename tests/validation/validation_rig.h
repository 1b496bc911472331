// What the validation suite shares beside the host area's test host: how much work a run
// affords (native, under qemu, under a sanitizer, or the long runs of scripts/validate.sh),
// the process's threads and resident memory, output buffers fenced by guard samples, and a
// host timeline that advances with every block.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/plugin/host_fixture.h"

namespace mpc::validation {

// The rate x block-size matrix a validating host walks: the rates hosts offer, and block sizes
// from one frame to 16384, on and off the engine's 32-frame chunks.
inline constexpr float kRates[] = {8000.0f,  11025.0f, 16000.0f,  22050.0f,  32000.0f,  44100.0f, 48000.0f,
                                   88200.0f, 96000.0f, 176400.0f, 192000.0f, 384000.0f, 768000.0f};
inline constexpr std::int32_t kBlockSizes[] = {1,   2,   3,   7,   16,   31,   32,   33,   64,
                                               100, 128, 257, 512, 1000, 1024, 4096, 8192, 16384};

// The ARM builds run under qemu-user here, roughly twenty times slower than native code.
inline bool emulated() { return std::strcmp(VELDMOOR_TARGET_NAME, "x86_64") != 0; }

inline bool sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

// scripts/validate.sh sets VELDMOOR_VALIDATION_LONG=1 for its long runs.
inline bool longRun() {
    const char* value = std::getenv("VELDMOOR_VALIDATION_LONG");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The amount of work for this run: `native` natively, `slow` under qemu or a sanitizer, `long`
// for scripts/validate.sh.
inline int workFor(int native, int slow, int longer) {
    if (longRun()) return longer;
    return emulated() || sanitized() ? slow : native;
}

// Threads of this process (entries of /proc/self/task).
inline int threadCount() {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count;
}

// The thread count once it holds still for 100 ms: a thread that was just joined (or one the
// emulator runs for a moment) can still be listed for a while.
inline int settledThreadCount() {
    int last = threadCount();
    for (int tries = 0; tries < 50; ++tries) {
        usleep(100 * 1000);
        const int now = threadCount();
        if (now == last) return now;
        last = now;
    }
    return last;
}

// Resident memory of this process in KiB (/proc/self/statm), -1 when unreadable.
inline long residentKiB() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return -1;
    long size = 0;
    long resident = 0;
    const int read = std::fscanf(file, "%ld %ld", &size, &resident);
    std::fclose(file);
    if (read != 2) return -1;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Two output channels of `frames` samples, each fenced by guard samples with a bit pattern no
// renderer produces; the host hands the inner part to processReplacing.
class GuardedStereo {
public:
    static constexpr std::size_t kGuard = 64;
    static constexpr std::uint32_t kPattern = 0x7FA5A5A5u;  // a NaN with a payload

    explicit GuardedStereo(std::int32_t frames) : frames_(static_cast<std::size_t>(frames)) {
        for (auto* channel : {&left_, &right_}) {
            channel->assign(frames_ + 2 * kGuard, 0.0f);
            float guard;
            std::memcpy(&guard, &kPattern, sizeof guard);
            for (std::size_t i = 0; i < channel->size(); ++i) (*channel)[i] = guard;
        }
    }
    float* left() { return left_.data() + kGuard; }
    float* right() { return right_.data() + kGuard; }

    bool guardsIntact() const { return intact(left_) && intact(right_); }

    // Every sample of the block finite and at most `bound` in magnitude; the largest seen.
    bool finiteWithin(float bound, float& peakSeen) const {
        for (const auto* channel : {&left_, &right_}) {
            for (std::size_t i = kGuard; i < kGuard + frames_; ++i) {
                const float s = (*channel)[i];
                if (!std::isfinite(s) || std::fabs(s) > bound) return false;
                if (std::fabs(s) > peakSeen) peakSeen = std::fabs(s);
            }
        }
        return true;
    }

private:
    bool intact(const std::vector<float>& channel) const {
        for (std::size_t i = 0; i < channel.size(); ++i) {
            if (i >= kGuard && i < kGuard + frames_) continue;
            std::uint32_t bits;
            std::memcpy(&bits, &channel[i], sizeof bits);
            if (bits != kPattern) return false;
        }
        return true;
    }

    std::size_t frames_;
    std::vector<float> left_;
    std::vector<float> right_;
};

// A playing host timeline at a steady tempo: time information for the block starting at
// `sample` frames.
inline VstTimeInfo playingAt(double sample, double rate, double tempo = 120.0) {
    VstTimeInfo info = {};
    info.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
    info.samplePos = sample;
    info.sampleRate = rate;
    info.tempo = tempo;
    info.ppqPos = sample / rate * tempo / 60.0;
    info.barStartPos = std::floor(info.ppqPos / 4.0) * 4.0;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    return info;
}

// The loudest a block may be: the master limiter holds the output near full scale.
constexpr float kOutputBound = 4.0f;

}  // namespace mpc::validation
