// Optional outputs of a render call for a shell that offers more than the stereo mix: each
// part's own signal, and the notes the call starts. A shell that sets none pays nothing.
#pragma once

#include <cstdint>

#include "generator/song.h"

namespace mpc {

constexpr int32_t maxStartedNotes = 512;  // per render call; later starts are counted, not kept
constexpr int32_t releasedAllPart = -1;   // StartedNote.part of "every synth voice released"

// One voice start of the render call, as the voice starts it. part releasedAllPart marks the
// frame at which playback stopped and every synth voice was released (the drums ring on).
struct StartedNote {
    int32_t part = 0;        // 0 lead .. 4 drums
    int32_t note = 0;        // MIDI note as played; drums 36 + 4 x voice, as the played-notes ring
    int32_t drumVoice = -1;  // 0..6 for drum hits, -1 for synth notes
    int32_t velocity = 0;    // the event's velocity 0..127
    float amplitude = 0.0f;  // the level the voice starts with
    int32_t frame = 0;       // frame of the render call at which the voice starts sounding
    int32_t gateFrames = 0;  // synths: the voice's gate from that frame; drums: the event's length
    bool legato = false;     // a slide that re-pitches the part's sounding voice
    bool oneAtATime = false; // the part plays one note at a time (bass, single-voice patches)
};

// Set by the shell for one render call (engine.taps), cleared after it. Null buffers are skipped.
struct RenderTaps {
    // Each part's signal for the whole call, left and right: the part bus (its voices after
    // their patch level and the part's tone) times the part level, mute included; taken before
    // the pump, the echo and reverb sends, the master effects, the volume and the limiter.
    float* partOut[trackCount][2] = {};
    StartedNote notes[maxStartedNotes];
    int32_t noteCount = 0;    // entries of notes filled by this call (the shell clears it)
    int32_t notesLost = 0;    // starts beyond maxStartedNotes
    int32_t chunkFirst = 0;   // first frame of the chunk being scheduled and mixed (render sets it)
};

// Appends one start (audio thread; never allocates).
inline void tapNote(RenderTaps& taps, const StartedNote& note) {
    if (taps.noteCount < maxStartedNotes) {
        taps.notes[taps.noteCount++] = note;
    } else {
        taps.notesLost += 1;
    }
}

// Marks the frame at which playback stopped and released every synth voice.
inline void tapReleaseAll(RenderTaps& taps) {
    StartedNote mark;
    mark.part = releasedAllPart;
    mark.frame = taps.chunkFirst;
    tapNote(taps, mark);
}

}  // namespace mpc
