// Song playback: MIDI key input, the per-block part snapshot, the per-chunk scheduling window and
// the start of synth and drum voices for every event due in it.
#include "engine/playback.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/conversions.h"
#include "engine/mixer.h"
#include "engine/schedule_rules.h"
#include "engine/shared_field.h"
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

// Voice slot for a polyphonic part: the first idle one among its first c slots, else the
// oldest (largest noteCounter - age), the lowest slot on a tie.
SynthVoice& pickVoice(SoundEngine& engine, int32_t part) {
    SynthVoice* first = engine.voices + part * voicesPerPart;
    const int32_t count = partVoiceCount[part];
    for (int32_t i = 0; i < count; ++i) {
        if (!first[i].active) return first[i];
    }
    int32_t oldest = 0;
    uint32_t oldestAge = 0;
    for (int32_t i = 0; i < count; ++i) {
        // unsigned difference: stays right when the counter wraps
        const uint32_t age = static_cast<uint32_t>(engine.noteCounter) -
                             static_cast<uint32_t>(first[i].age);
        if (i == 0 || age > oldestAge) {
            oldest = i;
            oldestAge = age;
        }
    }
    return first[oldest];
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
    return transpose + roundValue(values[valueKeyShift]);
}

// Starts every event of part u that occurs in the chunk's window, at its frame in the chunk.
void scheduleTrack(SoundEngine& engine, const Song& song, int32_t u, TickWindow window, int32_t frames,
                   int32_t transpose, const float* values) {
    forEachOccurrence(song.tracks[u], window.from, window.to, values[valueDensity], values[valueSwing],
                      [&](const NoteEvent& event, double t) {
                          const int32_t offset = frameOffset(t, window.from, engine.samplesPerBeat, frames);
                          playEvent(engine, song, u, event, truncTo<int32_t>(t), transpose, offset);
                      });
}

}  // namespace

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
        const bool unmuted = values[valueMute + i] < 0.5f;
        if (i < melodicTrackCount) {
            engine.partOn[i] = song != nullptr && unmuted && song->tracks[i].active;
        } else {
            engine.partOn[i] = song != nullptr && song->tracks[i].active == 1 && unmuted &&
                               on(values[valueDrumsOn]);
        }
        engine.partLevel[i] = values[valueLevel + i] * 1.33f;
        engine.partEcho[i] = values[valueEcho + i];
        engine.partSpace[i] = values[valueSpace + i];
        engine.partTone[i] = (values[valueTone + i] - 0.5f) * 2.0f;
        engine.partLength[i] = std::pow(2.0f, (values[valueLength + i] - 0.5f) * 3.0f);
        if (i < melodicTrackCount) engine.partOctave[i] = roundValue(values[valueOctave + i]);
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
        kit.kickPitch *= std::pow(2.0f, 0.25f * t);
        kit.snarePitch *= std::pow(2.0f, 0.4f * t);
    }
}

void schedule(SoundEngine& engine, const Song* song, int32_t frames, double chunkBeats,
              const float* values) {
    const ChunkGate gate = chunkGate(engine.runMode, engine.hostPlaying, on(values[valuePlay]),
                                     engine.heldCount, chunkBeats, engine.positionBeats);
    engine.positionBeats = gate.start + frames / engine.samplesPerBeat;
    if (!gate.active && engine.wasActive) releaseAllVoices(engine);
    engine.wasActive = gate.active;
    storeRelaxed(engine.sounding, gate.active);  // read by the display

    const int32_t transpose = chunkTranspose(engine, song, values);
    storeRelaxed(engine.transpose, transpose);

    if (!gate.active || song == nullptr) {
        engine.windowValid = false;
        return;
    }
    const TickWindow window = nextWindow(gate.start, engine.positionBeats, engine.windowEndTick, engine.windowValid);
    storeRelaxed(engine.blockTick, static_cast<float>(window.from));
    for (int32_t u = 0; u < trackCount; ++u) {
        if (engine.partOn[u]) scheduleTrack(engine, *song, u, window, frames, transpose, values);
    }
}

