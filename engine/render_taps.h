// Optional outputs of the engine for a shell that offers more than the stereo mix: each part's
// own signal, and the notes the engine starts, both on the output grid (the mix runs ahead of
// the output; these follow the output). A shell that sets none pays nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine_constants.h"
#include "generator/song.h"

namespace mpc {

struct SoundEngine;

constexpr int32_t maxStartedNotes = 512;  // per render call; later starts are counted, not kept
constexpr int32_t releasedAllPart = -1;   // StartedNote.part of "every synth voice released"
constexpr int32_t maxHeldStarts = 512;    // starts mixed ahead and not yet handed out

// One note the note plan starts, as the chunk step gives it (the MIDI out places it on the
// export's slots). part releasedAllPart marks the chunk at which playback stopped and every
// synth voice was released (the drums ring on); its tick is the song position there.
struct StartedNote {
    int32_t part = 0;        // 0 lead .. 4 drums
    int32_t note = 0;        // MIDI note as played; drums 36 + 4 x voice, as the played-notes ring
    int32_t drumVoice = -1;  // 0..6 for drum hits, -1 for synth notes
    int32_t velocity = 0;    // the event's velocity 0..127
    float amplitude = 0.0f;  // the level a new voice starts with (a drum hit's)
    uint64_t slot = 0;       // output slot (the engine's frame count) of the chunk that starts it
    double onset = 0.0;      // frames from that slot to the note's musical start, strum included
    double tick = 0.0;       // occurrence tick of the event, swing included
    double samplesPerBeat = 22050.0;
    float strum = 0.0f;       // synths: frames the strum puts the note after the event
    int32_t baseGate = 0;     // synths: the event's gate before the frames into its chunk are added
    int32_t wait = 0;         // drums: frames from the slot to the hit
    int32_t gateFrames = 0;   // drums: the event's length
    bool slide = false;       // the event slides: a one-at-a-time part's sounding note ties into it
    bool oneAtATime = false;  // the part plays one note at a time (bass, single-voice patches)
};

// Set by the shell (engine.taps) and kept while it renders; sized once by sizeRenderTaps.
struct RenderTaps {
    // Each part's signal, left and right: the part bus (its voices after their patch level and
    // the part's tone) times the part level, mute included; taken before the pump, the echo and
    // reverb sends, the master effects, the volume and the limiter. The mixer writes it into
    // these lines at the slots it mixes; render hands it out with the mix's output.
    std::vector<float> partLine[trackCount][2];
    uint64_t partMask = 0;
    float* partOut[trackCount][2] = {};  // this render call's buffers; null ones are skipped

    StartedNote notes[maxStartedNotes];
    int32_t noteCount = 0;  // entries filled since the shell last cleared it
    // Starts the mix made ahead of the output, in the order it made them: render hands them out
    // into notes once the output reaches them, so a start taken back never leaves the engine.
    StartedNote held[maxHeldStarts];
    int32_t heldCount = 0;
    int32_t notesLost = 0;   // starts beyond maxStartedNotes
    uint64_t blockSlot = 0;  // output slot of the render call's first frame (render sets it)
    uint64_t chunkSlot = 0;  // slot of the chunk being scheduled and mixed (the engine sets it)
};

// Sizes the part lines like the engine's output lines (after setSampleRate; allocates).
void sizeRenderTaps(RenderTaps& taps, const SoundEngine& engine);

// The mixer's part signals of the chunk it mixes (at engine.wobbleWrite), n frames, each bus at
// its part's level of each frame.
void writePartTaps(const SoundEngine& engine, RenderTaps& taps, const float (*level)[chunkFrames], int32_t n);

// Hands out n frames of the part signals from output slot `slot` into partOut from frame `at`.
void readPartTaps(RenderTaps& taps, uint64_t slot, int32_t at, int32_t n);

// Silence in the part lines (the engine's reset).
void clearPartTaps(RenderTaps& taps);

// Appends one start to the ones handed out (audio thread; never allocates).
inline void handOutNote(RenderTaps& taps, const StartedNote& note) {
    if (taps.noteCount < maxStartedNotes) {
        taps.notes[taps.noteCount++] = note;
    } else {
        taps.notesLost += 1;
    }
}

// The output slot at which a start sounds: a hit's frame, a note's musical start (strum
// included), the chunk of a stop mark.
inline uint64_t startedAt(const StartedNote& note) {
    if (note.part == releasedAllPart) return note.slot;
    if (note.part == drumsTrack) return note.slot + static_cast<uint64_t>(note.wait > 0 ? note.wait : 0);
    return note.slot + static_cast<uint64_t>(note.onset > 0.0 ? note.onset : 0.0);
}

// Keeps one start until the output reaches it (audio thread; never allocates).
inline void tapNote(RenderTaps& taps, const StartedNote& note) {
    if (taps.heldCount < maxHeldStarts) {
        taps.held[taps.heldCount++] = note;
    } else {
        handOutNote(taps, note);
    }
}

// Hands out the kept starts up to the last one that sounds before `slot`, in their order.
void handOutHeldNotes(RenderTaps& taps, uint64_t slot);

// Forgets the kept starts that sound at `slot` or later (a take-back: those notes never start).
void dropHeldNotesFrom(RenderTaps& taps, uint64_t slot);

// Marks the slot at which playback stopped, at song position `beats`, and released every synth
// voice.
inline void tapReleaseAll(RenderTaps& taps, double beats, double samplesPerBeat) {
    StartedNote mark;
    mark.part = releasedAllPart;
    mark.slot = taps.chunkSlot;
    mark.tick = beats * ticksPerBeat;
    mark.samplesPerBeat = samplesPerBeat;
    tapNote(taps, mark);
}

}  // namespace mpc
