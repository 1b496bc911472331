// Song playback: MIDI key input, the per-block part snapshot, the per-chunk scheduling window and
// the start of synth and drum voices for every event due in it.
#include "engine/playback.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/conversions.h"
#include "engine/delay_read.h"
#include "engine/effects.h"
#include "engine/mixer.h"
#include "engine/note_plan.h"
#include "engine/portable_math.h"
#include "engine/schedule_rules.h"
#include "engine/shared_field.h"
#include "engine/transport.h"
#include "generator/pitches.h"

namespace mpc {

namespace {

constexpr uint8_t controlAllSoundOff = 120;
constexpr uint8_t controlAllNotesOff = 123;

void clearHeldKeys(SoundEngine& engine) {
    std::fill(std::begin(engine.heldKeys), std::end(engine.heldKeys), false);
    engine.heldCount = 0;
    if (!engine.latch) engine.keyRoot = -1;
}

bool sounding(const SynthVoice& voice) { return voice.active && voice.stage != stageRelease; }

// The chunk's transposition: the nearest move (-6..+5 semitones) from the song's key to the held
// key's pitch class, when a key is held, plus the key shift.
int32_t chunkTranspose(const SoundEngine& engine, const Song* song, const float* values) {
    int32_t transpose = 0;
    if (song != nullptr && engine.keyRoot >= 0) {
        const int32_t t = engine.keyRoot - song->key + 18;
        transpose = (t % 12 + 12) % 12 - 6;
    }
    return transpose + roundValue(values[paramKeyShift]);
}

// True when every slot the output may still read before the mixer's next chunk is +0 or -0: the
// frames of the lead can then be written afresh without any audible cut.
bool pendingOutputSilent(const SoundEngine& engine) {
    if (!delayLinesSized(engine.wobbleLine, engine.wobbleMask)) return true;
    const float* lineL = engine.wobbleLine[0].data();
    const float* lineR = engine.wobbleLine[1].data();
    const uint64_t mask = static_cast<uint64_t>(engine.wobbleMask);
    // the wobble reads up to the lead behind the grid
    for (uint64_t s = engine.outputRead - static_cast<uint64_t>(engine.outputLead); s != engine.wobbleWrite;
         ++s) {
        if (lineL[s & mask] != 0.0f || lineR[s & mask] != 0.0f) return false;
    }
    return true;
}

// Whether nothing sounds: every voice idle, the echo and the reverb quiet and the output silent.
// Whatever the effects then hold is never heard again.
bool atRest(const SoundEngine& engine) {
    for (const SynthVoice& voice : engine.voices) {
        if (voice.active) return false;
    }
    for (const DrumVoice& drum : engine.drums) {
        if (drum.active || drum.waitingCount > 0) return false;
    }
    return engine.echoQuiet && engine.reverbQuiet && pendingOutputSilent(engine);
}

// A run of the song begins at startBeats (a start of play or a jump), in the chunk the mixer
// writes next. Voices that have fallen silent restart as the run reaches them (see runCount).
// When nothing sounds, the run starts from the state a fresh engine has: the LFOs at the phase
// they have at this point of a run from the song's start, the master effects' states at +0 (an
// effect switched off while it sounded keeps what it held), the pump at rest (a jump leaves it
// wherever the beat was), the chorus lines empty, the echo
// delay set afresh for the tempo and the DC blocker at +0 (it holds anything only behind a
// volume of 0). A run that starts while something still rings lets it ring on undisturbed.
void beginRun(SoundEngine& engine, double startBeats) {
    engine.runCount += 1;
    if (!atRest(engine)) return;
    const float rate = engine.sampleRate;
    const double mixSample = startBeats * engine.samplesPerBeat;
    // the wobble sweeps the output from the slot read next, which the mix wrote this far back
    const double outputSample =
        mixSample - static_cast<double>(static_cast<int64_t>(engine.wobbleWrite - engine.outputRead));
    engine.chorusPhase = lfoPhaseAt(mixSample, chorusHz / rate);
    engine.wobblePhase[0] = lfoPhaseAt(outputSample, wobbleSlowHz / rate);
    engine.wobblePhase[1] = lfoPhaseAt(outputSample, wobbleFastHz / rate);
    for (auto& line : engine.chorusLine) std::fill(line.begin(), line.end(), 0.0f);
    engine.crushCounter = 0;
    engine.crushHold[0] = engine.crushHold[1] = 0.0f;
    engine.lofiState[0] = engine.lofiState[1] = 0.0f;
    engine.pumpLevel = 1.0f;
    engine.delaySamples = -1.0;
    engine.dcBlockIn[0] = engine.dcBlockIn[1] = engine.dcBlockOut[0] = engine.dcBlockOut[1] = 0.0f;
}

}  // namespace

bool chunkActive(const SoundEngine& engine, const float* values) {
    return chunkGate(engine.runMode, engine.hostPlaying, on(values[paramPlay]), engine.heldCount, 0.0, 0.0)
        .active;
}

void releaseAllVoices(SoundEngine& engine) {
    for (auto& voice : engine.voices) releaseVoice(voice);
}

void handleMidi(SoundEngine& engine, const MidiInEvent* events, int32_t eventCount) {
    if (events == nullptr) return;
    for (int32_t i = 0; i < eventCount; ++i) {
        const MidiInEvent& event = events[i];
        const uint8_t type = event.status & 0xF0;
        const uint8_t note = event.data1;
        const bool noteOn = type == 0x90 && event.data2 != 0;
        const bool noteOff = type == 0x80 || (type == 0x90 && event.data2 == 0);
        if (noteOn && note < midiKeyCount) {
            if (!engine.heldKeys[note]) {
                engine.heldKeys[note] = true;
                engine.heldCount += 1;
            }
            engine.keyRoot = note % 12;
            if (engine.heldCount == 1 && engine.runMode == 2 && !engine.hostPlaying) {
                engine.positionBeats = 0.0;  // "Pad Hold": the first key restarts the song
                engine.windowValid = false;
            }
        } else if (noteOff && note < midiKeyCount && engine.heldKeys[note]) {
            engine.heldKeys[note] = false;
            engine.heldCount -= 1;
            if (engine.heldCount < 1) {
                engine.heldCount = 0;
                if (!engine.latch) engine.keyRoot = -1;
            }
        } else if (type == 0xB0 && (note == controlAllNotesOff || note == controlAllSoundOff)) {
            clearHeldKeys(engine);
            releaseAllVoices(engine);
        }
    }
}

void takeSnapshot(SoundEngine& engine, const Song* song, const float* values) {
    for (int32_t i = 0; i < trackCount; ++i) {
        engine.partOn[i] = partPlays(song, values, i);
        engine.partLevel[i] = values[paramLevel + i] * 1.33f;
        engine.partEcho[i] = values[paramEcho + i];
        engine.partSpace[i] = values[paramSpace + i];
        engine.partTone[i] = (values[paramTone + i] - 0.5f) * 2.0f;
        engine.partLength[i] = partLengthScale(values[paramLength + i]);
        if (i < melodicTrackCount) engine.partOctave[i] = roundValue(values[paramOctave + i]);
    }
    if (song != nullptr) {
        DrumKit& kit = engine.drumKit;
        kit = song->kit;
        const float t = engine.partTone[drumsTrack];
        const float g = engine.partLength[drumsTrack];
        kit.kickDecay *= g;
        kit.snareDecay *= g;
        kit.hatDecay *= g;
        kit.hatTone = std::clamp(kit.hatTone + 0.4f * t, 0.0f, 1.0f);
        kit.kickPitch *= portableExp2(0.25f * t);
        kit.snarePitch *= portableExp2(0.4f * t);
    }
}

namespace {

// The real voices as the note plan's slots: a part's voices, the event's patch, and the taps
// that hand each planned note on (the MIDI out places them on its own slots).
struct EngineVoices {
    SoundEngine& engine;
    SynthVoice* slots;
    const Patch& patch;
    int32_t part;
    bool oneAtATime;

