// The sound engine object: every piece of audio-side state (song hand-over, voice pools, effect
// lines, transport and key input, the per-block part snapshot and the display feedback).
// Lines are sized only by setSampleRate; render never allocates (see engine/playback.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/control_glide.h"
#include "engine/drum_voice.h"
#include "engine/effects.h"
#include "engine/engine_constants.h"
#include "engine/render_taps.h"
#include "engine/synth_voice.h"
#include "engine/true_peak_limiter.h"
#include "generator/song.h"

namespace mpc {

// The engine's control glides (engine/control_glide.h): the volume, each part's level, echo and
// space sends, the effect amounts, the drive's wet share (1 while the drive is on, 0 while off,
// so switching it fades instead of stepping) and the wobble, which acts on the output's grid.
enum GlideIndex : int32_t {
    glideVolume = 0,
    glideLevel = 1,                       // + part, five entries
    glideEcho = glideLevel + trackCount,  // + part
    glideSpace = glideEcho + trackCount,  // + part
    glideDelayMix = glideSpace + trackCount,
    glideReverbMix,
    glideChorus,
    glideCrush,
    glidePump,
    glideDrive,
    glideDriveWet,
    glideLofi,
    glideMixCount,                // the glides the mixer advances, once per chunk it mixes
    glideWobble = glideMixCount,  // advanced once per output chunk
    glideCount,
};

// One played-notes ring entry: {part index, MIDI note number, velocity 0..127}.
struct NoteRingEntry {
    uint8_t part;
    uint8_t note;
    uint8_t velocity;
};

// The mixer's own state at the start of one chunk it mixed (not its voices or line contents): a
// take-back mixes again from a chunk of the lead and starts it from here.
struct MixState {
    uint64_t slot = ~uint64_t{0};  // the chunk's slot; ~0: none
    double positionBeats = 0.0;
    uint64_t delayWrite = 0;
    uint64_t chorusWrite = 0;
    double delaySamples = -1.0;
    bool echoQuiet = true;
    bool reverbQuiet = true;
    int64_t echoSilentWrites = 0;
    int64_t reverbSilentWrites = 0;
    int32_t combIndex[2][reverbCombCount] = {};
    float combDamping[2][reverbCombCount] = {};
    int32_t allpassIndex[2][reverbAllpassCount] = {};
    float delayTone[2] = {};
    float lofiState[2] = {};
    float pumpLevel = 1.0f;
    float dcBlockIn[2] = {};
    float dcBlockOut[2] = {};
    float crushHold[2] = {};
    int32_t crushCounter = 0;
    float chorusPhase = 0.0f;
    ControlGlide glides[glideMixCount];
};
constexpr int32_t mixHistorySize = 64;  // chunks: more than the lead at 384 kHz

struct SoundEngine {
    SoundEngine();
    SoundEngine(const SoundEngine&) = delete;
    SoundEngine& operator=(const SoundEngine&) = delete;

    // song hand-over with the worker (the engine does not own the song)
    std::atomic<const Song*> song{nullptr};  // null plays silence; loaded once per render call
    std::atomic<int32_t> renderCount{0};     // incremented at the start of every render call
    std::atomic<bool> rendering{false};      // true from the start to the end of a render call

    // display feedback
    NoteRingEntry noteRing[noteRingSize] = {};  // entry k at k mod 256
    std::atomic<uint32_t> noteRingWrite{0};     // entries ever written; release store after the entry
    std::atomic<float> partMeter[trackCount];   // per-part peak meters, relaxed stores

    float blockTick = 0.0f;       // song tick at the start of the latest scheduling window
    bool sounding = false;        // the song is playing
    int32_t transpose = 0;        // semitones added to every melodic note of the current block
    float scope[scopeSize] = {};  // output scope ring
    uint32_t scopeWrite = 0;      // scope values ever written; value k at k mod 256

    // voices
    SynthVoice voices
        [synthVoiceCount];  // six slots per melodic part: lead 0-5, chords 6-11, bass 12-17, texture 18-23
    DrumVoice drums[drumVoiceCount];  // one per drum sound
    uint32_t drumNoise = noiseSeed;   // noise state shared by the drum voices
    // Runs of the song begun (a start of play or a jump). A synth or drum voice found idle at a
    // note of a later run than its own starts from its construction state, and the drum noise
    // from its seed at the first hit of a run that finds every drum idle: no voice carries what
    // played before into a new run once its sound has died away.
    uint32_t runCount = 0;
    uint32_t drumNoiseRun = 0;  // the run the drum noise belongs to
    float drumRate = 44100.0f;  // sample rate seen by the drum voices

    // effect lines: power-of-two lengths, positions are 64-bit counters masked
    std::vector<float> delayLine[2];  // echo, left and right
    int32_t delayMask = 0;
    uint64_t delayWrite = 0;
    std::vector<float> chorusLine[2];
    int32_t chorusMask = 0;
    uint64_t chorusWrite = 0;
    std::vector<float> wobbleLine[2];  // also the output lines: the mix runs ahead of the output
    int32_t wobbleMask = 0;
    uint64_t wobbleWrite = 0;  // next slot the mixer writes
    // the output limiter: the gain of each slot of the output lines, read with them
    TruePeakLimiter limiter;
    ReverbTank reverb;
    // Every sample and state of the echo (of the reverb) is +0: true after sizing and reset,
    // false once the effect has taken signal, true again once its tail has come to +0 all
    // through. A quiet effect fed only +0 passes its chunk over.
    bool echoQuiet = true;
    bool reverbQuiet = true;
    // Frames since the echo (the reverb) last wrote anything but +0 into one of its lines, at
    // most a line length: when it reaches the longest line the effect is quiet again.
    int64_t echoSilentWrites = 0;
    int64_t reverbSilentWrites = 0;

