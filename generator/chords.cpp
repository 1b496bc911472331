// Chord progressions: key, mode, template, chord length, extensions, degree repair, chord
// records, voice leading and the chord and key texts, drawn in a fixed order from the harmony
// stream.
#include "generator/chords.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace mpc {

// clang-format off
const int32_t modeOffsets[modeCount][modeDegreeCount] = {
    {0, 2, 4, 5, 7, 9, 11},  // 0 Major
    {0, 2, 3, 5, 7, 8, 10},  // 1 Minor
    {0, 2, 3, 5, 7, 9, 10},  // 2 Dorian
    {0, 2, 4, 5, 7, 9, 10},  // 3 Mixolydian
    {0, 2, 4, 6, 7, 9, 11},  // 4 Lydian
    {0, 1, 3, 5, 7, 8, 10},  // 5 Phrygian
    {0, 2, 3, 5, 7, 8, 11},  // 6 Harm Minor
};
// clang-format on

namespace {

constexpr const char* modeNames[modeCount] = {"Major",  "Minor",    "Dorian",    "Mixolydian",
                                              "Lydian", "Phrygian", "Harm Minor"};

constexpr const char* noteNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};

constexpr int32_t chordLengths[chordLengthCount] = {48, 96, 192};  // ticks per chord

// Voicings are kept inside 53..79; each semitone outside costs this much.
constexpr int voicingTop = 79;
constexpr int voicingBottom = 53;
constexpr float rangePenalty = 3.0f;
constexpr float firstChordCentre = 64.0f;  // the first chord sits around E above middle C

int clampMode(int32_t mode) { return mode < 0 ? 0 : (mode >= modeCount ? modeCount - 1 : mode); }

int mod12(int x) { return ((x % 12) + 12) % 12; }

// Candidate voicing score: range penalty plus either the distance of the centre from 64 (first
// chord) or the summed smallest distances of the notes to the previous voicing.
float voicingScore(const int* notes, int count, const int* previous, int previousCount) {
    int hi = notes[0];
    int lo = notes[0];
    for (int i = 1; i < count; ++i) {
        if (notes[i] > hi) hi = notes[i];
        if (notes[i] < lo) lo = notes[i];
    }
    float score = 0.0f;
    if (hi > voicingTop) score += rangePenalty * static_cast<float>(hi - voicingTop);
    if (lo < voicingBottom) score += rangePenalty * static_cast<float>(voicingBottom - lo);
    if (previousCount == 0) {
        score += std::fabs(static_cast<float>(hi + lo) * 0.5f - firstChordCentre);
    } else {
        for (int i = 0; i < count; ++i) {
            int nearest = 99;
            for (int j = 0; j < previousCount; ++j) {
                const int distance = std::abs(notes[i] - previous[j]);
                if (distance < nearest) nearest = distance;
            }
            score += static_cast<float>(nearest);
        }
    }
    return score;
}

// Chooses the inversion and octave of `chord` closest to the previous voicing and stores it.
void voiceChord(Chord& chord, const int* previous, int previousCount) {
    const int tones = chord.toneCount;
    float best = 1e9f;
    int bestNotes[maxChordTones] = {};
    for (int inversion = 0; inversion < tones; ++inversion) {
        for (int shift = -1; shift <= 1; ++shift) {
            int notes[maxChordTones];
            for (int i = 0; i < tones; ++i) {
                const int tone = i + inversion;
                notes[i] =
                    chord.root + 12 + 12 * shift + chord.intervals[tone % tones] + (tone >= tones ? 12 : 0);
            }
            const float score = voicingScore(notes, tones, previous, previousCount);
            if (score < best) {
                best = score;
                for (int i = 0; i < tones; ++i) bestNotes[i] = notes[i];
            }
        }
    }
    for (int i = 0; i < tones; ++i) chord.voicing[i] = bestNotes[i];
    chord.voicingCount = tones;
}

}  // namespace

const char* modeName(int32_t mode) { return modeNames[clampMode(mode)]; }

const char* noteName(int32_t pitch) { return noteNames[mod12(pitch)]; }

bool triadIsSound(const int32_t offsets[modeDegreeCount], int degree) {
    const int root = offsets[degree % 7];
    const int third = mod12(offsets[(degree + 2) % 7] - root);
    const int fifth = mod12(offsets[(degree + 4) % 7] - root);
    return fifth == 7 && (third == 3 || third == 4);
}