    bool sounding(int32_t i) const { return mpc::sounding(slots[i]); }
    bool idle(int32_t i) const { return !slots[i].active; }
    // The larger noteCounter - age, as an unsigned difference: stays right when the counter wraps.
    bool older(int32_t a, int32_t b) const {
        const auto counter = static_cast<uint32_t>(engine.noteCounter);
        return counter - static_cast<uint32_t>(slots[a].age) > counter - static_cast<uint32_t>(slots[b].age);
    }
    void retake(const PlannedNote&) {
        releaseVoice(slots[0]);
        std::swap(slots[0], slots[1]);  // the released note rings on in slot 1
    }
    void steal(int32_t, const PlannedNote&) {}
    void tie(const PlannedNote& note) {
        const NoteEvent& event = *note.event;
        slots[0].patch = patch;  // tie: re-pitch without restamping the age
        startNote(slots[0], patch, note.pitch, note.gate, true, noteFrequency(note.pitch),
                  event.velocity / 127.0f, engine.sampleRate, 0.0f, 0.0f);
        pushNoteRing(engine, part, note.pitch, event.velocity);
        tap(note);
    }
    void start(int32_t i, const PlannedNote& note) {
        const NoteEvent& event = *note.event;
        SynthVoice& voice = slots[i];
        if (!voice.active && voice.run != engine.runCount) {
            initSynthVoice(voice);  // silent since an earlier run: nothing of it carries over
            voice.run = engine.runCount;
        }
        const float pan = note.count == 1
                              ? partSinglePan[part]
                              : (static_cast<float>(note.index) / static_cast<float>(note.count - 1) - 0.5f) *
                                    2.0f * patch.chordSpread;
        voice.patch = patch;
        startNote(voice, patch, note.pitch, note.startGate, false, noteFrequency(note.pitch),
                  noteVelocity(event), engine.sampleRate, pan, note.delay);
        voice.startSlot = engine.wobbleWrite + static_cast<uint64_t>(truncTo<int32_t>(note.delay));
        engine.noteCounter = static_cast<int32_t>(static_cast<uint32_t>(engine.noteCounter) + 1u);
        voice.age = engine.noteCounter;
        pushNoteRing(engine, part, note.pitch, event.velocity);
        tap(note);
    }
    void tap(const PlannedNote& note) const {
        if (engine.taps == nullptr) return;
        const NoteEvent& event = *note.event;
        StartedNote started;
        started.part = part;
        started.note = note.pitch;
        started.velocity = event.velocity;
        started.amplitude = noteVelocity(event);
        started.slot = engine.taps->chunkSlot;
        started.onset = note.onset;
        started.tick = note.tick;
        started.samplesPerBeat = engine.samplesPerBeat;
        started.strum = note.strum;
        started.baseGate = note.gate - note.offset;
        started.slide = (event.flags & flagSlide) != 0;
        started.oneAtATime = oneAtATime;
        tapNote(*engine.taps, started);
    }
};

// Starts the voices of an event of a part occurring at tick t, offset frames into the chunk
// (onset frames after the chunk's first frame to t).
void playNote(SoundEngine& engine, const Song& song, int32_t part, const NoteEvent& event, double t,
              int32_t transposition, int32_t offset, double onset) {
    if (part == drumsTrack) {
        triggerDrum(engine, event.value, engine.drumKit, event.velocity / 127.0f, offset);
        if (event.value >= 0 && event.value < drumVoiceCount) {
            engine.drums[event.value].hitSlot = engine.wobbleWrite + static_cast<uint64_t>(offset);
        }
        pushNoteRing(engine, drumsTrack, 36 + 4 * event.value, event.velocity);
        if (engine.taps != nullptr) {
            StartedNote hit;
            hit.part = drumsTrack;
            hit.note = 36 + 4 * event.value;
            hit.drumVoice = event.value;
            hit.velocity = event.velocity;
            hit.amplitude = event.velocity / 127.0f;
            hit.slot = engine.taps->chunkSlot;
            hit.onset = onset;
            hit.tick = t;
            hit.samplesPerBeat = engine.samplesPerBeat;
            hit.wait = offset;
            hit.gateFrames =
                truncTo<int32_t>(engine.samplesPerBeat / ticksPerBeat * std::max<int32_t>(event.length, 0));
            tapNote(*engine.taps, hit);
        }
        return;
    }
    if (part < 0 || part >= melodicTrackCount) return;
    Patch patch = song.tracks[part].patch;
    const float g = engine.partLength[part];
    patch.decay *= g;
    patch.release *= std::sqrt(g);
    if (patch.kind == kindPluck) {
        patch.pluckDamping = std::clamp(1.0f - g * (1.0f - patch.pluckDamping), 0.0f, 1.0f);
    }
    EngineVoices voices{engine, engine.voices + part * voicesPerPart, patch, part,
                        playsOneAtATime(song, part)};
    const PartPlan plan{transposition, engine.partOctave[part], g, engine.samplesPerBeat, engine.sampleRate};
    planEvent(voices, song, part, event, t, offset, onset, plan);
}

// The playing engine as the chunk step's player.
struct EnginePlayer {
    SoundEngine& engine;
    const Song* song;
    int32_t transpose;
    bool catchUpDue;

