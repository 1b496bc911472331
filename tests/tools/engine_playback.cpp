// Test fixture: a SoundEngine playing a song, read back through its played-notes ring.
#include "tests/tools/engine_playback.h"

#include <algorithm>
#include <memory>

#include "engine/playback.h"
#include "engine/sound_engine.h"

namespace mpc::clitest {

// Renders the song block by block into buffers whose sound is thrown away, and after each call
// drains the engine's note ring, tagging the notes with the call number and the range of chunks
// that call mixed.
std::vector<PlayedNote> playSong(const Song& song, const NoteSchedule& schedule) {
    auto engine = std::make_unique<SoundEngine>();
    setSampleRate(*engine, schedule.sampleRate);
    engine->song.store(&song);
    // At least one frame per call, or the loop below would never advance.
    const int32_t block = std::max(schedule.blockFrames, 1);
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    std::vector<PlayedNote> played;
    uint32_t read = 0;
    int64_t call = 0;
    const uint64_t firstSlot = engine->outputRead;  // a run from silent lines mixes from there
    int64_t mixed = 0;
    for (int64_t at = 0; at < schedule.frames; at += block, ++call) {
        // The last call may be shorter: 1000 frames in blocks of 300 give 300, 300, 300 and 100.
        const auto n = static_cast<int32_t>(std::min<int64_t>(block, schedule.frames - at));
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        render(*engine, left.data(), right.data(), n, schedule.values, schedule.hostPlaying, nullptr, 0,
               schedule.tempo, transportBeats(at, schedule.tempo, schedule.sampleRate));
        const auto mixedNow = static_cast<int64_t>((engine->wobbleWrite - firstSlot) / chunkFrames);
        const uint32_t written = engine->noteRingWrite.load();
        // The ring holds the latest noteRingSize entries, so a reader further behind jumps to the
        // oldest one still there. Unsigned subtraction keeps the distance right when the counter
        // wraps.
        if (written - read > static_cast<uint32_t>(noteRingSize)) read = written - noteRingSize;
        for (; read != written; ++read) {
            const NoteRingEntry& e = engine->noteRing[read % noteRingSize];
            played.push_back({call, mixed, mixedNow, e.part, e.note, e.velocity});
        }
        mixed = mixedNow;
    }
    return played;
}

}  // namespace mpc::clitest
