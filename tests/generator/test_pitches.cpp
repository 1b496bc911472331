// Note event pitches: the worked A minor values, transposition and octave settings, folding
// into 24..108, the current chord at any tick, events that sound nothing, and the stable sort.
#include <gtest/gtest.h>

#include <vector>

#include "generator/pitches.h"
#include "generator/song_generator.h"
#include "part_fixtures.h"

namespace mpc {
namespace {

// A minor, chord A minor (degree 0, root 57, 0 3 7) over the whole 384-tick loop; lead on
// octave 5, bass on octave 2, voicing 57 60 64.
Song aMinorSong() {
    Song song;
    // Key 9 puts the tonic on A, so the root 57 is the tonic itself, and degree 0 makes scale step
    // 0 and chord tone 0 the same pitch in the table below.
    song.key = 9;
    song.mode = 1;
    song.chordCount = 1;
    song.progressionTicks = 384;
    Chord& chord = song.chords[0];
    chord.degree = 0;
    chord.start = 0;
    chord.length = 384;
    chord.root = 57;
    chord.intervals[0] = 0;
    chord.intervals[1] = 3;
    chord.intervals[2] = 7;
    chord.toneCount = 3;
    chord.voicing[0] = 57;
    // Close voicing whose last note is E 64, root plus 7. A whole chord event copies these stored
    // notes instead of rebuilding them from root and intervals.
    chord.voicing[1] = 60;
    chord.voicing[2] = 64;
    chord.voicingCount = 3;
    // Octave 5 lifts the root 57 by two octaves to 81, and octave 2 lowers it by one to 45. The
    // expected lead and bass pitches start from these two numbers.
    song.tracks[leadTrack].baseOctave = 5;
    song.tracks[bassTrack].baseOctave = 2;
    return song;
}

NoteEvent event(uint8_t kind, int value, int octave = 0) {
    NoteEvent e;
    e.kind = kind;
    // Value and octave are stored as int8_t, so arguments have to stay within -128..127 to arrive
    // unchanged.
    e.value = static_cast<int8_t>(value);
    e.octave = static_cast<int8_t>(octave);
    return e;
}

// One row of resolver input with the pitches it must give. Chord tones and scale steps split by
// floor division: tone 4 of three is one octave plus tone 1, 81 + 12 + 3 = 96, while step -8 of
// seven is two octaves down plus degree 6, 81 - 24 + 10 = 67.
struct PitchCase {
    const char* what;
    int track;
    uint8_t kind;
    int value;
    int octave;
    int transpose;
    // Whole octaves on top of the event's own octave, while transpose counts semitones. With event
    // octave -1, transpose 2 and part octave 1 the lead root becomes 81 - 12 + 2 + 12 = 83.
    int partOctave;
    // Expected pitches in output order; an empty list means the event must report a count of zero.
    std::vector<int> pitches;
};

// clang-format off
const PitchCase pitchCases[] = {
    {"lead chord tone 0", leadTrack, eventChordTone, 0, 0, 0, 0, {81}},
    {"lead chord tone 4: the third an octave up", leadTrack, eventChordTone, 4, 0, 0, 0, {96}},
    {"negative chord tone reads as tone 0", leadTrack, eventChordTone, -3, 0, 0, 0, {81}},
    {"lead scale step 0", leadTrack, eventScaleStep, 0, 0, 0, 0, {81}},
    {"lead scale step -1 is the G below", leadTrack, eventScaleStep, -1, 0, 0, 0, {79}},
    {"scale step -8: degree 6 two octaves down", leadTrack, eventScaleStep, -8, 0, 0, 0, {67}},
    {"scale step 9: degree 2 an octave up", leadTrack, eventScaleStep, 9, 0, 0, 0, {96}},
    {"bass root", bassTrack, eventBassAnchor, 0, 0, 0, 0, {45}},
    {"bass fifth", bassTrack, eventBassAnchor, 1, 0, 0, 0, {52}},
    {"bass octave", bassTrack, eventBassAnchor, 2, 0, 0, 0, {57}},
    {"unknown anchor reads as root", bassTrack, eventBassAnchor, 5, 0, 0, 0, {45}},
    {"whole chord sounds the voicing", chordsTrack, eventWholeChord, 0, 0, 0, 0, {57, 60, 64}},
    {"event octave, transpose and part octave add up", leadTrack, eventChordTone, 0, -1, 2, 1, {83}},
    {"bass anchor with event octave", bassTrack, eventBassAnchor, 0, 1, -3, 0, {54}},
    {"whole chord ignores event and base octave", chordsTrack, eventWholeChord, 0, 3, 3, -1,
     {48, 51, 55}},
    {"drum hits sound no pitch", drumsTrack, eventDrumHit, 0, 0, 0, 0, {}},
    {"unknown kinds sound nothing", leadTrack, 9, 0, 0, 0, 0, {}},
};
// clang-format on

TEST(ResolvePitches, EventKindsResolveAgainstChordAndMode) {
    const Song song = aMinorSong();
    for (const PitchCase& c : pitchCases) {
        int pitches[maxEventPitches] = {};
        // Tick 100 lies inside the only chord, which spans 0..384, so chord choice plays no part
        // in these rows.
        const int count = resolvePitches(song, c.track, event(c.kind, c.value, c.octave), 100, c.transpose,
                                         c.partOctave, pitches);
        // Has to be fatal, because the loop below indexes the expected list by the returned count
        // and would run past its end if the count were too large.
        ASSERT_EQ(count, static_cast<int>(c.pitches.size())) << c.what;
        for (int i = 0; i < count; ++i) EXPECT_EQ(pitches[i], c.pitches[i]) << c.what;
    }
}

TEST(ResolvePitches, PitchesFoldByWholeOctavesInto24To108) {
    struct Case {
        int in;
        int out;
    };
    // Folding moves by 12 until the value is in range, and both limits belong to the range. So 121
    // passes 109, still too high, and stops at 97, while -40 needs six octaves up to reach 32.
    const Case cases[] = {{8, 32},   {121, 97}, {24, 24},   {108, 108}, {23, 35},
                          {109, 97}, {-40, 32}, {250, 106}, {60, 60}};
    for (const Case& c : cases) EXPECT_EQ(foldPitch(c.in), c.out) << c.in;

    // Through resolution: a lead tone pushed five octaves up or down still lands in range.
    const Song song = aMinorSong();
    // Five octaves up from 81 is 141, which folds down to 105; five down is 21, which folds up to
    // 33.
    for (int partOctave : {-9, -5, 5, 9}) {
        int pitches[maxEventPitches];
        ASSERT_EQ(resolvePitches(song, leadTrack, event(eventChordTone, 0), 0, 0, partOctave, pitches), 1);
        EXPECT_GE(pitches[0], lowestPitch);
        EXPECT_LE(pitches[0], highestPitch);
        // A remainder of zero shows the pitch is still an A, so it was moved by whole octaves and
        // not clamped to a limit. It holds for pitches below 81 too, since a negative multiple of
        // 12 also leaves zero.
        EXPECT_EQ((pitches[0] - 81) % 12, 0);
    }
}

// Four one-bar chords: C F G Am in C major.
Song fourChordSong() {
    // Four chords of 96 ticks give a 384-tick loop with chords starting at 0, 96, 192 and 288.
    Song song = testing_parts::harmonySong({0, 3, 4, 5}, 96, 0, 0);
    song.tracks[bassTrack].baseOctave = 2;
    return song;
}

TEST(CurrentChord, TicksWrapIntoTheProgression) {
    const Song song = fourChordSong();
    struct Case {
        // Ticks are 64-bit and may be negative. Wrapping has to give a non-negative remainder: -1
        // becomes 383, in the last chord, where a plain C++ remainder would stay at -1.
        int64_t tick;
        int chord;
    };
    // clang-format off
    const Case cases[] = {{0, 0},   {95, 0},   {96, 1},
                          {383, 3}, {400, 0},  {500, 1},
                          {-1, 3},  {-384, 0}, {384 * 1000 + 200, 2}};
    // clang-format on
    for (const Case& c : cases) {
        // Compares addresses, so the result must be a reference to the song's own chord entry. An
        // equal-looking copy would not pass, and the reference lasts only as long as the song.
        EXPECT_EQ(&currentChord(song, c.tick), &song.chords[c.chord]) << c.tick;
    }
}

TEST(CurrentChord, EmptyOrZeroLengthProgressionFallsBackSafely) {
    Song song = fourChordSong();
    song.progressionTicks = 0;  // ticks are then read as they are
    EXPECT_EQ(&currentChord(song, 200), &song.chords[2]);
    // With no wrapping, a tick past the end of the last chord stays on that chord.
    EXPECT_EQ(&currentChord(song, 5000), &song.chords[3]);
    // The chord entries still hold their data here, but the count decides: with none in use the
    // first entry is returned, so callers get a valid reference in any case.
    song.chordCount = 0;
    EXPECT_EQ(&currentChord(song, 200), &song.chords[0]);
}

TEST(ResolvePitches, EventsResolveAgainstTheChordAtTheirTick) {
    const Song song = fourChordSong();
    // The bass root follows the chords C F G A, also one loop later.
    const int roots[] = {36, 41, 43, 45};
    for (int bar = 0; bar < 8; ++bar) {
        int pitches[maxEventPitches];
        // Bars 4 to 7 lie beyond the loop: bar 4 asks for tick 394, which wraps to 10 and so finds
        // the first chord again.
        ASSERT_EQ(resolvePitches(song, bassTrack, event(eventBassAnchor, 0), bar * 96 + 10, 0, 0, pitches),
                  1);
        EXPECT_EQ(pitches[0], roots[bar % 4]) << bar;
    }
}

TEST(ResolvePitches, MalformedInputSoundsNothingOrStaysInBounds) {
    Song song = aMinorSong();
    int pitches[maxEventPitches] = {};
    EXPECT_EQ(resolvePitches(song, -1, event(eventChordTone, 0), 0, 0, 0, pitches), 0);
    // The track count is one past the last valid index, so this covers the upper bound as -1
    // covers the lower.
    EXPECT_EQ(resolvePitches(song, trackCount, event(eventChordTone, 0), 0, 0, 0, pitches), 0);

    song.chords[0].voicingCount = 0;
    EXPECT_EQ(resolvePitches(song, chordsTrack, event(eventWholeChord, 0), 0, 0, 0, pitches), 0);
    song.chords[0].voicingCount = -4;
    EXPECT_EQ(resolvePitches(song, chordsTrack, event(eventWholeChord, 0), 0, 0, 0, pitches), 0);

    // A record claiming more notes than its arrays hold is read only as far as they go.
    song.chords[0].voicingCount = 40;
    // The caller's buffer has exactly this many slots, so the count must be capped for writing as
    // well as for reading.
    EXPECT_EQ(resolvePitches(song, chordsTrack, event(eventWholeChord, 0), 0, 0, 0, pitches),
              maxEventPitches);
    song.chords[0].toneCount = 40;
    // Fills the remaining interval slots, so that a tone count of 40, limited to the array, reads
    // as a chord of five known tones.
    song.chords[0].intervals[3] = 10;
    song.chords[0].intervals[4] = 14;
    ASSERT_EQ(resolvePitches(song, leadTrack, event(eventChordTone, 5), 0, 0, 0, pitches), 1);
    EXPECT_EQ(pitches[0], 93);     // tone 5 of a five-tone chord: the root an octave up
    song.chords[0].toneCount = 0;  // no tones: every index reads the root
    ASSERT_EQ(resolvePitches(song, leadTrack, event(eventChordTone, 2), 0, 0, 0, pitches), 1);
    // Without tones each index step counts as a full octave, so tone 2 gives 81 + 24 = 105, and
    // there is no division by zero.
    EXPECT_EQ(pitches[0], 105);
}

NoteEvent at(int32_t start, uint8_t marker) {
    NoteEvent e;
    e.start = start;
    // Velocity serves as a label here: it lets a test tell apart events that share a start.
    e.velocity = marker;
    return e;
}

TEST(SortEvents, AscendingStartsAndEqualStartsKeepTheirGeneratedOrder) {
    Track track;
    const int32_t starts[] = {96, 0, 48, 0, 96, 6, 0, 48, 3, 96};
    for (uint8_t i = 0; i < 10; ++i) track.events.push_back(at(starts[i], i));
    sortEvents(track);
    const int32_t sortedStarts[] = {0, 0, 0, 3, 6, 48, 48, 96, 96, 96};
    // Original positions in sorted order. Start 0 occurs at positions 1, 3 and 6, and these must
    // come out in that order; the same goes for 48 at 2 and 7.
    const uint8_t order[] = {1, 3, 6, 8, 5, 2, 7, 0, 4, 9};
    ASSERT_EQ(track.events.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(track.events[i].start, sortedStarts[i]);
        EXPECT_EQ(track.events[i].velocity, order[i]) << "position " << i;
    }
}

TEST(SortEvents, LongListsWithManyEqualStartsStayStableAndSortingAgainChangesNothing) {
    // Long enough that an unstable library sort would partition and reorder equal starts.
    Track track;
    for (int32_t i = 0; i < 400; ++i) {
        // The starts cycle through 0, 12, 24, 6, 18, so each of the five values occurs 80 times
        // and is spread over the whole list.
        NoteEvent e = at(((i * 7) % 5) * 6, 0);
        e.length = i;  // generation order
        track.events.push_back(e);
    }
    sortEvents(track);
    for (size_t i = 1; i < track.events.size(); ++i) {
        const NoteEvent& a = track.events[i - 1];
        const NoteEvent& b = track.events[i];
        ASSERT_LE(a.start, b.start);
        if (a.start == b.start) {
            // Strictly less, because each length is a unique generation index; among equal starts
            // it must keep rising.
            ASSERT_LT(a.length, b.length) << "position " << i;
        }
    }
    const std::vector<NoteEvent> once = track.events;
    sortEvents(track);
    for (size_t i = 0; i < once.size(); ++i) EXPECT_EQ(track.events[i].length, once[i].length);
}

TEST(SortEvents, GeneratedSongsHoldEveryTrackInAscendingOrder) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SongRequest request;
        request.seed = seed;
        request.harmonySeed = hashWord(seed, 11);
        request.mixSeed = hashWord(seed, 13);
        for (int i = 0; i < trackCount; ++i) {
            request.soundSeeds[i] = hashWord(seed, 100u + static_cast<uint32_t>(i));
            request.patternSeeds[i] = hashWord(seed, 200u + static_cast<uint32_t>(i));
        }
        // Maps the seeds onto genres 1 to 11, and 40 seeds reach each genre at least three times.
        request.genre = static_cast<int32_t>(seed % 11) + 1;
        Song song;
        generateSong(request, song, false, 0, 0);
        for (const Track& track : song.tracks) {
            // Starting at 1 compares neighbours without computing size minus one, which would wrap
            // around for an empty track.
            for (size_t i = 1; i < track.events.size(); ++i) {
                EXPECT_LE(track.events[i - 1].start, track.events[i].start);
            }
        }
    }
}

}  // namespace
}  // namespace mpc