    void stopped(double beats) {
        releaseAllVoices(engine);
        if (engine.taps != nullptr) tapReleaseAll(*engine.taps, beats, engine.samplesPerBeat);
    }
    void gated(bool active) {
        storeRelaxed(engine.sounding, active);  // read by the display
        storeRelaxed(engine.transpose, transpose);
    }
    const double* catchUp() {
        engine.windowCatchUp = false;
        return catchUpDue ? &engine.windowCatchUpTick : nullptr;
    }
    void opened(const TickWindow& window, double startBeats) {
        if (!window.joined) beginRun(engine, startBeats);
        storeRelaxed(engine.blockTick, static_cast<float>(window.from));
    }
    bool plays(int32_t u) const { return engine.partOn[u]; }
    void play(int32_t u, const NoteEvent& event, double t, int32_t offset, double onset) {
        playNote(engine, *song, u, event, t, transpose, offset, onset);
    }
};

}  // namespace

namespace {

// schedule for the frames [first, first + frames) of the chunk; endBeats, when given, is the song
// position at their end (the host's loop end before its wrap), else it follows from the frames.
void scheduleSpan(SoundEngine& engine, const Song* song, int32_t first, int32_t frames, double chunkBeats,
                  const double* endBeats, const float* values) {
    ChunkDrive drive;
    drive.runMode = engine.runMode;
    drive.hostPlaying = engine.hostPlaying;
    drive.play = on(values[paramPlay]);
    drive.heldCount = engine.heldCount;
    drive.samplesPerBeat = engine.samplesPerBeat;
    EnginePlayer player{engine, song, chunkTranspose(engine, song, values), engine.windowCatchUp};
    planChunk(player, song, frames, chunkBeats, values, drive,
              ChunkClock{engine.positionBeats, engine.windowEndTick, engine.windowValid, engine.wasActive},
              first, endBeats);
}

}  // namespace

void schedule(SoundEngine& engine, const Song* song, int32_t frames, double chunkBeats, const float* values) {
    scheduleSpan(engine, song, 0, frames, chunkBeats, nullptr, values);
}

void playEvent(SoundEngine& engine, const Song& song, int32_t part, const NoteEvent& event, int32_t tick,
               int32_t transposition, int32_t offset) {
    playNote(engine, song, part, event, static_cast<double>(tick), transposition, offset,
             static_cast<double>(offset));
}

namespace {

// The slot of the next frame handed to the host.
uint64_t nextHostSlot(const SoundEngine& engine) {
    return engine.outputRead - static_cast<uint64_t>(chunkFrames) + static_cast<uint64_t>(engine.outputUsed);
}

// The host's song position at a slot, from the anchor: one division of a whole frame count, so
// the value does not depend on how the host split the frames before it.
double hostBeatsAt(const SoundEngine& engine, uint64_t slot) {
    return engine.anchorBeats +
           static_cast<double>(static_cast<int64_t>(slot - engine.anchorSlot)) / engine.samplesPerBeat;
}

// Whether the host's position wraps at its loop's end: the loop is on and the anchor lies before
// its end (a host placed beyond the loop plays on).
bool cyclePlanned(const SoundEngine& engine) {
    return engine.cycleOn && engine.anchorBeats < engine.cycleEnd;
}

// The passes of the host's loop completed by the unwrapped position `beats` from the anchor.
int64_t cyclePasses(const SoundEngine& engine, double beats) {
    if (!cyclePlanned(engine) || beats < engine.cycleEnd) return 0;
    return static_cast<int64_t>(
               std::floor((beats - engine.cycleEnd) / (engine.cycleEnd - engine.cycleStart))) +
           1;
}

// The song position at a slot following the host: its position from the anchor, wrapped at its
// loop's end back to the loop's start.
double songBeatsAt(const SoundEngine& engine, uint64_t slot) {
    const double beats = hostBeatsAt(engine, slot);
    const int64_t passes = cyclePasses(engine, beats);
    if (passes == 0) return beats;
    return beats - static_cast<double>(passes) * (engine.cycleEnd - engine.cycleStart);
}

// Frames into the chunk at `slot` of the first frame after its first at which the host's loop
// wraps, 1..chunkFrames (chunkFrames: at the next chunk's first frame); 0 when it does not wrap.
int32_t cycleWrapIn(const SoundEngine& engine, uint64_t slot) {
    if (!cyclePlanned(engine)) return 0;
    const int64_t passes = cyclePasses(engine, hostBeatsAt(engine, slot));
    if (cyclePasses(engine, hostBeatsAt(engine, slot + chunkFrames)) == passes) return 0;
    for (int32_t i = 1; i < chunkFrames; ++i) {
        if (cyclePasses(engine, hostBeatsAt(engine, slot + static_cast<uint64_t>(i))) != passes) return i;
    }
    return chunkFrames;
}

// How far the host's position lies from where the anchor puts it at `slot`, the frames since the
// anchor counted at samplesPerBeat. Through the host's loop the distance is taken on the unwrapped
// count: a host that wraps within a frame of the planned wrap lies where the anchor puts it.
double hostDeviation(const SoundEngine& engine, double hostBeats, uint64_t slot, double samplesPerBeat) {
    const double beats = engine.anchorBeats +
                         static_cast<double>(static_cast<int64_t>(slot - engine.anchorSlot)) / samplesPerBeat;
    double deviation = hostBeats - beats;
    if (cyclePlanned(engine)) {
        const double length = engine.cycleEnd - engine.cycleStart;
        const int64_t passes = cyclePasses(engine, beats);
        for (int64_t j = std::max<int64_t>(passes - 1, 0); j <= passes + 1; ++j) {
            const double d = hostBeats + static_cast<double>(j) * length - beats;
            if (std::fabs(d) < std::fabs(deviation)) deviation = d;
        }
    }
    return deviation;
}

// Keeps the anchor while the host's position agrees with the frame count to half a frame.
void followHost(SoundEngine& engine, double hostBeats) {
    const uint64_t slot = nextHostSlot(engine);
    if (engine.anchorValid && engine.anchorSamplesPerBeat == engine.samplesPerBeat &&
        std::fabs(hostDeviation(engine, hostBeats, slot, engine.samplesPerBeat)) <=
            0.5 / engine.samplesPerBeat) {
        return;
    }
    engine.anchorMoved = engine.anchorValid;  // a jump or a tempo change, not the first anchor
    // a move of the position by a tick or more, at the tempo the frames before it were played at
    engine.anchorJumped = engine.anchorJumped ||
                          (engine.anchorValid &&
                           !(std::fabs(hostDeviation(engine, hostBeats, slot, engine.anchorSamplesPerBeat)) <
                             1.0 / ticksPerBeat));
    engine.anchorValid = true;
    engine.anchorSlot = slot;
    engine.anchorBeats = hostBeats;
    engine.anchorSamplesPerBeat = engine.samplesPerBeat;
}

// The mixer's state at the start of the chunk at engine.wobbleWrite, kept for a take-back.
void keepMixState(SoundEngine& engine) {
    MixState& m = engine.mixHistory[(engine.wobbleWrite / chunkFrames) % mixHistorySize];
    m.slot = engine.wobbleWrite;
    m.positionBeats = engine.positionBeats;
    m.delayWrite = engine.delayWrite;
    m.chorusWrite = engine.chorusWrite;
    m.delaySamples = engine.delaySamples;
    m.echoQuiet = engine.echoQuiet;
    m.reverbQuiet = engine.reverbQuiet;
    m.echoSilentWrites = engine.echoSilentWrites;
    m.reverbSilentWrites = engine.reverbSilentWrites;
    for (int32_t c = 0; c < 2; ++c) {
        const ReverbChannel& channel = engine.reverb.channels[c];
        for (int32_t k = 0; k < reverbCombCount; ++k) {
            m.combIndex[c][k] = channel.combs[k].index;
            m.combDamping[c][k] = channel.combs[k].damping;
        }
        for (int32_t k = 0; k < reverbAllpassCount; ++k) m.allpassIndex[c][k] = channel.allpasses[k].index;
        m.delayTone[c] = engine.delayTone[c];
        m.lofiState[c] = engine.lofiState[c];
        m.dcBlockIn[c] = engine.dcBlockIn[c];
        m.dcBlockOut[c] = engine.dcBlockOut[c];
        m.crushHold[c] = engine.crushHold[c];
    }
    m.pumpLevel = engine.pumpLevel;
    m.crushCounter = engine.crushCounter;
    m.chorusPhase = engine.chorusPhase;
    std::copy_n(engine.glides, glideMixCount, m.glides);
}

// Puts the mixer back to its state at the start of the chunk at `slot`; false when it is no
// longer kept. An echo or reverb that took signal since stays awake: its lines still hold it
// until the mix writes them again.
bool restoreMixState(SoundEngine& engine, uint64_t slot) {
    const MixState& m = engine.mixHistory[(slot / chunkFrames) % mixHistorySize];
    if (m.slot != slot) return false;
    engine.positionBeats = m.positionBeats;
    engine.delayWrite = m.delayWrite;
    engine.chorusWrite = m.chorusWrite;
    engine.delaySamples = m.delaySamples;
    if (engine.echoQuiet || !m.echoQuiet) {
        engine.echoQuiet = m.echoQuiet;
        engine.echoSilentWrites = m.echoSilentWrites;
    } else {
        engine.echoSilentWrites = 0;
    }
    if (engine.reverbQuiet || !m.reverbQuiet) {
        engine.reverbQuiet = m.reverbQuiet;
        engine.reverbSilentWrites = m.reverbSilentWrites;
    } else {
        engine.reverbSilentWrites = 0;
    }
    for (int32_t c = 0; c < 2; ++c) {
        ReverbChannel& channel = engine.reverb.channels[c];
        for (int32_t k = 0; k < reverbCombCount; ++k) {
            channel.combs[k].index = m.combIndex[c][k];
            channel.combs[k].damping = m.combDamping[c][k];
        }
        for (int32_t k = 0; k < reverbAllpassCount; ++k) channel.allpasses[k].index = m.allpassIndex[c][k];
        engine.delayTone[c] = m.delayTone[c];
        engine.lofiState[c] = m.lofiState[c];
        engine.dcBlockIn[c] = m.dcBlockIn[c];
        engine.dcBlockOut[c] = m.dcBlockOut[c];
        engine.crushHold[c] = m.crushHold[c];
    }
    engine.pumpLevel = m.pumpLevel;
    engine.crushCounter = m.crushCounter;
    engine.chorusPhase = m.chorusPhase;
    std::copy_n(m.glides, glideMixCount, engine.glides);
    return true;
}

// One chunk of the mix at the slot wobbleWrite, positioned by the host or the free-running clock.
void mixNextChunk(SoundEngine& engine, const Song* song, const float* values) {
    if (!plausibleBeats(engine.positionBeats)) {  // the free-running clock never sticks
        engine.positionBeats = 0.0;
        engine.windowValid = false;
    }
    const uint64_t slot = engine.wobbleWrite;
    const double hostBeats = songBeatsAt(engine, slot);
    const bool followsHost = engine.runMode == 1 || engine.hostPlaying;
    const double songBeats = followsHost ? hostBeats : engine.positionBeats;
    if (engine.taps != nullptr) engine.taps->chunkSlot = slot;
    keepMixState(engine);
    const int32_t wrap = followsHost ? cycleWrapIn(engine, slot) : 0;
    if (wrap == 0) {
        schedule(engine, song, chunkFrames, hostBeats, values);
    } else {
        // The host's loop wraps in this chunk (or at the next one's first frame): its frames up to
        // the wrap end at the loop's end, the rest play from the loop's start, in one window joined
        // to the first part's. No note from beyond the loop's end starts, and the loop start's
        // notes start on their frames.
        scheduleSpan(engine, song, 0, wrap, hostBeats, &engine.cycleEnd, values);
        if (engine.windowValid) engine.windowEndTick = engine.cycleStart * ticksPerBeat;
        if (wrap < chunkFrames) {
            const double endBeats = songBeatsAt(engine, slot + chunkFrames);
            scheduleSpan(engine, song, wrap, chunkFrames - wrap,
                         songBeatsAt(engine, slot + static_cast<uint64_t>(wrap)), &endBeats, values);
        }
    }
    float left[chunkFrames];
    float right[chunkFrames];
    mixChunk(engine, song, left, right, chunkFrames, values, songBeats);
    if (engine.joinPending) {
        // the first chunk mixed again after a take-back fades in over the old one's fade-out
        engine.joinPending = false;
        constexpr float step = 1.0f / static_cast<float>(chunkFrames + 1);
        for (int32_t i = 0; i < chunkFrames; ++i) {
            const float w = static_cast<float>(i + 1) * step;
            left[i] = left[i] * w + engine.joinOld[0][i];
            right[i] = right[i] * w + engine.joinOld[1][i];
        }
    }
    writeOutputLines(engine, left, right, chunkFrames);
}

// Takes back what the mix holds ahead of the output, because the host stopped or moved: the
// notes that would start in those frames never start, and the mix is made again from the first
// slot not yet read (outputRead): the mixer's own state as it was there, the voices as they are. The output joins old and new without a step: what the output chunk still holds fades out
// from the host's frame over its rest and one more chunk, over which the new mix fades in.
void takeBack(SoundEngine& engine) {
    const uint64_t from = engine.outputRead;
    const auto ahead = static_cast<int64_t>(engine.wobbleWrite - from);
    if (ahead <= 0 || !delayLinesSized(engine.wobbleLine, engine.wobbleMask)) return;
    // Notes from the host's next frame on have not been heard yet; one frame earlier too, as a
    // position rounds down to its frame.
    const uint64_t heard = nextHostSlot(engine) - 1;
    for (SynthVoice& voice : engine.voices) {
        if (voice.active && static_cast<int64_t>(voice.startSlot - heard) >= 0) {
            const uint32_t run = voice.run;
            initSynthVoice(voice);
            voice.run = run;
        }
    }
    for (DrumVoice& drum : engine.drums) {
        if ((drum.active || drum.waitingCount > 0) && static_cast<int64_t>(drum.hitSlot - heard) >= 0) {
            const uint32_t run = drum.run;
            initDrumVoice(drum);
            drum.run = run;
        }
    }
    const int32_t rest = engine.outputUsed < chunkFrames ? chunkFrames - engine.outputUsed : 0;
    const float step = 1.0f / static_cast<float>(rest + chunkFrames + 1);
    for (int32_t i = 0; i < rest; ++i) {
        const float w = 1.0f - static_cast<float>(i + 1) * step;
        engine.outputChunk[0][engine.outputUsed + i] *= w;
        engine.outputChunk[1][engine.outputUsed + i] *= w;
    }
    const float* lineL = engine.wobbleLine[0].data();
    const float* lineR = engine.wobbleLine[1].data();
    const uint64_t mask = static_cast<uint64_t>(engine.wobbleMask);
    for (int32_t i = 0; i < chunkFrames; ++i) {
        const float w = 1.0f - static_cast<float>(rest + i + 1) * step;
        engine.joinOld[0][i] = lineL[(from + static_cast<uint64_t>(i)) & mask] * w;
        engine.joinOld[1][i] = lineR[(from + static_cast<uint64_t>(i)) & mask] * w;
    }
    engine.joinPending = true;
    engine.wobbleWrite = from;
    if (!restoreMixState(engine, from)) {
        // kept no more (a lead longer than the history): the lines and the clock step back
        engine.delayWrite -= static_cast<uint64_t>(ahead);
        engine.chorusWrite -= static_cast<uint64_t>(ahead);
        engine.positionBeats -= static_cast<double>(ahead) / engine.samplesPerBeat;
    }
    if (engine.taps != nullptr) {
        dropHeldNotesFrom(*engine.taps, heard);
        engine.taps->chunkSlot = from;
    }
}

// The next output chunk: the mix is brought outputLead frames ahead of its end, then the chunk is
// read from the output lines. A run that starts on silent lines, or a host that jumps while
// nothing sounds, first rewrites the lead, so its first notes sound on their frames (a burst of a
// few chunks); one that starts while the output rings, or a host that jumps while anything
// sounds, plays the notes due within the lead at once instead. Following the
// host, that first window also reaches back over the frames of this call that finished the
// previous chunk (a host that jumps inside a chunk), so no note due there is lost.
void nextOutputChunk(SoundEngine& engine, const Song* song, const float* values) {
    const bool followsHost = engine.runMode == 1 || engine.hostPlaying;
    const bool jumped = engine.anchorMoved && followsHost;
    engine.anchorMoved = false;
    engine.anchorJumped = false;
    if (song != nullptr && (!engine.windowValid || jumped) && chunkActive(engine, values)) {
        if (engine.windowValid ? atRest(engine) : pendingOutputSilent(engine))
            engine.wobbleWrite = engine.outputRead;
        if (followsHost) {
            const int64_t sinceAnchor = static_cast<int64_t>(engine.outputRead - engine.anchorSlot);
            const uint64_t dueFrom =
                sinceAnchor > 0 && sinceAnchor < chunkFrames ? engine.anchorSlot : engine.outputRead;
            engine.windowCatchUp = true;
            engine.windowCatchUpTick = songBeatsAt(engine, dueFrom) * ticksPerBeat;
        }
    }
    const uint64_t due = engine.outputRead + static_cast<uint64_t>(chunkFrames + engine.outputLead);
    while (static_cast<int64_t>(due - engine.wobbleWrite) > 0) mixNextChunk(engine, song, values);
    const GlideSpan wobble = advanceGlide(engine.glides[glideWobble], values[paramWobble],
                                          glideChunks(engine.sampleRate, chunkFrames, wobbleGlideSeconds));
    readOutputLines(engine, wobble, engine.outputChunk[0], engine.outputChunk[1], chunkFrames);
    engine.outputUsed = 0;
}

// Takes the host's loop of this block; true when the change moves the song position somewhere in
// what was mixed ahead (the mix planned a wrap the host no longer makes, or the other way round).
bool takeCycle(SoundEngine& engine, const HostCycle& cycle) {
    const bool on = cycle.active && plausibleBeats(cycle.start) && plausibleBeats(cycle.end) &&
                    (cycle.end - cycle.start) * engine.samplesPerBeat > 2.0 * chunkFrames;
    const double start = on ? cycle.start : 0.0;
    const double end = on ? cycle.end : 0.0;
    if (on == engine.cycleOn && start == engine.cycleStart && end == engine.cycleEnd) return false;
    const uint64_t from = engine.outputRead;
    const uint64_t to = engine.wobbleWrite;
    const double before[2] = {songBeatsAt(engine, from), songBeatsAt(engine, to)};
    engine.cycleOn = on;
    engine.cycleStart = start;
    engine.cycleEnd = end;
    return engine.anchorValid &&
           (songBeatsAt(engine, from) != before[0] || songBeatsAt(engine, to) != before[1]);
}

// Whether the song, following the host, starts a run at the first frame of this block while the
// rest of the output chunk being handed out and every pending output frame are silent.
bool startsOnSilence(const SoundEngine& engine, const Song* song, const float* values) {
    const bool followsHost = engine.runMode == 1 || engine.hostPlaying;
    if (song == nullptr || !followsHost || engine.outputUsed >= chunkFrames) return false;
    if ((engine.windowValid && !engine.anchorMoved) || !chunkActive(engine, values)) return false;
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t i = engine.outputUsed; i < chunkFrames; ++i) {
            if (engine.outputChunk[c][i] != 0.0f) return false;
        }
    }
    return pendingOutputSilent(engine);
}

