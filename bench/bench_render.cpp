// Render cost of generated songs: one second of audio at 44.1 kHz in 128-frame blocks with all
// parts and every effect on and denormals flushed, per song over 50 songs (median and busiest),
// and the memory one engine holds at 44.1 kHz and 96 kHz. VELDMOOR_BENCH_RATE and
// VELDMOOR_BENCH_BLOCK (1..128 frames) choose another sample rate and block size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "bench/bench_songs.h"
#include "engine/playback.h"
#include "engine/sound_engine.h"

namespace {

using namespace mpc;

using bench::busyValues;
using bench::makeSongs;
using bench::songCount;

constexpr int32_t maxBlockFrames = 128;

// A whole number from the environment within [low, high], or the fallback.
int32_t environmentNumber(const char* name, int32_t fallback, int32_t low, int32_t high) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    const long value = std::strtol(text, nullptr, 10);
    return value < low || value > high ? fallback : static_cast<int32_t>(value);
}

const int32_t secondFrames = environmentNumber("VELDMOOR_BENCH_RATE", 44100, 8000, 192000);
const int32_t blockFrames = environmentNumber("VELDMOOR_BENCH_BLOCK", maxBlockFrames, 1, maxBlockFrames);

// Flush-to-zero and denormals-are-zero, as the plug-in sets them for each audio call.
void flushDenormals() {
#if defined(__x86_64__)
    _mm_setcsr(_mm_getcsr() | 0x8040u);
#endif
}

void renderFrames(SoundEngine& engine, const float* values, int64_t frames, double& beats) {
    float left[maxBlockFrames];
    float right[maxBlockFrames];
    while (frames > 0) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(frames, blockFrames));
        std::fill(left, left + n, 0.0f);
        std::fill(right, right + n, 0.0f);
        render(engine, left, right, n, values, false, nullptr, 0, 120.0, beats);
        beats += n / engine.samplesPerBeat;
        frames -= n;
    }
    benchmark::DoNotOptimize(left[0]);
}

// Milliseconds to render one second of each song (the best of the benchmark's iterations).
void BM_RenderOneSecondPerSong(benchmark::State& state) {
    flushDenormals();
    const auto songs = makeSongs();
    const std::vector<float> values = busyValues();
    std::vector<std::unique_ptr<SoundEngine>> engines;
    std::vector<double> beats(songCount, 0.0);
    for (int32_t i = 0; i < songCount; ++i) {
        engines.push_back(std::make_unique<SoundEngine>());
        setSampleRate(*engines[i], static_cast<double>(secondFrames));
        engines[i]->song.store(songs[i].get());
        renderFrames(*engines[i], values.data(), secondFrames, beats[i]);  // into the song
    }
    std::vector<double> best(songCount, 1e30);
    for (auto _ : state) {
        for (int32_t i = 0; i < songCount; ++i) {
            const auto start = std::chrono::steady_clock::now();
            renderFrames(*engines[i], values.data(), secondFrames, beats[i]);
            const auto stop = std::chrono::steady_clock::now();
            best[i] = std::min(best[i], std::chrono::duration<double, std::milli>(stop - start).count());
        }
    }
    std::vector<double> sorted = best;
    std::sort(sorted.begin(), sorted.end());
    state.counters["median_ms"] = (sorted[songCount / 2 - 1] + sorted[songCount / 2]) / 2.0;
    state.counters["busiest_ms"] = sorted.back();
    state.counters["lightest_ms"] = sorted.front();
    std::fprintf(stderr, "one second of audio per song at %d Hz in %d-frame blocks, ms:",
                 static_cast<int>(secondFrames), static_cast<int>(blockFrames));
    for (int32_t i = 0; i < songCount; ++i) {
        std::fprintf(stderr, "%s%5.2f", i % 10 == 0 ? "\n  " : " ", best[i]);
    }
    std::fprintf(stderr, "\n");
}
BENCHMARK(BM_RenderOneSecondPerSong)->Unit(benchmark::kMillisecond)->Iterations(5);

// Bytes one engine holds: the object itself and every line it sized.
double engineBytes(const SoundEngine& engine) {
    double bytes = sizeof(SoundEngine);
    auto line = [&](const std::vector<float>& v) { bytes += v.capacity() * sizeof(float); };
    for (const auto& l : engine.delayLine) line(l);
    for (const auto& l : engine.chorusLine) line(l);
    for (const auto& l : engine.wobbleLine) line(l);
    for (const auto& voice : engine.voices) line(voice.pluckLine);
    for (const auto& channel : engine.reverb.channels) {
        for (const auto& comb : channel.combs) line(comb.line);
        for (const auto& allpass : channel.allpasses) line(allpass.line);
    }
    return bytes;
}

void BM_EngineMemory(benchmark::State& state) {
    auto engine = std::make_unique<SoundEngine>();
    for (auto _ : state) {
        setSampleRate(*engine, static_cast<double>(state.range(0)));
        benchmark::DoNotOptimize(engine->delayMask);
    }
    state.counters["engine_kB"] = engineBytes(*engine) / 1024.0;
    state.counters["object_kB"] = sizeof(SoundEngine) / 1024.0;
}
BENCHMARK(BM_EngineMemory)->Arg(44100)->Arg(96000)->Unit(benchmark::kMillisecond);

}  // namespace