    float sampleRate = 44100.0f;
    double samplesPerBeat = 22050.0;  // at the current tempo

    // output grid: chunks of 32 frames of the engine's own frame count, whatever the host's blocks.
    // The host frame handed out next is the slot outputRead - chunkFrames + outputUsed; the mixer
    // writes outputLead frames ahead of it (more right after a catch-up burst, see render).
    int32_t outputLead = 0;                  // frames the mix runs ahead of the output (whole chunks)
    uint64_t outputRead = 0;                 // slot of the first frame after the current output chunk
    float outputChunk[2][chunkFrames] = {};  // the output chunk being handed to the host
    int32_t outputUsed = chunkFrames;        // its frames already handed out
    // A take-back (a stop or a jump of the host while the mix ran ahead) mixes again from
    // outputRead: the old mix of that first chunk, on its way out, which the new one fades in over.
    bool joinPending = false;
    float joinOld[2][chunkFrames] = {};
    MixState mixHistory[mixHistorySize];  // chunk k of the mix at k mod mixHistorySize

    // key input and transport
    bool heldKeys[midiKeyCount] = {};
    int32_t heldCount = 0;
    int32_t keyRoot = -1;  // pitch class of the latest pressed key, -1 when none
    int32_t runMode = 0;   // 0 "Always", 1 "Transport", 2 "Pad Hold"
    bool latch = true;
    bool hostPlaying = false;
    double positionBeats = 0.0;  // free-running song position, at the next chunk the mixer writes
    // The host's position follows from one anchor, the song position at a slot, while the host
    // agrees with the frame count; a jump, a tempo change or a reset sets a new one.
    bool anchorValid = false;
    bool anchorMoved = false;   // a new anchor replaced one since the latest output chunk
    bool anchorJumped = false;  // and the position moved by a tick or more (not only the tempo)
    uint64_t anchorSlot = 0;
    double anchorBeats = 0.0;
    double anchorSamplesPerBeat = 0.0;
    // The host's loop, from the latest block: while it is on (a loop longer than two chunks) and
    // the anchor lies before its end, the host's position at a slot wraps from cycleEnd back to
    // cycleStart, as often as the frames since the anchor pass the loop's length.
    bool cycleOn = false;
    double cycleStart = 0.0;
    double cycleEnd = 0.0;
    // A run that starts while the output still rings, or after a host jump, reaches its first
    // window back to the host's position of the frame being output, so notes due within the lead
    // sound at once (unless the window joins the previous one).
    bool windowCatchUp = false;
    double windowCatchUpTick = 0.0;
    double windowEndTick = 0.0;  // end tick of the previous scheduling window
    bool windowValid = false;    // windowEndTick belongs to an uninterrupted run of windows
    bool wasActive = false;      // playback state of the previous chunk
    int32_t noteCounter = 0;     // synth notes started; stamps voice ages for stealing

    // per-block snapshot of the part controls
    float partLevel[trackCount] = {};
    float partEcho[trackCount] = {};
    float partSpace[trackCount] = {};
    float partTone[trackCount] = {};
    float partLength[trackCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    int32_t partOctave[melodicTrackCount] = {};
    bool partOn[trackCount] = {};
    DrumKit drumKit;  // the song's kit after the drum tone and length controls

    // effect states
    float delayTone[2] = {};  // one-pole states in the echo feedback path
    float lofiState[2] = {};
    float pumpLevel = 1.0f;   // pump gain reached at the end of the previous chunk
    float dcBlockIn[2] = {};  // previous input and output of the mix's DC blocker, per channel
    float dcBlockOut[2] = {};
    float crushHold[2] = {};
    int32_t crushCounter = 0;
    float chorusPhase = 0.0f;
    float wobblePhase[2] = {};              // slow, fast
    double delaySamples = -1.0;             // smoothed echo delay; negative until first set
    ControlGlide glides[glideCount];        // indexed by GlideIndex
    EffectCoefficients effectCoefficients;  // setupEffects' costly values and their inputs
    float meterPeak[trackCount] = {};

    // per-part stereo buses of one chunk: bus[part][0] left, bus[part][1] right
    float bus[trackCount][2][chunkFrames] = {};
    uint32_t busWritten = 0;  // bit j: bus j took samples in its last chunk (the others hold +0)

    RenderTaps* taps = nullptr;  // a shell's part outputs and note starts; null: none
};

// Stores the rate, sizes every line for it, then resets.
void setSampleRate(SoundEngine& engine, double rate);

// Silences voices and effect lines; keeps the song, the position, the held keys and the snapshot.
// (Inside a class with its own reset member, call it as mpc::reset.)
void reset(SoundEngine& engine);

// Appends one entry to the played-notes ring (audio thread only).
void pushNoteRing(SoundEngine& engine, int32_t part, int32_t note, int32_t velocity);

}  // namespace mpc
