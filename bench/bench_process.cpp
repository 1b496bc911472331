// CPU cost of the plug-in's audio entry as a host sees it: the built library, loaded with dlopen,
// rendering its start-up song through processReplacing at a given rate and block size. Reports
// milliseconds of CPU per second of audio.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "plugin/vst_abi.h"

namespace {

using namespace mpc;

VstIntPtr hostCallback(AEffect*, std::int32_t opcode, std::int32_t, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;  // no time information: free-running
}

void BM_ProcessReplacing(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    const auto block = static_cast<std::int32_t>(state.range(1));
    void* library = dlopen(VELDMOOR_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        state.SkipWithError("the plug-in does not load");
        return;
    }
    auto entry = reinterpret_cast<AEffect* (*)(AudioMasterCallback)>(dlsym(library, "VSTPluginMain"));
    AEffect* effect = entry(hostCallback);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    effect->dispatcher(effect, effSetBlockSize, 0, block, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);

    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    float* outputs[2] = {left.data(), right.data()};
    const auto blocksPerSecond = static_cast<std::int64_t>(rate / block);
    double cpuSeconds = 0.0;
    std::int64_t audioSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (std::int64_t b = 0; b < blocksPerSecond; ++b)
            effect->processReplacing(effect, nullptr, outputs, block);
        cpuSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++audioSeconds;
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["ms_per_audio_second"] = 1000.0 * cpuSeconds / static_cast<double>(audioSeconds);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    dlclose(library);
}

}  // namespace

BENCHMARK(BM_ProcessReplacing)
    ->Args({44100, 128})
    ->Args({44100, 32})
    ->Args({48000, 128})
    ->Args({48000, 32})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
