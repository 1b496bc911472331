// Which notes the engine starts when: the scheduling of a playback run enumerated without
// rendering audio, so that exports (MIDI files) hold exactly the notes the instrument plays.
// Not for the audio thread: it allocates the note list.
#pragma once

#include <cstdint>
#include <vector>

#include "generator/song.h"

namespace mpc {

// How the playback is driven: the render calls a host makes, from frame 0 on.
struct NoteSchedule {
    const float* values =
        nullptr;           // plain values of the first engineValueCount parameters, as render gets them
    double tempo = 120.0;  // beats per minute
    float sampleRate = 44100.0f;
    int32_t blockFrames = 512;  // frames per render call (the notes do not depend on it)
    bool hostPlaying = true;    // host transport playing at transportBeats(call start)
    int64_t frames = 0;         // frames rendered in all
};

// One note start, as the engine makes it.
struct SongNote {
    int32_t part = 0;          // 0 lead .. 4 drums
    int32_t note = 0;          // MIDI note as played; drums 36 + 4 x voice, as the played-notes ring has it
    int32_t drumVoice = -1;    // 0..6 for drum hits, -1 for synth notes
    int32_t velocity = 0;      // the event's velocity 0..127 (the ring's value)
    float amplitude = 0.0f;    // velocity the voice starts with: velocity / 127, x 0.92 unless accented
    bool legato = false;       // a slide that re-pitches the part's sounding note
    int64_t slideFrom = -1;    // legato: index in the list of the note it re-pitches
    int64_t chunk = 0;         // index of the 32-frame scheduling chunk that starts it
    int64_t startFrame = 0;    // first frame at which the voice runs (after its start delay)
    double tick = 0.0;         // occurrence tick of the event, swing included
    double beat = 0.0;         // musical start in quarter notes: tick / 24 plus the strum delay
    int32_t gateFrames = 0;    // the gate the voice was started with (0 for drum hits)
    double lengthBeats = 0.0;  // sounding time until release: gateFrames, or until a later note
                               // of the part cuts it; drums: the event's length
};

// The song position in quarter notes that a host reports at frame, playing from 0.
double transportBeats(int64_t frame, double tempo, float sampleRate);

// The most frames that end before `beats` quarter notes at tempo: rendering that many plays
// every note of the first `beats` beats and none on the beat `beats` itself.
int64_t framesBefore(double beats, double tempo, float sampleRate);

// Every note the engine starts while rendering `schedule.frames` frames of song from a fresh
// engine, in the order the engine starts them (chunk, part, event list order, note of the event).
// Pitches come from resolvePitches, density, swing, lengths and octaves from the values.
// Lengths follow the engine's gates; a one-at-a-time part's note ends when the next note of the
// part releases or re-pitches its voice, and a polyphonic part's note ends when its voice is
// taken while every voice of the part is still gated.
std::vector<SongNote> songNotes(const Song& song, const NoteSchedule& schedule);

}  // namespace mpc
