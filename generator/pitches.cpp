// Pitch resolution of note events against the current chord or the song's mode, and the stable
// ordering of a track's events by start.
#include "generator/pitches.h"

#include <algorithm>

#include "generator/part_events.h"

namespace mpc {

namespace {

// The chord's tone and voicing counts as array bounds: a record that claims more than the
// arrays hold is read only as far as they go.
int boundedCount(int32_t count) { return count < 0 ? 0 : (count > maxChordTones ? maxChordTones : count); }

int floorDiv(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

const Chord& currentChord(const Song& song, int64_t tick) {
    const int64_t position = loopPosition(tick, song.progressionTicks);
    const int count = song.chordCount > maxChords ? maxChords : song.chordCount;
    for (int i = count - 1; i >= 0; --i) {
        if (song.chords[i].start <= position) return song.chords[i];
    }
    return song.chords[0];
}

int foldPitch(int pitch) {
    if (pitch < lowestPitch) return pitch + 12 * ((lowestPitch - pitch + 11) / 12);
    if (pitch > highestPitch) return pitch - 12 * ((pitch - highestPitch + 11) / 12);
    return pitch;
}

int resolvePitches(const Song& song, int trackIndex, const NoteEvent& event, int64_t tick, int transpose,
                   int partOctave, int pitches[maxEventPitches]) {
    if (trackIndex < 0 || trackIndex >= trackCount) return 0;
    const Chord& chord = currentChord(song, tick);
    const int octave = partOctave + event.octave + song.tracks[trackIndex].baseOctave;
    int count = 0;
    switch (event.kind) {
        case eventChordTone: {
            const int h = event.value < 0 ? 0 : event.value;
            const int g = chord.toneCount < 1 ? 1 : boundedCount(chord.toneCount);
            pitches[count++] = 12 * (octave + h / g) + transpose + chord.root + chord.intervals[h % g] - 36;
            break;
        }
        case eventScaleStep: {
            const int f = event.value;
            const int g = floorDiv(f, 7);
            pitches[count++] = 12 * (octave + g) + transpose + song.key + song.modeIntervals[f - 7 * g] + 12;
            break;
        }
        case eventBassAnchor: {
            const int a = event.value == 1 ? chord.intervals[2] : (event.value == 2 ? 12 : 0);
            const int rootClass = static_cast<int>(loopPosition(chord.root, 12));
            pitches[count++] = 12 * octave + transpose + a + rootClass + 12;
            break;
        }
        case eventWholeChord: {
            const int notes = boundedCount(chord.voicingCount);
            for (int i = 0; i < notes; ++i) {
                pitches[count++] = chord.voicing[i] + transpose + 12 * partOctave;
            }
            break;
        }
        default:  // drum hits are played by the drum voices; other kinds sound nothing
            return 0;
    }
    for (int i = 0; i < count; ++i) pitches[i] = foldPitch(pitches[i]);
    return count;
}

void sortEvents(Track& track) {
    std::stable_sort(track.events.begin(), track.events.end(),
                     [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; });
}

}  // namespace mpc