int repairDegree(const int32_t offsets[modeDegreeCount], int degree) {
    if (triadIsSound(offsets, degree)) return degree;
    for (int step : {5, 2, 3}) {
        const int candidate = (degree + step) % 7;
        if (triadIsSound(offsets, candidate)) return candidate;
    }
    return degree;
}

void generateChords(Song& song, Stream& stream, const GenreProfile& profile, bool keyLocked,
                    int32_t lockedKey, int32_t lockedMode) {
    // 1. Key and mode.
    if (keyLocked) {
        song.key = lockedKey;
        song.mode = lockedMode;
    } else {
        song.key = static_cast<int32_t>(drawIndex(stream, 12));
        song.mode = drawWeighted(stream, profile.modeWeights, modeCount);
    }
    const int32_t* offsets = modeOffsets[clampMode(song.mode)];
    for (int i = 0; i < modeDegreeCount; ++i) song.modeIntervals[i] = offsets[i];

    // 2. Template (drawn also with the key locked).
    const uint32_t templateIndex = drawIndex(stream, static_cast<uint32_t>(profile.progressions.size()));
    std::vector<int> degrees;
    if (templateIndex < profile.progressions.size()) {
        const std::vector<int32_t>& source = profile.progressions[templateIndex];
        degrees.assign(source.begin(), source.end());
    }

    // 3. Chord length.
    const int32_t length = chordLengths[drawWeighted(stream, profile.chordLengthWeights, chordLengthCount)];

    // 4. Doubling: half-bar chords play the template followed by a variation of it.
    if (length == chordLengths[0]) {
        const size_t size = degrees.size();
        for (size_t i = 0; i < size; ++i) {
            if (drawUniform(stream) < 0.5f) {
                degrees.push_back(degrees[i]);
            } else {
                degrees.push_back(degrees[drawIndex(stream, static_cast<uint32_t>(size))]);
            }
        }
    }

    // 5. Count.
    song.chordCount =
        degrees.size() > static_cast<size_t>(maxChords) ? maxChords : static_cast<int32_t>(degrees.size());

    // 6. Extensions, common to every chord of the song.
    int32_t toneCount = 3;
    if (drawUniform(stream) < profile.seventhChance) {
        toneCount = drawUniform(stream) < profile.ninthChance ? 5 : 4;
    }

    // 7. Degree repair: every chord is a major or minor triad at its base.
    for (int& degree : degrees) degree = repairDegree(song.modeIntervals, degree);

    // 8. and 9. Chord records, each voiced against the one before it.
    const int* previous = nullptr;
    int previousCount = 0;
    for (int i = 0; i < song.chordCount; ++i) {
        Chord& chord = song.chords[i];
        const int d = degrees[static_cast<size_t>(i)];
        chord.degree = d;
        chord.start = i * length;
        chord.length = length;
        chord.root = song.key + 48 + song.modeIntervals[d];
        chord.toneCount = toneCount;
        for (int m = 0; m < toneCount; ++m) {
            const int e = d + 2 * m;
            chord.intervals[m] = song.modeIntervals[e % 7] + 12 * (e / 7) - song.modeIntervals[d];
        }
        voiceChord(chord, previous, previousCount);
        previous = chord.voicing;
        previousCount = chord.voicingCount;
    }

    // 10. to 12. Loop length and texts.
    song.progressionTicks = song.chordCount * length;
    song.chordsText = chordsText(song);
    song.keyText = keyText(song.key, song.mode);
}

std::string chordName(const Chord& chord) {
    std::string name = noteName(chord.root);
    if (chord.intervals[1] == 3) name += "m";
    if (chord.toneCount >= 4) {
        const bool majorSeventh = chord.intervals[3] == 11;
        if (chord.toneCount >= 5) {
            name += majorSeventh ? "maj9" : "9";
        } else {
            name += majorSeventh ? "maj7" : "7";
        }
    }
    return name;
}

std::string chordsText(const Song& song) {
    std::string text;
    const int count = song.chordCount > maxChords ? maxChords : song.chordCount;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += "  ";
        text += chordName(song.chords[i]);
    }
    return text;
}

std::string keyText(int32_t key, int32_t mode) { return std::string(noteName(key)) + " " + modeName(mode); }

}  // namespace mpc
