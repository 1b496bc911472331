// Note starts of a playback run, enumerated chunk by chunk with the engine's own scheduling rules
// (engine/schedule_rules.h) and pitches, and the voice decisions that shape note lengths.
#include "engine/song_notes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/conversions.h"
#include "engine/engine_constants.h"
#include "engine/schedule_rules.h"
#include "generator/pitches.h"

namespace mpc {

namespace {

// What a voice slot holds, as far as note lengths care: the note it plays and its gate.
struct VoiceModel {
    int64_t noteIndex = -1;  // into the output list, -1 when never used
    int64_t start = 0;       // frame at which the gate starts counting
    int64_t gate = 0;        // gate samples
    bool released = false;   // forced release before the gate ran out
    uint64_t age = 0;        // start order, for the oldest-voice choice
};

bool gated(const VoiceModel& voice, int64_t frame) {
    return voice.noteIndex >= 0 && !voice.released && voice.start + voice.gate > frame;
}

class Enumerator {
public:
    Enumerator(const Song& song, const NoteSchedule& schedule)
        : song_(song), schedule_(schedule), values_(schedule.values) {
        spb_ = samplesPerBeatAt(schedule.sampleRate, schedule.tempo);
        runMode_ = roundValue(values_[valueRun]);
        for (int32_t i = 0; i < trackCount; ++i) {
            const bool unmuted = values_[valueMute + i] < 0.5f;
            if (i < melodicTrackCount) {
                partOn_[i] = unmuted && song.tracks[i].active;
                partOctave_[i] = roundValue(values_[valueOctave + i]);
            } else {
                partOn_[i] = song.tracks[i].active == 1 && unmuted && on(values_[valueDrumsOn]);
            }
            partLength_[i] = partLengthScale(values_[valueLength + i]);
        }
        transpose_ = roundValue(values_[valueKeyShift]);  // no keys are held
    }

    std::vector<SongNote> run() {
        // The engine's chunks lie on its own frame count whatever the blocks, and a run that starts
        // on a fresh engine puts its first chunk on frame 0. The last chunk is cut at the end, so
        // no note at or after it is listed (the engine mixes the whole chunk, a little ahead).
        const int64_t total = std::max<int64_t>(schedule_.frames, 0);
        for (int64_t first = 0; first < total; first += chunkFrames) {
            const auto n = static_cast<int32_t>(std::min<int64_t>(chunkFrames, total - first));
            scheduleChunk(first, n, transportBeats(first, schedule_.tempo, schedule_.sampleRate));
            ++chunk_;
        }
        return std::move(notes_);
    }

private:
    // The engine's schedule step for one chunk of n frames starting at frame `first`. No keys
    // are held, so "Pad Hold" never plays.
    void scheduleChunk(int64_t first, int32_t n, double chunkBeats) {
        const ChunkGate gate =
            chunkGate(runMode_, schedule_.hostPlaying, on(values_[valuePlay]), 0, chunkBeats, positionBeats_);
        positionBeats_ = gate.start + n / spb_;
        if (!gate.active && wasActive_) releaseAll(first, gate.start);
        wasActive_ = gate.active;
        if (!gate.active) {
            windowValid_ = false;
            return;
        }
        const TickWindow window = nextWindow(gate.start, positionBeats_, windowEndTick_, windowValid_);
        for (int32_t u = 0; u < trackCount; ++u) {
            if (!partOn_[u]) continue;
            forEachOccurrence(song_.tracks[u], window.from, window.to, values_[valueDensity],
                              values_[valueSwing], [&](const NoteEvent& event, double t) {
                                  playEvent(u, event, t, frameOffset(t, window.offsetFrom, spb_, n), first);
                              });
        }
    }