void playEvent(SoundEngine& engine, const Song& song, int32_t part, const NoteEvent& event,
               int32_t tick, int32_t transposition, int32_t offset) {
    if (part == drumsTrack) {
        triggerDrum(engine, event.value, engine.drumKit, event.velocity / 127.0f);
        pushNoteRing(engine, drumsTrack, 36 + 4 * event.value, event.velocity);
        return;
    }
    if (part < 0 || part >= melodicTrackCount) return;

    int notes[maxEventPitches];
    const int count = resolvePitches(song, part, event, tick, transposition,
                                     engine.partOctave[part], notes);

    const Track& track = song.tracks[part];
    Patch patch = track.patch;
    const float g = engine.partLength[part];
    patch.decay *= g;
    patch.release *= std::sqrt(g);
    if (patch.kind == kindPluck) {
        patch.pluckDamping = std::clamp(1.0f - g * (1.0f - patch.pluckDamping), 0.0f, 1.0f);
    }
    const int32_t gate = noteGate(engine.samplesPerBeat, event.length, g, offset);

    const float rate = engine.sampleRate;
    const float velocity = event.velocity / 127.0f;
    const bool oneAtATime = part == bassTrack || patch.polyphony < 2;
    SynthVoice* slots = engine.voices + part * voicesPerPart;
    for (int i = 0; i < count; ++i) {
        const int note = notes[i];
        const float freq = 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f);
        SynthVoice* voice = nullptr;
        if (oneAtATime) {
            if ((event.flags & flagSlide) == 0) {
                if (sounding(slots[0])) {
                    releaseVoice(slots[0]);
                    std::swap(slots[0], slots[1]);  // the released note rings on in slot 1
                }
            } else if (sounding(slots[0])) {
                slots[0].patch = patch;  // tie: re-pitch without restamping the age
                startNote(slots[0], patch, note, gate, true, freq, velocity, rate, 0.0f, 0.0f);
                pushNoteRing(engine, part, note, event.velocity);
                continue;
            }
            voice = &slots[0];
        } else {
            voice = &pickVoice(engine, part);
        }

        const float pan = count == 1 ? partSinglePan[part]
                                     : (static_cast<float>(i) / static_cast<float>(count - 1) -
                                        0.5f) * 2.0f * patch.chordSpread;
        const float delay =
            static_cast<float>(offset) + static_cast<float>(i) * track.strumMs * 0.001f * rate;
        voice->patch = patch;
        startNote(*voice, patch, note, gate + truncTo<int32_t>(delay), false, freq, noteVelocity(event),
                  rate, pan, delay);
        engine.noteCounter =
            static_cast<int32_t>(static_cast<uint32_t>(engine.noteCounter) + 1u);
        voice->age = engine.noteCounter;
        pushNoteRing(engine, part, note, event.velocity);
    }
}

void render(SoundEngine& engine, float* outL, float* outR, int32_t frames, const float* values,
            bool hostPlaying, const MidiInEvent* events, int32_t eventCount, double tempo,
            double hostBeats) {
    engine.rendering.store(true);
    engine.renderCount.fetch_add(1);
    const Song* song = engine.song.load();

    if (values != nullptr && outL != nullptr && outR != nullptr) {
        engine.runMode = roundValue(values[valueRun]);
        engine.hostPlaying = hostPlaying;
        engine.latch = on(values[valueLatch]);
        handleMidi(engine, events, eventCount);
        if (on(values[valuePads])) engine.keyRoot = -1;  // "Off": keys do not transpose

        if (!std::isfinite(hostBeats)) hostBeats = engine.positionBeats;
        engine.samplesPerBeat = samplesPerBeatAt(engine.sampleRate, tempo);
        takeSnapshot(engine, song, values);

        for (int32_t offset = 0; offset < frames; offset += chunkFrames) {
            const int32_t n = std::min(chunkFrames, frames - offset);
            const double chunkBeats = hostBeats + offset / engine.samplesPerBeat;
            schedule(engine, song, n, chunkBeats, values);
            mixChunk(engine, song, outL + offset, outR + offset, n, values, chunkBeats);
        }
    }

    engine.rendering.store(false);
}

}  // namespace mpc
