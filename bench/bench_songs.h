// The songs and settings the render benchmarks play: 50 generated songs over the eleven genres,
// each with every part, send and master effect on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine_constants.h"
#include "engine/parameters.h"
#include "generator/request.h"
#include "generator/song.h"
#include "generator/song_generator.h"

namespace mpc::bench {

constexpr int32_t songCount = 50;

// Parameter defaults with every part, send and master effect on.
inline std::vector<float> busyValues() {
    std::vector<float> v(engineValueCount, 0.0f);
    for (int32_t i = 0; i < engineValueCount; ++i) v[static_cast<size_t>(i)] = paramDefault(i);
    v[paramDensity] = 1.0f;
    v[paramSwing] = 0.2f;
    for (int32_t part = 0; part < trackCount; ++part) {
        v[paramEcho + part] = 0.4f;
        v[paramSpace + part] = 0.5f;
    }
    v[paramDelayMix] = 0.4f;
    v[paramDelayFeedback] = 0.5f;
    for (int32_t i = paramReverbMix; i <= paramLofi; ++i) v[i] = 0.5f;
    return v;
}

// Song i of the set (0 .. songCount - 1): each request derived from the one before, as rolls are.
inline std::vector<std::unique_ptr<Song>> makeSongs(int32_t count = songCount) {
    std::vector<std::unique_ptr<Song>> songs;
    SongRequest previous = initialRequest();
    for (int32_t i = 0; i < count; ++i) {
        auto song = std::make_unique<Song>();
        const SongRequest request =
            deriveRequest(0x9E3779B9u * static_cast<uint32_t>(i + 1), 1 + i % 11, nullptr, false, previous);
        generateSong(request, *song, false, 0, 0);
        previous = request;
        songs.push_back(std::move(song));
    }
    return songs;
}

}  // namespace mpc::bench
