// Test rig for playback and mixing: parameter value sets, hand-built songs with known events,
// block-wise rendering (free-running or host-driven) and a reader of the played-notes ring.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine_constants.h"
#include "engine/playback.h"
#include "engine/sound_engine.h"
#include "generator/request.h"
#include "generator/song.h"
#include "generator/song_generator.h"

namespace mpc::test {

using Values = std::array<float, engineValueCount>;

// The plain defaults of every value render takes, from the parameter table.
inline Values defaultValues() {
    Values v{};
    for (int32_t i = 0; i < engineValueCount; ++i) v[static_cast<size_t>(i)] = paramDefault(i);
    return v;
}

// Defaults with every send, return and master effect at zero: the output is the dry part mix.
inline Values dryValues() {
    Values v = defaultValues();
    for (int32_t part = 0; part < trackCount; ++part) {
        v[paramEcho + part] = 0.0f;
        v[paramSpace + part] = 0.0f;
    }
    for (int32_t i = paramDelayMix; i <= paramLofi; ++i) v[i] = 0.0f;
    return v;
}

// Every effect and send at full amount (delay time "1/8").
inline Values wetValues() {
    Values v = defaultValues();
    for (int32_t part = 0; part < trackCount; ++part) {
        v[paramEcho + part] = 1.0f;
        v[paramSpace + part] = 1.0f;
    }
    for (int32_t i = paramDelayMix; i <= paramLofi; ++i) v[i] = 1.0f;
    return v;
}

// The values a freshly composed song plays with: the defaults with the song's suggested effect
// amounts, sends and swing.
inline Values songValues(const Song& song) {
    Values v = defaultValues();
    for (int32_t part = 0; part < trackCount; ++part) {
        v[paramEcho + part] = song.echoSends[part];
        v[paramSpace + part] = song.spaceSends[part];
    }
    v[paramDelayMix] = song.delayMix;
    v[paramDelayTime] = static_cast<float>(song.delayTime);
    v[paramDelayFeedback] = song.delayFeedback;
    v[paramReverbMix] = song.reverbMix;
    v[paramReverbSize] = song.reverbSize;
    v[paramChorus] = song.chorus;
    v[paramCrush] = song.crush;
    v[paramPump] = song.pump;
    v[paramWobble] = song.wobble;
    v[paramDrive] = song.drive;
    v[paramLofi] = song.lofi;
    v[paramSwing] = song.swing;
    return v;
}

inline std::unique_ptr<SoundEngine> makeEngine(double rate) {
    auto engine = std::make_unique<SoundEngine>();
    setSampleRate(*engine, rate);
    return engine;
}

// A song whose five tracks are active but hold no events.
inline std::unique_ptr<Song> emptySong() {
    auto song = std::make_unique<Song>();
    for (Track& track : song->tracks) track.events.clear();
    return song;
}

inline NoteEvent drumHit(int32_t start, int8_t drum, uint8_t velocity, float threshold = 0.0f) {
    NoteEvent e;
    e.start = start;
    e.length = 6;
    e.kind = eventDrumHit;
    e.value = drum;
    e.velocity = velocity;
    e.threshold = threshold;
    return e;
}

inline NoteEvent noteEvent(uint8_t kind, int32_t start, int32_t length, int8_t value, uint8_t velocity,
                           uint8_t flags = 0, float threshold = 0.0f) {
    NoteEvent e;
    e.start = start;
    e.length = length;
    e.kind = kind;
    e.value = value;
    e.velocity = velocity;
    e.flags = flags;
    e.threshold = threshold;
    return e;
}

// A generated song, derived from a seed and genre as a roll would.
inline std::unique_ptr<Song> generatedSong(uint32_t seed, int32_t genre) {
    auto song = std::make_unique<Song>();
    const SongRequest request = deriveRequest(seed, genre, nullptr, false, initialRequest());
    generateSong(request, *song, false, 0, 0);
    return song;
}

// Collects new played-notes ring entries after each render call.
struct RingReader {
    uint32_t seen = 0;

    std::vector<NoteRingEntry> take(const SoundEngine& engine) {
        std::vector<NoteRingEntry> entries;
        const uint32_t written = engine.noteRingWrite.load(std::memory_order_acquire);
        for (; seen < written; ++seen) entries.push_back(engine.noteRing[seen % noteRingSize]);
        return entries;
    }
};

// Renders frames in blocks of blockSize into out (stereo, appended), without MIDI.
struct Renderer {
    SoundEngine& engine;
    const float* values;
    double tempo = 120.0;
    std::vector<float> left;
    std::vector<float> right;

    void block(int32_t frames, bool hostPlaying = false, double hostBeats = 0.0,
               const MidiInEvent* events = nullptr, int32_t eventCount = 0) {
        const size_t at = left.size();
        left.resize(at + static_cast<size_t>(frames), 0.0f);
        right.resize(at + static_cast<size_t>(frames), 0.0f);
        render(engine, left.data() + at, right.data() + at, frames, values, hostPlaying, events, eventCount,
               tempo, hostBeats);
    }

    void run(int64_t frames, int32_t blockSize) {
        while (frames > 0) {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(frames, blockSize));
            block(n);
            frames -= n;
        }
    }
};

inline double energy(const std::vector<float>& samples, size_t from = 0,
                     size_t to = static_cast<size_t>(-1)) {
    double sum = 0.0;
    for (size_t i = from; i < samples.size() && i < to; ++i) sum += double(samples[i]) * samples[i];
    return sum;
}

inline bool allFiniteWithin(const std::vector<float>& samples, float bound) {
    for (float x : samples) {
        if (!std::isfinite(x) || std::fabs(x) > bound) return false;
    }
    return true;
}

}  // namespace mpc::test
