// Song construction defaults and reset.
#include <gtest/gtest.h>

#include "generator/song.h"
#include "generator/song_dump.h"

namespace mpc {
namespace {

TEST(SongModel, FreshSongHoldsTheDefaults) {
    const Song song;
    EXPECT_EQ(song.genre, 1);
    EXPECT_EQ(song.key, 9);
    EXPECT_EQ(song.mode, 1);
    const int32_t minor[] = {0, 2, 3, 5, 7, 8, 10};
    for (int i = 0; i < modeDegreeCount; ++i) EXPECT_EQ(song.modeIntervals[i], minor[i]);
    EXPECT_EQ(song.chordCount, 4);
    EXPECT_EQ(song.progressionTicks, 384);
    for (const Chord& c : song.chords) {
        EXPECT_EQ(c.length, 96);
        EXPECT_EQ(c.root, 60);
        EXPECT_EQ(c.toneCount, 3);
        EXPECT_EQ(c.intervals[3], 11);
        EXPECT_EQ(c.intervals[4], 14);
        EXPECT_EQ(c.voicing[2], 67);
        EXPECT_EQ(c.voicing[3], 0);
        EXPECT_EQ(c.voicingCount, 3);
    }
    for (const Track& t : song.tracks) {
        EXPECT_TRUE(t.active);
        EXPECT_EQ(t.loopTicks, 96);
        EXPECT_EQ(t.baseOctave, 5);
        EXPECT_EQ(t.styleName, "-");
        EXPECT_TRUE(t.events.empty());
        EXPECT_EQ(t.patch.polyphony, 4);
        EXPECT_EQ(t.patch.level, 0.7f);
        EXPECT_EQ(t.patch.chordSpread, 0.3f);
    }
    EXPECT_EQ(song.kit.kickPitch, 50.0f);
    EXPECT_EQ(song.kit.percPitch, 600.0f);
    EXPECT_EQ(song.drumGain, 1.0f);
    EXPECT_EQ(song.delayTime, 2);
    EXPECT_EQ(song.drive, 0.15f);
    EXPECT_EQ(song.visualStyle, 1);
    for (int i = 0; i < trackCount; ++i) {
        EXPECT_EQ(song.echoSends[i], 0.0f);
        EXPECT_EQ(song.spaceSends[i], 0.0f);
    }
    EXPECT_TRUE(song.name.empty());
    EXPECT_TRUE(song.chordsText.empty());
    EXPECT_TRUE(song.keyText.empty());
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