    void playEvent(int32_t u, const NoteEvent& event, double t, int32_t offset, int64_t first) {
        const double beat = t / ticksPerBeat;
        if (u == drumsTrack) {
            SongNote note;
            note.part = u;
            note.note = 36 + 4 * event.value;
            note.drumVoice = event.value;
            note.velocity = event.velocity;
            note.amplitude = event.velocity / 127.0f;
            note.chunk = chunk_;
            note.startFrame = first + offset;  // a hit starts on its frame inside the chunk
            note.tick = t;
            note.beat = beat;
            note.lengthBeats = static_cast<double>(std::max<int32_t>(event.length, 0)) / ticksPerBeat;
            notes_.push_back(note);
            return;
        }
        int pitches[maxEventPitches];
        const int count =
            resolvePitches(song_, u, event, truncTo<int32_t>(t), transpose_, partOctave_[u], pitches);
        const Track& track = song_.tracks[u];
        const float g = partLength_[u];
        const int32_t gate = noteGate(spb_, event.length, g, offset);

        const float rate = schedule_.sampleRate;
        const float velocity = event.velocity / 127.0f;
        const bool oneAtATime = u == bassTrack || track.patch.polyphony < 2;
        VoiceModel* slots = voices_[u];
        for (int i = 0; i < count; ++i) {
            const float strum = static_cast<float>(i) * track.strumMs * 0.001f * rate;
            SongNote note;
            note.part = u;
            note.note = pitches[i];
            note.velocity = event.velocity;
            note.chunk = chunk_;
            note.tick = t;
            note.beat = beat + static_cast<double>(strum) / spb_;
            VoiceModel* voice = nullptr;
            if (oneAtATime) {
                const bool sounding = gated(slots[0], first);
                if ((event.flags & flagSlide) != 0 && sounding) {
                    // tie: the sounding voice takes the new pitch and gate at the chunk start
                    cut(slots[0], note.beat);
                    note.legato = true;
                    note.slideFrom = slots[0].noteIndex;
                    note.amplitude = velocity;
                    note.startFrame = first;
                    note.gateFrames = gate;
                    note.lengthBeats = gate / spb_;
                    slots[0].noteIndex = static_cast<int64_t>(notes_.size());
                    slots[0].start = first;
                    slots[0].gate = gate;
                    slots[0].released = false;
                    notes_.push_back(note);
                    continue;
                }
                if (sounding) cut(slots[0], note.beat);  // released; it rings on in slot 1
                voice = &slots[0];
            } else {
                voice = pickVoice(u, first, note.beat);
            }
            const float delay = static_cast<float>(offset) + strum;
            note.amplitude = noteVelocity(event);
            const int32_t noteGate = gate + truncTo<int32_t>(delay);
            note.startFrame = first + truncTo<int32_t>(delay);
            note.gateFrames = noteGate;
            note.lengthBeats = noteGate / spb_;
            voice->noteIndex = static_cast<int64_t>(notes_.size());
            voice->start = note.startFrame;
            voice->gate = noteGate;
            voice->released = false;
            voice->age = ++noteCounter_;
            notes_.push_back(note);
        }
    }

    // A polyphonic part's slot for a new note. When every voice of the part still holds a
    // gated note the engine takes the oldest one, which ends that note; otherwise a voice
    // whose note is already released is reused and no sounding note is touched.
    VoiceModel* pickVoice(int32_t u, int64_t frame, double beat) {
        VoiceModel* slots = voices_[u];
        const int32_t count = partVoiceCount[u];
        for (int32_t i = 0; i < count; ++i) {
            if (!gated(slots[i], frame)) return &slots[i];
        }
        VoiceModel* oldest = &slots[0];
        for (int32_t i = 1; i < count; ++i) {
            if (slots[i].age < oldest->age) oldest = &slots[i];
        }
        cut(*oldest, beat);
        return oldest;
    }

    // Ends the voice's note at `beat` when it would sound longer.
    void cut(VoiceModel& voice, double beat) {
        if (voice.noteIndex < 0) return;
        SongNote& note = notes_[static_cast<size_t>(voice.noteIndex)];
        const double end = std::max(beat - note.beat, 0.0);
        if (end < note.lengthBeats) note.lengthBeats = end;
        voice.released = true;
    }

    // The engine releases every synth voice when playback stops.
    void releaseAll(int64_t frame, double beat) {
        for (auto& part : voices_) {
            for (VoiceModel& voice : part) {
                if (gated(voice, frame)) cut(voice, beat);
                voice.released = true;
            }
        }
    }

    const Song& song_;
    const NoteSchedule& schedule_;
    const float* values_;
    double spb_ = 22050.0;
    int32_t runMode_ = 0;
    int32_t transpose_ = 0;
    bool partOn_[trackCount] = {};
    int32_t partOctave_[melodicTrackCount] = {};
    float partLength_[trackCount] = {};
    VoiceModel voices_[melodicTrackCount][voicesPerPart];
    double positionBeats_ = 0.0;
    double windowEndTick_ = 0.0;
    bool windowValid_ = false;
    bool wasActive_ = false;
    int64_t chunk_ = 0;
    uint64_t noteCounter_ = 0;
    std::vector<SongNote> notes_;
};

}  // namespace

double transportBeats(int64_t frame, double tempo, float sampleRate) {
    return static_cast<double>(frame) / samplesPerBeatAt(sampleRate, tempo);
}

int64_t framesBefore(double beats, double tempo, float sampleRate) {
    return std::max<int64_t>(static_cast<int64_t>(std::ceil(beats * samplesPerBeatAt(sampleRate, tempo))) - 1,
                             0);
}

std::vector<SongNote> songNotes(const Song& song, const NoteSchedule& schedule) {
    if (schedule.values == nullptr) return {};
    return Enumerator(song, schedule).run();
}

}  // namespace mpc
