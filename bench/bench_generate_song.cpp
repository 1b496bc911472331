// Time to compose one song with generateSong, over a spread of requests of every genre, with and
// without the key lock. Run with --benchmark_repetitions=N to see the median.
#include <benchmark/benchmark.h>

#include <vector>

#include "generator/request.h"
#include "generator/song.h"
#include "generator/song_generator.h"
#include "generator/stream.h"

namespace {

using namespace mpc;

std::vector<SongRequest> spreadOfRequests() {
    std::vector<SongRequest> requests;
    SongRequest previous = initialRequest();
    for (uint32_t i = 0; i < 264; ++i) {
        const int32_t genre = static_cast<int32_t>(i % 12);  // 0 is "Any"
        previous = deriveRequest(hashWord(i, 0xBE7Cu), genre, nullptr, false, previous);
        requests.push_back(previous);
    }
    return requests;
}

void generateSongSpread(benchmark::State& state) {
    const std::vector<SongRequest> requests = spreadOfRequests();
    const bool keyLocked = state.range(0) != 0;
    Song song;
    size_t next = 0;
    for (auto _ : state) {
        generateSong(requests[next], song, keyLocked, 9, 1);
        benchmark::DoNotOptimize(song.tracks[drumsTrack].events.data());
        next = (next + 1) % requests.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(generateSongSpread)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Into a freshly constructed Song each time, as regeneration does.
void generateSongFresh(benchmark::State& state) {
    const std::vector<SongRequest> requests = spreadOfRequests();
    size_t next = 0;
    for (auto _ : state) {
        Song song;
        generateSong(requests[next], song, false, 0, 0);
        benchmark::DoNotOptimize(song.tracks[leadTrack].events.data());
        next = (next + 1) % requests.size();
    }
}
BENCHMARK(generateSongFresh)->Unit(benchmark::kMicrosecond);

}  // namespace
