// Time from a roll to the new song being installed. Two views: the composing work alone
// (derive the request, compose, level on the 22050 Hz analysis engine, hand over), and a roll
// pressed through the host record at a random moment until its song's info values arrive (adds
// the worker's poll).
// Each reports the median, the 90th percentile and the slowest of its rolls as counters, in
// milliseconds.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/loudness.h"
#include "generator/request.h"
#include "generator/song_generator.h"
#include "plugin/vst_abi.h"
#include "worker/song_release.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(benchmark::State& state, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p90_ms"] = times[times.size() * 9 / 10];
    state.counters["max_ms"] = times.back();
    state.counters["rolls"] = static_cast<double>(times.size());
}

void rollWork(benchmark::State& state) {
    mpc::SoundEngine analysis;
    mpc::setSampleRate(analysis, mpc::analysisRate);
    mpc::SoundEngine playing;
    mpc::WorkerState workerState;
    mpc::SongRequest current;
    mpc::Song* inPlay = nullptr;
    std::vector<double> times;
    std::uint32_t seed = 0x2468ACE1u;
    for (auto _ : state) {
        for (int i = 0; i < 220; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const auto start = Clock::now();
            const mpc::SongRequest request = mpc::deriveRequest(seed, 1 + i % 11, nullptr, false, current);
            auto* song = new mpc::Song;
            mpc::generateSong(request, *song, false, 9, 1);
            mpc::normalizeSongLevels(*song, analysis, mpc::analysisRate);
            mpc::Song* old = inPlay;
            inPlay = song;
            playing.song.store(song);
            mpc::releaseReplacedSong(workerState, playing, old);
            times.push_back(millisSince(start));
            current = request;
        }
    }
    playing.song.store(nullptr);
    delete inPlay;
    report(state, times);
}
BENCHMARK(rollWork)->Iterations(1)->Unit(benchmark::kMillisecond);

mpc::VstIntPtr hostCallback(mpc::AEffect*, std::int32_t opcode, std::int32_t, mpc::VstIntPtr, void*, float) {
    return opcode == mpc::audioMasterVersion ? 2400 : 0;
}

void rollThroughHost(benchmark::State& state) {
    void* library = dlopen(VELDMOOR_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        state.SkipWithError("plug-in library not built");
        return;
    }
    using Entry = mpc::AEffect* (*)(mpc::AudioMasterCallback);
    auto entry = reinterpret_cast<Entry>(dlsym(library, "VSTPluginMain"));
    mpc::AEffect* effect = entry != nullptr ? entry(hostCallback) : nullptr;
    if (effect == nullptr) {
        state.SkipWithError("VSTPluginMain failed");
        return;
    }
    std::vector<double> times;
    std::uint32_t jitter = 0x13579BDFu;
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i) {
            // A musician's press falls anywhere in the worker's 15 ms pass, not right after the
            // previous song landed: wait a pseudo-random 0..19 ms first.
            jitter = jitter * 1664525u + 1013904223u;
            std::this_thread::sleep_for(std::chrono::microseconds((jitter >> 8) % 20000u));
            const float mark = effect->getParameter(effect, 71);
            const auto start = Clock::now();
            effect->setParameter(effect, 1, 1.0f);
            while (effect->getParameter(effect, 71) == mark)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            times.push_back(millisSince(start));
        }
    }
    effect->dispatcher(effect, mpc::effClose, 0, 0, nullptr, 0.0f);
    report(state, times);
}
BENCHMARK(rollThroughHost)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
