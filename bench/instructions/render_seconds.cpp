// render_seconds INDEX SECONDS: plays song INDEX of the benchmark set (bench/bench_songs.h, every
// part and effect on) for SECONDS seconds at 44.1 kHz in 128-frame blocks, each block under
// flush-to-zero as the shells render, and nothing else: the program count.sh runs under qemu-user
// with the instruction-counting plug-in. Built for every target (not by default: the target
// render_seconds).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/bench_songs.h"
#include "engine/flush_to_zero.h"
#include "engine/playback.h"
#include "engine/sound_engine.h"

int main(int argc, char** argv) {
    using namespace mpc;
    const long index = argc == 3 ? std::strtol(argv[1], nullptr, 10) : -1;
    const long seconds = argc == 3 ? std::strtol(argv[2], nullptr, 10) : -1;
    if (index < 0 || index >= bench::songCount || seconds < 0 || seconds > 3600) {
        std::fprintf(stderr, "usage: render_seconds INDEX(0..%d) SECONDS(0..3600)\n", bench::songCount - 1);
        return 2;
    }
    constexpr int32_t rate = 44100;
    constexpr int32_t blockFrames = 128;
    const auto songs = bench::makeSongs(static_cast<int32_t>(index) + 1);
    const auto values = bench::busyValues();
    auto engine = std::make_unique<SoundEngine>();
    setSampleRate(*engine, rate);
    engine->song.store(songs.back().get());

    float left[blockFrames];
    float right[blockFrames];
    double beats = 0.0;
    float sum = 0.0f;
    for (int64_t frames = static_cast<int64_t>(seconds) * rate; frames > 0; frames -= blockFrames) {
        const int32_t n = frames < blockFrames ? static_cast<int32_t>(frames) : blockFrames;
        for (int32_t i = 0; i < n; ++i) left[i] = right[i] = 0.0f;
        FlushToZeroScope flush;
        render(*engine, left, right, n, values.data(), false, nullptr, 0, 120.0, beats);
        beats += n / engine->samplesPerBeat;
        sum += left[0] + right[n - 1];
    }
    std::printf("%.9g\n", static_cast<double>(sum));  // what was rendered is used
    return 0;
}