// Applies the events from `next` on whose frame is at most `frame`; returns the first one left.
int32_t takeMidiUpTo(SoundEngine& engine, const MidiInEvent* events, int32_t eventCount, int32_t next,
                     int32_t frame, const float* values) {
    if (events == nullptr) return next;
    int32_t end = next;
    while (end < eventCount && events[end].deltaFrames <= frame) ++end;
    if (end > next) {
        handleMidi(engine, events + next, end - next);
        if (on(values[paramPads])) engine.keyRoot = -1;  // "Off": keys do not transpose
    }
    return end;
}

}  // namespace

void render(SoundEngine& engine, float* outL, float* outR, int32_t frames, const float* values,
            bool hostPlaying, const MidiInEvent* events, int32_t eventCount, double tempo, double hostBeats,
            HostCycle cycle) {
    engine.rendering.store(true);
    engine.renderCount.fetch_add(1);
    const Song* song = engine.song.load();

    if (values != nullptr && outL != nullptr && outR != nullptr) {
        const bool followedHost = engine.runMode == 1 || engine.hostPlaying;
        engine.runMode = roundValue(values[paramRun]);
        engine.latch = on(values[paramLatch]);
        engine.samplesPerBeat = samplesPerBeatAt(engine.sampleRate, tempo);
        const bool replanned = takeCycle(engine, cycle);
        // A position out of range is none: the song runs free and the anchor stays.
        const bool hostValid = plausibleBeats(hostBeats);
        engine.hostPlaying = hostPlaying && hostValid;
        if (hostValid) {
            followHost(engine, hostBeats);
        } else if (!engine.anchorValid) {
            followHost(engine, 0.0);
        }
        if (on(values[paramPads])) engine.keyRoot = -1;
        takeSnapshot(engine, song, values);
        // A stop takes back what was mixed ahead, and so does a start or a move of the song with
        // the host's transport (a locate, a loop back, the transport starting under a song that
        // ran on its own clock): the new place's notes then sound on their frames.
        const bool active = chunkActive(engine, values);
        const bool followsHost = engine.runMode == 1 || engine.hostPlaying;
        const bool stopping = engine.wasActive && !active;
        const bool moving = active && followsHost &&
                            (engine.anchorJumped || !followedHost || !engine.windowValid || replanned);
        if (song != nullptr && (stopping || moving) && !atRest(engine)) {
            takeBack(engine);
            if (stopping) {
                releaseAllVoices(engine);
                if (engine.taps != nullptr) {
                    // the song's position at the first slot not yet heard, where the music stops
                    const uint64_t at = engine.taps->chunkSlot;
                    const double beats = followedHost ? hostBeatsAt(engine, at) : engine.positionBeats;
                    tapReleaseAll(*engine.taps, beats, engine.samplesPerBeat);
                }
                engine.wasActive = false;
            }
        }
        // a changed loop: the mix is planned again from the output's position
        if (replanned && moving) engine.windowValid = false;
        if (hostValid && startsOnSilence(engine, song, values)) {
            // The silent rest of the output chunk is dropped: the run's chunks start on the
            // host's frame, so a bounce from a position lies on the same grid every time.
            engine.outputUsed = chunkFrames;
            followHost(engine, hostBeats);
        }

        if (engine.taps != nullptr) engine.taps->blockSlot = nextHostSlot(engine);
        // Chunks lie on the engine's own frame count: a block that ends inside one hands out the
        // rest of it in the next call. A MIDI message acts at the first chunk start at or after
        // its frame, the first point where the engine can take it without redoing audio.
        int32_t next = 0;
        for (int32_t done = 0; done < frames;) {
            if (engine.outputUsed >= chunkFrames) {
                next = takeMidiUpTo(engine, events, eventCount, next, done, values);
                nextOutputChunk(engine, song, values);
            }
            const int32_t n = std::min(frames - done, chunkFrames - engine.outputUsed);
            std::copy_n(engine.outputChunk[0] + engine.outputUsed, n, outL + done);
            std::copy_n(engine.outputChunk[1] + engine.outputUsed, n, outR + done);
            if (engine.taps != nullptr) readPartTaps(*engine.taps, nextHostSlot(engine), done, n);
            engine.outputUsed += n;
            done += n;
        }
        // the rest belongs to the next chunk start, which the next call reaches first
        takeMidiUpTo(engine, events, eventCount, next, std::numeric_limits<int32_t>::max(), values);
        if (engine.taps != nullptr) handOutHeldNotes(*engine.taps, nextHostSlot(engine));
    }

    engine.rendering.store(false);
}

}  // namespace mpc
