// The song model: what every song satisfies, fresh or composed, and reset.
#include <gtest/gtest.h>

#include "generator/chords.h"
#include "generator/genre_profiles.h"
#include "generator/request.h"
#include "generator/song.h"
#include "generator/song_dump.h"
#include "generator/song_generator.h"

namespace mpc {
namespace {

// What every song must satisfy, a fresh one as much as a composed one: its mode intervals are its
// mode's row of the mode table, its chord lengths add up to the progression and each chord lies
// inside it, in order (voicing inside the MIDI range, as many voiced notes as tones), and its
// tracks are playable (loops of at least one step, events inside the loop, polyphony and level
// positive, a delay time among the six choices).
::testing::AssertionResult isCoherent(const Song& song) {
    if (song.mode < 0 || song.mode >= modeCount) return ::testing::AssertionFailure() << "mode " << song.mode;
    for (int i = 0; i < modeDegreeCount; ++i) {
        if (song.modeIntervals[i] != modeOffsets[song.mode][i]) {
            return ::testing::AssertionFailure() << "mode interval " << i << " of mode " << song.mode;
        }
    }
    if (song.key < 0 || song.key > 11) return ::testing::AssertionFailure() << "key " << song.key;
    if (song.chordCount < 1 || song.chordCount > maxChords) {
        return ::testing::AssertionFailure() << "chord count " << song.chordCount;
    }
    int32_t tick = 0;
    int32_t lastStart = 0;
    for (int i = 0; i < song.chordCount; ++i) {
        const Chord& c = song.chords[i];
        if (c.start < lastStart || c.length <= 0 || c.start + c.length > song.progressionTicks) {
            return ::testing::AssertionFailure() << "chord " << i << " timing";
        }
        lastStart = c.start;
        if (c.toneCount < 3 || c.toneCount > maxChordTones || c.voicingCount != c.toneCount) {
            return ::testing::AssertionFailure() << "chord " << i << " tones";
        }
        for (int v = 0; v < c.voicingCount; ++v) {
            if (c.voicing[v] < 0 || c.voicing[v] > 127)
                return ::testing::AssertionFailure() << "chord " << i << " voicing";
        }
        tick += c.length;
    }
    if (song.progressionTicks != tick)
        return ::testing::AssertionFailure() << "progression " << song.progressionTicks;
    for (int t = 0; t < trackCount; ++t) {
        const Track& track = song.tracks[t];
        if (track.loopTicks < ticksPerStep) return ::testing::AssertionFailure() << "track " << t << " loop";
        for (const NoteEvent& e : track.events) {
            if (e.start < 0 || e.start >= track.loopTicks)
                return ::testing::AssertionFailure() << "track " << t << " event";
        }
        if (t < melodicTrackCount && (track.patch.polyphony < 1 || !(track.patch.level > 0.0f))) {
            return ::testing::AssertionFailure() << "track " << t << " patch";
        }
    }
    if (!(song.drumGain > 0.0f) || song.delayTime < 0 || song.delayTime > 5) {
        return ::testing::AssertionFailure() << "mix";
    }
    return ::testing::AssertionSuccess();
}

TEST(SongModel, FreshAndComposedSongsAreCoherent) {
    EXPECT_TRUE(isCoherent(Song{})) << "fresh song";
    SongRequest previous;
    for (int32_t genre = 1; genre <= 11; ++genre) {
        for (uint32_t seed : {0x3C7A91D6u, 0x00000001u, 0xFFFFFFFFu}) {
            const SongRequest request = deriveRequest(seed, genre, nullptr, false, previous);
            Song song;
            generateSong(request, song, false, 0, 0);
            EXPECT_TRUE(isCoherent(song)) << "genre " << genre << " seed " << seed;
        }
    }
}

TEST(SongModel, ResetEqualsAFreshSongAndReleasesWhatItHeld) {
    Song song;
    song.genre = 6;
    song.key = 2;
    song.chords[7].root = 40;
    song.chordCount = 8;
    song.name = "DARK DRIP";
    song.chordsText = "Am7  Dm7";
    song.keyText = "A Minor";
    song.delayMix = 0.9f;
    song.echoSends[2] = 0.5f;
    for (Track& t : song.tracks) {
        t.active = false;
        t.styleName = "Something long enough to live on the heap, not in place";
        t.patch.kind = kind808;
        t.events.resize(1000);
        t.strumMs = 20.0f;
    }
    resetSong(song);
    EXPECT_EQ(dumpSong(song), dumpSong(Song{}));
    for (const Track& t : song.tracks) {
        EXPECT_EQ(t.events.capacity(), 0u);
        EXPECT_EQ(t.styleName, "-");
    }
}

}  // namespace
}  // namespace mpc
