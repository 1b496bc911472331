// The song model: harmony, five tracks with their sounds and note events, the drum kit and the
// song's effect suggestions. A Song is built once by the generator and read-only afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generator/parts.h"

namespace mpc {

// Song time.
constexpr int ticksPerBeat = 24;  // a quarter note
constexpr int ticksPerStep = 6;   // a sixteenth note
constexpr int ticksPerBar = 96;   // four beats
constexpr int stepsPerBar = 16;

constexpr int maxChords = 8;      // capacity of Song::chords
constexpr int maxChordTones = 5;  // root, third, fifth, seventh, ninth
constexpr int modeDegreeCount = 7;

// Synthesis kinds (Patch::kind).
constexpr int32_t kindAnalog = 0;
constexpr int32_t kindFm = 1;
constexpr int32_t kindAcid = 2;
constexpr int32_t kindNoise = 3;
constexpr int32_t kindVox = 4;
constexpr int32_t kindPluck = 5;
constexpr int32_t kindSuperSaw = 6;
constexpr int32_t kindAdditive = 7;
constexpr int32_t kindChip = 8;
constexpr int32_t kind808 = 9;
constexpr int synthKindCount = 10;

// How a NoteEvent's value becomes pitches (NoteEvent::kind).
constexpr uint8_t eventChordTone = 0;   // value = chord tone index, counting up through octaves
constexpr uint8_t eventScaleStep = 1;   // value = scale degree relative to the key
constexpr uint8_t eventBassAnchor = 2;  // value = 0 root, 1 fifth, 2 octave
constexpr uint8_t eventWholeChord = 3;  // the chord's voicing; value unused
constexpr uint8_t eventDrumHit = 4;     // value = drum voice 0..6

// NoteEvent::flags bits.
constexpr uint8_t flagSlide = 1;   // tie to the sounding note with glide
constexpr uint8_t flagAccent = 2;  // full velocity; unaccented notes play at 0.92 of it

// Drum voices (NoteEvent::value of a drum hit).
constexpr int8_t drumKick = 0;
constexpr int8_t drumSnare = 1;
constexpr int8_t drumClap = 2;
constexpr int8_t drumClosedHat = 3;
constexpr int8_t drumOpenHat = 4;
constexpr int8_t drumPerc = 5;
constexpr int8_t drumRim = 6;
constexpr int drumVoiceCount = 7;

// One chord of the progression: sixteen 32-bit integers.
struct Chord {
    int32_t degree = 0;                                    // scale degree 0..6 of the root
    int32_t start = 0;                                     // ticks from the start of the progression
    int32_t length = 96;                                   // ticks
    int32_t root = 60;                                     // MIDI note of the root
    int32_t intervals[maxChordTones] = {0, 4, 7, 11, 14};  // semitones above root; toneCount used
    int32_t toneCount = 3;                                 // 3 triad, 4 seventh, 5 ninth
    int32_t voicing[maxChordTones] = {60, 64, 67, 0, 0};   // MIDI notes sounding the chord
    int32_t voicingCount = 3;
};

// The synthesizer sound of one melodic track: 29 fields of 32 bits.
struct Patch {
    int32_t kind = kindAnalog;   // synthesis kind 0..9
    int32_t variant = 0;         // kind-specific switch
    float osc2Detune = 0.1f;     // units of 0.3 semitone
    float osc2Transpose = 0.0f;  // semitones
    float osc2Level = 0.5f;
    float cutoff = 0.6f;  // 0..1, exponential frequency scale
    float resonance = 0.2f;
    float filterEnvAmount = 0.3f;
    float filterDecay = 0.3f;  // seconds
    float attack = 0.005f;     // seconds
    float decay = 0.3f;        // seconds
    float sustain = 0.6f;      // 0..1
    float release = 0.25f;     // seconds
    float modRatio = 2.0f;     // FM modulator ratio
    float modIndex = 2.0f;     // FM index; Additive decay spread
    float modDecay = 0.4f;     // seconds
    float modFeedback = 0.0f;
    float vowelStart = 0.0f;  // 0..4 (Vox)
    float vowelEnd = 2.0f;    // (Vox)
    float pluckDamping = 0.5f;
    float pluckBrightness = 0.7f;
    float pulseWidth = 0.5f;  // Chip duty cycle
    float saturation = 0.0f;  // 808 body
    float glide = 0.0f;       // seconds; 0 = no glide
    float vibratoDepth = 0.0f;
    float vibratoRate = 5.0f;  // Hz
    float level = 0.7f;        // scaled by the loudness pass
    float chordSpread = 0.3f;  // stereo spread of notes sounded together
    int32_t polyphony = 4;     // 1 = monophonic
};

// One event of a track; value is interpreted according to kind.
struct NoteEvent {
    int32_t start = 0;   // tick from the start of the track's loop
    int32_t length = 0;  // ticks
    uint8_t kind = eventChordTone;
    int8_t value = 0;
    int8_t octave = 0;       // added to the track's baseOctave
    uint8_t velocity = 0;    // 0..127
    uint8_t flags = 0;       // flagSlide | flagAccent
    float threshold = 0.0f;  // sounds only while density >= threshold (0 = always)
};

// The sound of the seven drum voices.
struct DrumKit {
    float kickPitch = 50.0f;  // Hz
    float kickDecay = 0.4f;   // seconds
    float kickDrive = 0.2f;
    float kickClick = 0.5f;     // noise click level in the first 4 ms
    float snarePitch = 200.0f;  // Hz
    float snareDecay = 0.18f;   // seconds
    float hatDecay = 0.05f;     // closed hat, seconds
    float hatTone = 0.6f;       // 0..1
    int32_t percMode = 0;       // 0, 1 or 2
    float percPitch = 600.0f;   // Hz
};

struct Track {
    bool active = true;             // a style "Off" clears it
    Patch patch;                    // unused by the drums track
    std::vector<NoteEvent> events;  // sorted by start after generation
    int32_t loopTicks = 96;         // events repeat every loopTicks
    int32_t styleIndex = 0;
    std::string styleName = "-";  // "Kit" for the drums
    int32_t baseOctave = 5;
    float strumMs = 0.0f;  // delay between strummed chord notes, ms
};

struct Song {
    int32_t genre = 1;
    int32_t key = 9;   // pitch class, 0 = C
    int32_t mode = 1;  // index into the mode table
    int32_t modeIntervals[modeDegreeCount] = {0, 2, 3, 5, 7, 8, 10};
    Chord chords[maxChords];  // first chordCount entries meaningful
    int32_t chordCount = 4;
    int32_t progressionTicks = 384;  // chordCount x chord length
    Track tracks[trackCount];        // lead, chords, bass, texture, drums
    DrumKit kit;
    float drumGain = 1.0f;  // scaled by the loudness pass
    // Suggested effect parameter values.
    float delayMix = 0.3f;
    float delayFeedback = 0.4f;
    float reverbMix = 0.3f;
    float reverbSize = 0.6f;
    float chorus = 0.2f;
    float crush = 0.0f;
    float pump = 0.0f;
    float wobble = 0.0f;
    float drive = 0.15f;
    float lofi = 0.0f;
    float swing = 0.0f;
    int32_t delayTime = 2;              // choice 0..5 of "delaytime"
    float echoSends[trackCount] = {};   // per-track echo sends, track order
    float spaceSends[trackCount] = {};  // per-track space sends, track order
    int32_t visualStyle = 1;            // 1..8
    std::string name;                   // two upper-case words
    std::string chordsText;             // chord names joined by two spaces
    std::string keyText;                // key name, space, mode name
};

static_assert(sizeof(Chord) == 16 * 4, "a chord is sixteen 32-bit integers");
static_assert(sizeof(Patch) == 29 * 4, "a patch is 29 fields of 32 bits");
static_assert(sizeof(DrumKit) == 10 * 4, "a kit is ten 32-bit fields");

// Replaces the whole content of song with that of a freshly constructed Song, releasing the
// event lists and texts it held.
void resetSong(Song& song);

}  // namespace mpc
