// Note starts of a playback run, enumerated chunk by chunk with the engine's own note plan
// (engine/note_plan.h), and the voice decisions that shape note lengths.
#include "engine/song_notes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/conversions.h"
#include "engine/engine_constants.h"
#include "engine/note_plan.h"
#include "engine/schedule_rules.h"

namespace mpc {

namespace {

// The export's run: the note plan's chunk step and slots over a book of SongNotes, lengths in
// beats from each note's musical start.
class Enumerator {
public:
    Enumerator(const Song& song, const NoteSchedule& schedule)
        : song_(song), schedule_(schedule), values_(schedule.values) {
        spb_ = samplesPerBeatAt(schedule.sampleRate, schedule.tempo);
        drive_.runMode = roundValue(values_[paramRun]);
        drive_.hostPlaying = schedule.hostPlaying;
        drive_.play = on(values_[paramPlay]);
        drive_.heldCount = 0;  // no keys are held, so "Pad Hold" never plays
        drive_.samplesPerBeat = spb_;
        for (int32_t i = 0; i < trackCount; ++i) {
            partOn_[i] = partPlays(&song, values_, i);
            if (i < melodicTrackCount) partOctave_[i] = roundValue(values_[paramOctave + i]);
            partLength_[i] = partLengthScale(values_[paramLength + i]);
        }
        transpose_ = roundValue(values_[paramKeyShift]);  // no keys are held
    }

    std::vector<SongNote> run() {
        // The engine's chunks lie on its own frame count whatever the blocks, and a run that starts
        // on a fresh engine puts its first chunk on frame 0. The last chunk is cut at the end, so
        // no note at or after it is listed (the engine mixes the whole chunk, a little ahead).
        const int64_t total = std::max<int64_t>(schedule_.frames, 0);
        for (int64_t first = 0; first < total; first += chunkFrames) {
            const auto n = static_cast<int32_t>(std::min<int64_t>(chunkFrames, total - first));
            first_ = first;
            planChunk(*this, &song_, n, transportBeats(first, schedule_.tempo, schedule_.sampleRate), values_,
                      drive_, ChunkClock{positionBeats_, windowEndTick_, windowValid_, wasActive_});
            ++chunk_;
        }
        return std::move(notes_);
    }

    // The chunk step's player.
    void stopped(double beat) {  // the engine releases every synth voice when playback stops
        for (auto& part : voices_) {
            for (LengthSlot& voice : part) {
                if (gatedAt(voice, static_cast<uint64_t>(first_))) cutAt(voice.note, beat);
                voice.released = true;
            }
        }
    }
    void gated(bool) {}
    const double* catchUp() const { return nullptr; }
    void opened(const TickWindow&, double) {}
    bool plays(int32_t u) const { return partOn_[u]; }
    void play(int32_t u, const NoteEvent& event, double t, int32_t offset, double onset) {
        if (u == drumsTrack) {
            SongNote note;
            note.part = u;
            note.note = 36 + 4 * event.value;
            note.drumVoice = event.value;
            note.velocity = event.velocity;
            note.amplitude = event.velocity / 127.0f;
            note.chunk = chunk_;
            note.startFrame = first_ + offset;  // a hit starts on its frame inside the chunk
            note.tick = t;
            note.beat = t / ticksPerBeat;
            note.lengthBeats = static_cast<double>(std::max<int32_t>(event.length, 0)) / ticksPerBeat;
            notes_.push_back(note);
            return;
        }
        const PartPlan plan{transpose_, partOctave_[u], partLength_[u], spb_, schedule_.sampleRate};
        LengthSlots<Enumerator> slots{*this, voices_[u], static_cast<uint64_t>(first_), noteCounter_};
        planEvent(slots, song_, u, event, t, offset, onset, plan);
    }

    // The slots' book.
    int64_t add(const PlannedNote& planned, bool tie, int64_t tiedFrom) {
        const NoteEvent& event = *planned.event;
        SongNote note;
        note.part = planned.part;
        note.note = planned.pitch;
        note.velocity = event.velocity;
        note.chunk = chunk_;
        note.tick = planned.tick;
        note.beat = beatOf(planned);
        if (tie) {  // the sounding voice takes the new pitch and gate at the chunk start
            note.legato = true;
            note.slideFrom = tiedFrom;
            note.amplitude = event.velocity / 127.0f;
            note.startFrame = first_;
            note.gateFrames = planned.gate;
        } else {
            note.amplitude = noteVelocity(event);
            note.startFrame = first_ + planned.wait;
            note.gateFrames = planned.startGate;
        }
        note.lengthBeats = note.gateFrames / spb_;
        notes_.push_back(note);
        return static_cast<int64_t>(notes_.size()) - 1;
    }
    void cut(int64_t id, const PlannedNote& by) { cutAt(id, beatOf(by)); }

private:
    // A note's musical start in beats: its tick and its strum.
    double beatOf(const PlannedNote& note) const {
        return note.tick / ticksPerBeat + static_cast<double>(note.strum) / spb_;
    }

    // Ends note id at `beat` when it would sound longer.
    void cutAt(int64_t id, double beat) {
        SongNote& note = notes_[static_cast<size_t>(id)];
        const double end = std::max(beat - note.beat, 0.0);
        if (end < note.lengthBeats) note.lengthBeats = end;
    }

    const Song& song_;
    const NoteSchedule& schedule_;
    const float* values_;
    double spb_ = 22050.0;
    ChunkDrive drive_;
    int32_t transpose_ = 0;
    bool partOn_[trackCount] = {};
    int32_t partOctave_[melodicTrackCount] = {};
    float partLength_[trackCount] = {};
    LengthSlot voices_[melodicTrackCount][voicesPerPart];
    double positionBeats_ = 0.0;
    double windowEndTick_ = 0.0;
    bool windowValid_ = false;
    bool wasActive_ = false;
    int64_t first_ = 0;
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
