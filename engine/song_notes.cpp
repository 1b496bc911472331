// Note starts of a playback run, enumerated chunk by chunk with the engine's own window,
// density, swing, pitch and gate rules, and the voice decisions that shape note lengths.
#include "engine/song_notes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/conversions.h"
#include "engine/engine_constants.h"
#include "generator/pitches.h"

namespace mpc {

namespace {

// The engine's scheduling constants (engine/playback.cpp).
constexpr double lowestTempo = 30.0;
constexpr double highestTempo = 300.0;
constexpr int32_t shortestGate = 16;      // samples
constexpr float densityTolerance = 1.0e-6f;
constexpr double wrapTolerance = 1.0e-9;
constexpr float unaccented = 0.92f;
constexpr double candidateMargin = 1.0e-3;  // ticks; candidates get the exact test afterwards

double samplesPerBeat(double tempo, float sampleRate) {
    if (!std::isfinite(tempo)) tempo = 120.0;
    return static_cast<double>(sampleRate) * 60.0 / std::clamp(tempo, lowestTempo, highestTempo);
}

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

// Per-part event candidates: the starts (swing included) of the events that pass density,
// sorted, so a chunk's window finds its few events by binary search.
struct PartEvents {
    struct Entry {
        double start;
        int32_t index;  // position in the track's list
    };
    std::vector<Entry> inLoop;   // starts within [0, loop)
    std::vector<int32_t> other;  // starts outside the loop: always tested
    double loop = 1.0;
};

class Enumerator {
public:
    Enumerator(const Song& song, const NoteSchedule& schedule)
        : song_(song), schedule_(schedule), values_(schedule.values) {
        spb_ = samplesPerBeat(schedule.tempo, schedule.sampleRate);
        runMode_ = roundValue(values_[valueRun]);
        for (int32_t i = 0; i < trackCount; ++i) {
            const bool unmuted = values_[valueMute + i] < 0.5f;
            if (i < melodicTrackCount) {
                partOn_[i] = unmuted && song.tracks[i].active;
                partOctave_[i] = roundValue(values_[valueOctave + i]);
            } else {
                partOn_[i] = song.tracks[i].active == 1 && unmuted && on(values_[valueDrumsOn]);
            }
            partLength_[i] = std::pow(2.0f, (values_[valueLength + i] - 0.5f) * 3.0f);
        }
        const float density = values_[valueDensity];
        const double swing = values_[valueSwing];
        for (int32_t u = 0; u < trackCount; ++u) {
            const Track& track = song.tracks[u];
            PartEvents& part = events_[u];
            part.loop = std::max(track.loopTicks, 1);
            for (size_t k = 0; k < track.events.size(); ++k) {
                const NoteEvent& event = track.events[k];
                if (!(event.threshold <= density + densityTolerance)) continue;
                double s = event.start;
                if (event.start % 12 == 6) s += 3.0 * swing;
                if (s >= 0.0 && s < part.loop) {
                    part.inLoop.push_back({s, static_cast<int32_t>(k)});
                } else {
                    part.other.push_back(static_cast<int32_t>(k));
                }
            }
            std::sort(part.inLoop.begin(), part.inLoop.end(),
                      [](const PartEvents::Entry& a, const PartEvents::Entry& b) {
                          return a.start < b.start || (a.start == b.start && a.index < b.index);
                      });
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
    // The engine's schedule step for one chunk of n frames starting at frame `first`.
    void scheduleChunk(int64_t first, int32_t n, double chunkBeats) {
        const bool play = on(values_[valuePlay]);
        const bool hostPlaying = schedule_.hostPlaying;
        double start = hostPlaying ? chunkBeats : positionBeats_;
        bool active = play;
        if (runMode_ == 1) {
            start = chunkBeats;
            active = hostPlaying && play;
        } else if (runMode_ == 2) {
            active = false;  // "Pad Hold" plays only while keys are held, and none are
        }
        positionBeats_ = start + n / spb_;
        if (!active && wasActive_) releaseAll(first, start);
        wasActive_ = active;
        if (!active) {
            windowValid_ = false;
            return;
        }
        double from = start * ticksPerBeat;
        if (windowValid_ && std::fabs(from - windowEndTick_) < 1.0) from = windowEndTick_;
        const double to = positionBeats_ * ticksPerBeat;
        windowEndTick_ = to;
        windowValid_ = true;

        for (int32_t u = 0; u < trackCount; ++u) {
            if (!partOn_[u]) continue;
            for (int32_t k : candidates(u, from, to)) {
                const NoteEvent& event = song_.tracks[u].events[static_cast<size_t>(k)];
                double s = event.start;
                if (event.start % 12 == 6) s += 3.0 * static_cast<double>(values_[valueSwing]);
                const double loop = events_[u].loop;
                const double t = s + loop * std::ceil((from - s) / loop - wrapTolerance);
                if (from <= t && t < to) {
                    const int32_t offset = std::min(
                        truncTo<int32_t>((t - from) / ticksPerBeat * spb_), n - 1);
                    playEvent(u, event, t, offset, first);
                }
            }
        }
    }

    // Events of part u that may occur in [from, to), in list order.
    const std::vector<int32_t>& candidates(int32_t u, double from, double to) {
        const PartEvents& part = events_[u];
        scratch_.clear();
        const double width = to - from;
        if (width + 2.0 * candidateMargin >= part.loop) {
            for (const auto& entry : part.inLoop) scratch_.push_back(entry.index);
        } else {
            const double folded = from - part.loop * std::floor(from / part.loop);
            const auto collect = [&](double lo, double hi) {
                auto it = std::lower_bound(
                    part.inLoop.begin(), part.inLoop.end(), lo,
                    [](const PartEvents::Entry& e, double value) { return e.start < value; });
                for (; it != part.inLoop.end() && it->start < hi; ++it) scratch_.push_back(it->index);
            };
            const double lo = folded - candidateMargin;
            const double hi = folded + width + candidateMargin;
            collect(lo, hi);
            if (hi > part.loop) collect(lo - part.loop, hi - part.loop);  // window wraps the loop end
            if (lo < 0.0) collect(lo + part.loop, hi + part.loop);
        }
        scratch_.insert(scratch_.end(), part.other.begin(), part.other.end());
        std::sort(scratch_.begin(), scratch_.end());
        scratch_.erase(std::unique(scratch_.begin(), scratch_.end()), scratch_.end());
        return scratch_;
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
            note.startFrame = first;  // drum hits start at the beginning of the chunk
            note.tick = t;
            note.beat = beat;
            note.lengthBeats = static_cast<double>(std::max<int32_t>(event.length, 0)) / ticksPerBeat;
            notes_.push_back(note);
            return;
        }
        int pitches[maxEventPitches];
        const int count = resolvePitches(song_, u, event, truncTo<int32_t>(t), transpose_,
                                         partOctave_[u], pitches);
        const Track& track = song_.tracks[u];
        const float g = partLength_[u];
        int32_t gate = truncTo<int32_t>(spb_ / ticksPerBeat * event.length * g);
        if (gate <= shortestGate) gate = shortestGate;
        gate += offset;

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
            note.amplitude = (event.flags & flagAccent) != 0 ? velocity : velocity * unaccented;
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
    PartEvents events_[trackCount];
    VoiceModel voices_[melodicTrackCount][voicesPerPart];
    double positionBeats_ = 0.0;
    double windowEndTick_ = 0.0;
    bool windowValid_ = false;
    bool wasActive_ = false;
    int64_t chunk_ = 0;
    uint64_t noteCounter_ = 0;
    std::vector<int32_t> scratch_;
    std::vector<SongNote> notes_;
};

}  // namespace

double transportBeats(int64_t frame, double tempo, float sampleRate) {
    return static_cast<double>(frame) / samplesPerBeat(tempo, sampleRate);
}

int64_t framesBefore(double beats, double tempo, float sampleRate) {
    return std::max<int64_t>(static_cast<int64_t>(std::ceil(beats * samplesPerBeat(tempo, sampleRate))) - 1, 0);
}

std::vector<SongNote> songNotes(const Song& song, const NoteSchedule& schedule) {
    if (schedule.values == nullptr) return {};
    return Enumerator(song, schedule).run();
}

}  // namespace mpc
