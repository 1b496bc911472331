// Test fixture: plays a song on a SoundEngine the way a NoteSchedule describes and returns what
// the engine's played-notes ring recorded, call by call.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/song_notes.h"
#include "generator/song.h"

namespace mpc::clitest {

struct PlayedNote {
    int64_t call;  // render call that started it
    // The 32-frame chunks that call mixed, counted from the first frame: the mix runs ahead of the
    // output, so a call mixes the chunks up to its end plus the engine's output lead.
    int64_t firstChunk;
    int64_t endChunk;
    int32_t part;
    int32_t note;      // as the ring has it: drums 36 + 4 x voice
    int32_t velocity;  // the event's velocity
};

// Renders schedule.frames frames in calls of schedule.blockFrames (host position from
// transportBeats when hostPlaying) and collects every ring entry, also those of the chunks mixed
// ahead of the last frame.
std::vector<PlayedNote> playSong(const Song& song, const NoteSchedule& schedule);

}  // namespace mpc::clitest
