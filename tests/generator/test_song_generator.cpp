// The song generator driver: the worked songs, reproducibility, and the rules that tie styles,
// kinds, patches, sends and names together over a spread of requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "generator/chords.h"
#include "generator/genre_profiles.h"
#include "generator/lead.h"
#include "generator/pitches.h"
#include "generator/request.h"
#include "generator/song.h"
#include "generator/song_dump.h"
#include "generator/song_generator.h"
#include "generator/stream.h"

namespace mpc {
namespace {

// Checks the song driver end to end: a request is derived from a seed and a genre, generateSong
// turns it into a song, and the song is compared with worked values, with another song or with its
// genre's profile. The helper below builds requests without locks, each from the initial request,
// so a test differs only in the seed and genre it names. The rules that tie fields together sit in
// expectConsistentSong, which the sweep over all genres applies to each song it makes. Other tests
// replay a pattern stream by hand to tell which draws the driver took.
SongRequest derived(uint32_t seed, int32_t genre) {
    return deriveRequest(seed, genre, nullptr, false, initialRequest());
}

// Both rows share one seed, so what differs between the two songs comes from the genre alone.
TEST(SongGenerator, WorkedSongsComeOutAsDocumented) {
    const struct {
        int32_t genre;
        const char* name;
        int32_t key, mode;
        const char* keyText;
        const char* chords;
        int32_t leadStyle, leadKind;
        int32_t bassStyle, bassKind;
        int32_t textureStyle;
        // clang-format off
    } cases[] = {
        {genreHyperpop, "BUBBLEGUM PIXEL", 9, 0, "A Major", "Amaj7  F#m7  Dmaj7  E7",
         leadStyleChipArp, kindChip, bassStyle808Slides, kind808, textureStyleVoxChops},
        {genreTrap, "SLIME MOON", 9, 1, "A Minor", "Am7  Dm7  Fmaj7  Em7", leadStyleChipArp,
         kindChip, bassStyle808Slides, kind808, textureStyleDrone},
    };
    // clang-format on
    for (const auto& c : cases) {
        Song song;
        // The lock flag is false, so the two trailing zeros are not taken as key and mode: the
        // expected key is 9 (A), where a locked 0 would give C.
        generateSong(derived(0x12345678u, c.genre), song, false, 0, 0);
        EXPECT_EQ(song.genre, c.genre);
        EXPECT_EQ(song.name, c.name);
        EXPECT_EQ(song.key, c.key);
        EXPECT_EQ(song.mode, c.mode);
        EXPECT_EQ(song.keyText, c.keyText);
        EXPECT_EQ(song.chordsText, c.chords);
        EXPECT_EQ(song.tracks[leadTrack].styleIndex, c.leadStyle) << c.name;
        EXPECT_EQ(song.tracks[leadTrack].patch.kind, c.leadKind) << c.name;
        EXPECT_EQ(song.tracks[bassTrack].styleIndex, c.bassStyle) << c.name;
        EXPECT_EQ(song.tracks[bassTrack].patch.kind, c.bassKind) << c.name;
        EXPECT_EQ(song.tracks[textureTrack].styleIndex, c.textureStyle) << c.name;
    }
    // The Hyperpop song's remaining documented facts.
    Song song;
    // With genre 0 the seed settles the genre. Getting the same name as the table's first row
    // shows that the song matches the one made by asking for Hyperpop outright.
    generateSong(derived(0x12345678u, 0), song, false, 0, 0);  // "Any" resolves to Hyperpop
    EXPECT_EQ(song.name, "BUBBLEGUM PIXEL");
    EXPECT_EQ(song.tracks[chordsTrack].styleName, "Chops");
    EXPECT_EQ(song.tracks[chordsTrack].patch.kind, kindFm);
    EXPECT_EQ(song.tracks[leadTrack].styleName, "Chip Arp");
    EXPECT_EQ(song.tracks[bassTrack].styleName, "808 Slides");
    EXPECT_EQ(song.tracks[textureTrack].styleName, "Vox Chops");
    EXPECT_EQ(song.tracks[textureTrack].patch.kind, kindVox);
    EXPECT_EQ(song.delayTime, 5);
    EXPECT_EQ(song.visualStyle, 6);
}

// A caller may pass a song that is already filled, so generateSong has to overwrite or clear
// whatever the target held.
TEST(SongGenerator, SameRequestGivesTheSameSongWhateverTheTargetHeldBefore) {
    const SongRequest request = derived(0xC0FFEE11u, genreFutureRnb);
    Song fresh;
    generateSong(request, fresh, false, 0, 0);
    Song reused;
    // Another seed, another genre and a locked key and mode fill the target first, so a field left
    // over from this run is likely to differ from the fresh song.
    generateSong(derived(0x0BADF00Du, genreBotanica), reused, true, 4, 6);
    // Stretches one event list to 5000 entries; a generator that appended to the list instead of
    // restarting it would leave them in place.
    reused.tracks[2].events.resize(5000);
    generateSong(request, reused, false, 0, 0);
    // The comparison goes through the text dump, so it reaches as far as the fields dumpSong
    // writes out.
    EXPECT_EQ(dumpSong(reused), dumpSong(fresh));
    // A third run into a new song would differ if generateSong carried state over from one call to
    // the next.
    Song again;
    generateSong(request, again, false, 0, 0);
    EXPECT_EQ(dumpSong(again), dumpSong(fresh));
}

// The rows take the lowest and highest key and mode that the sweep further down passes (0 and 11,
// 0 and 6) and one pair in between.
TEST(SongGenerator, KeyLockKeepsTheGivenKeyAndMode) {
    const SongRequest request = derived(0x12345678u, genreRnb);
    const struct {
        int32_t key, mode;
        const char* keyText;
    } cases[] = {{0, 0, "C Major"}, {3, 2, "Eb Dorian"}, {11, 6, "B Harm Minor"}};
    for (const auto& c : cases) {
        Song song;
        generateSong(request, song, true, c.key, c.mode);
        EXPECT_EQ(song.key, c.key);
        EXPECT_EQ(song.mode, c.mode);
        EXPECT_EQ(song.keyText, c.keyText);
        // The intervals must come from the locked mode's row. Otherwise the song would name one
        // mode and hold the scale of another.
        for (int d = 0; d < modeDegreeCount; ++d) EXPECT_EQ(song.modeIntervals[d], modeOffsets[c.mode][d]);
    }
}

// The comparison is strictly less-than, so events that start on the same tick, such as the notes
// of a chord, pass in any order among themselves.
bool isSortedByStart(const std::vector<NoteEvent>& events) {
    return std::is_sorted(events.begin(), events.end(),
                          [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; });
}

bool contains(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Both bounds are inclusive, and a NaN fails both comparisons. The checks are non-fatal, so one
// bad field does not hide the others of the same song.
void expectWithin(float value, float lo, float hi, const char* what, const std::string& where) {
    EXPECT_GE(value, lo) << what << " " << where;
    EXPECT_LE(value, hi) << what << " " << where;
}

// Checks every rule that links the request's genre, the styles and the rest of the song.
void expectConsistentSong(const Song& song, const GenreProfile& profile, const std::string& where) {
    const Track& lead = song.tracks[leadTrack];
    const Track& chords = song.tracks[chordsTrack];
    const Track& bass = song.tracks[bassTrack];
    const Track& texture = song.tracks[textureTrack];
    const Track& drums = song.tracks[drumsTrack];

    // A song never loses both lead and chords.
    EXPECT_TRUE(lead.active || chords.active) << where;
    // Looks at the picked styles as well as the active flags, since these are separate fields and
    // could disagree.
    EXPECT_FALSE(lead.styleIndex == leadStyleOff && chords.styleIndex == chordStyleOff) << where;
    // An "Off" lead must be switched off and also hold no notes, so that code reading only the
    // events stays silent too.
    if (lead.styleIndex == leadStyleOff) {
        EXPECT_FALSE(lead.active) << where;
        EXPECT_TRUE(lead.events.empty()) << where;
    }

    // Styles that fix their synthesis kind.
    if (lead.styleIndex == leadStyleChipArp) {
        EXPECT_EQ(lead.patch.kind, kindChip) << where;
    }
    if (texture.styleIndex == textureStyleVoxChops) {
        EXPECT_EQ(texture.patch.kind, kindVox) << where;
    }
    if (bass.styleIndex == bassStyle808Slides) {
        EXPECT_EQ(bass.patch.kind, kind808) << where;
    }
    // The acid kind is tied to its style in both directions: the acid style must use it and no
    // other bass style may. The chip, vox and 808 checks above run one way only and leave those
    // kinds open to other styles.
    if (bass.styleIndex == bassStyleAcid) {
        EXPECT_EQ(bass.patch.kind, kindAcid) << where;
    } else {
        EXPECT_NE(bass.patch.kind, kindAcid) << where;
    }
    if (texture.styleIndex == textureStyleDrone) {
        EXPECT_NE(texture.patch.kind, kindPluck) << where;
        // Sustain and release are compared exactly because the drone has fixed values for them;
        // the attack varies and is held to a range.
        EXPECT_EQ(texture.patch.sustain, 0.8f) << where;
        EXPECT_EQ(texture.patch.release, 1.0f) << where;
        expectWithin(texture.patch.attack, 0.3f, 1.2f, "drone attack", where);
    }
    // The pad shares the drone's ban on the pluck kind. The rule also has to hold when the pad
    // replaces an "Off" pick, which a later test checks.
    if (chords.styleIndex == chordStylePad) {
        EXPECT_NE(chords.patch.kind, kindPluck) << where;
        expectWithin(chords.patch.attack, 0.05f, 0.5f, "pad attack", where);
        expectWithin(chords.patch.sustain, 0.6f, 0.95f, "pad sustain", where);
        expectWithin(chords.patch.release, 0.4f, 1.2f, "pad release", where);
    }
    // The condition is a span of style numbers, so it relies on each style from stabs through
    // chops being a short one. A style inserted between them falls under these limits as well.
    if (chords.styleIndex >= chordStyleStabs && chords.styleIndex <= chordStyleChops) {
        expectWithin(chords.patch.decay, 0.08f, 0.3f, "stab decay", where);
        expectWithin(chords.patch.sustain, 0.0f, 0.3f, "stab sustain", where);
        expectWithin(chords.patch.release, 0.05f, 0.2f, "stab release", where);
    }
    for (int t = 0; t < melodicTrackCount; ++t) {
        const Track& track = song.tracks[t];
        EXPECT_GE(track.patch.kind, 0);
        EXPECT_LT(track.patch.kind, synthKindCount);
        // Melodic loops are as long as the progression, so that each part starts over together
        // with the harmony.
        EXPECT_EQ(track.loopTicks, song.progressionTicks) << where << " track " << t;
    }
    // The kit does not follow the progression: its loop stays at 384 ticks, four bars of 96, even
    // when the melodic loops have another length.
    EXPECT_EQ(drums.loopTicks, 384) << where;
    EXPECT_EQ(drums.styleName, "Kit") << where;

    // Harmony.
    EXPECT_GE(song.chordCount, 0);
    EXPECT_LE(song.chordCount, maxChords);
    // The product is right only while all chords are as long as the first, for example four of 96
    // ticks for 384. The guard skips songs without chords, where the first chord's length means
    // nothing.
    if (song.chordCount > 0) {
        EXPECT_EQ(song.progressionTicks, song.chordCount * song.chords[0].length) << where;
    }

    // Every track sorted.
    for (int t = 0; t < trackCount; ++t) EXPECT_TRUE(isSortedByStart(song.tracks[t].events)) << where;

    // Mix suggestions lie in their genre's ranges; the sends follow the styles.
    const struct {
        float value;
        ValueRange range;
        const char* what;
        // clang-format off
    } ranged[] = {
        {song.delayMix, profile.delayMixRange, "delayMix"}, {song.reverbMix, profile.reverbMixRange, "reverbMix"},
        {song.chorus, profile.chorusRange, "chorus"},       {song.crush, profile.crushRange, "crush"},
        {song.pump, profile.pumpRange, "pump"},             {song.wobble, profile.wobbleRange, "wobble"},
        {song.drive, profile.driveRange, "drive"},          {song.lofi, profile.lofiRange, "lofi"},
        {song.swing, profile.swingRange, "swing"},
    };
    // clang-format on
    for (const auto& r : ranged) expectWithin(r.value, r.range.lo, r.range.hi, r.what, where);
    // Feedback, reverb size and delay time have limits common to all genres, so they stand here as
    // literals and not in the profile table.
    expectWithin(song.delayFeedback, 0.3f, 0.65f, "delayFeedback", where);
    expectWithin(song.reverbSize, 0.45f, 0.9f, "reverbSize", where);
    EXPECT_GE(song.delayTime, 0);
    EXPECT_LE(song.delayTime, 5);
    // The bass gets no echo at all, so the send must be exactly zero and not merely small.
    EXPECT_EQ(song.echoSends[bassTrack], 0.0f) << where;
    // The two ranges do not touch: plucks start at 0.6 and other leads end at 0.45. A send drawn
    // for the wrong style therefore fails.
    if (lead.styleIndex == leadStyleDelayPlucks) {
        expectWithin(song.echoSends[leadTrack], 0.6f, 0.85f, "lead echo (plucks)", where);
    } else {
        expectWithin(song.echoSends[leadTrack], 0.1f, 0.45f, "lead echo", where);
    }
    expectWithin(song.spaceSends[leadTrack], 0.2f, 0.5f, "lead space", where);
    expectWithin(song.echoSends[chordsTrack], 0.0f, 0.25f, "chords echo", where);
    // These ranges overlap from 0.4 to 0.5, so a value in that stretch satisfies both branches;
    // only values outside it tell the pad from the other styles.
    if (chords.styleIndex == chordStylePad) {
        expectWithin(song.spaceSends[chordsTrack], 0.4f, 0.75f, "chords space (pad)", where);
    } else {
        expectWithin(song.spaceSends[chordsTrack], 0.2f, 0.5f, "chords space", where);
    }
    expectWithin(song.spaceSends[bassTrack], 0.0f, 0.1f, "bass space", where);
    if (texture.styleIndex == textureStyleEchoPlucks) {
        expectWithin(song.echoSends[textureTrack], 0.6f, 0.9f, "texture echo (plucks)", where);
    } else {
        expectWithin(song.echoSends[textureTrack], 0.1f, 0.5f, "texture echo", where);
    }
    expectWithin(song.spaceSends[textureTrack], 0.3f, 0.7f, "texture space", where);
    expectWithin(song.echoSends[drumsTrack], 0.0f, 0.08f, "drums echo", where);
    // The drums' space is the one send here that depends on the genre and not on a track's style.
    if (profile.genreId == genreSynthwave) {
        expectWithin(song.spaceSends[drumsTrack], 0.3f, 0.5f, "drums space (synthwave)", where);
    } else {
        expectWithin(song.spaceSends[drumsTrack], 0.05f, 0.25f, "drums space", where);
    }

    // Name: one word of each list of the genre, one space between; visual style 1..8.
    const size_t space = song.name.find(' ');
    // Ends this function when there is no space. Going on would compare the whole name twice,
    // since npos as a length runs to the end and npos + 1 wraps round to 0.
    ASSERT_NE(space, std::string::npos) << where;
    // The split is at the first space, "SLIME MOON" giving SLIME and MOON. It needs first words
    // without a space inside, while a second word may contain one.
    EXPECT_TRUE(contains(profile.nameFirstWords, song.name.substr(0, space))) << song.name;
    EXPECT_TRUE(contains(profile.nameSecondWords, song.name.substr(space + 1))) << song.name;
    EXPECT_GE(song.visualStyle, 1);
    EXPECT_LE(song.visualStyle, 8);
}

TEST(SongGenerator, SongsOfEveryGenreKeepTheDriverRules) {
    // Each request is handed to the next derivation, so the locks below work against a changing
    // predecessor and not just the initial request.
    SongRequest previous = initialRequest();
    // One row per melodic track, with the bass's style count as the width for all four. No other
    // melodic track may have more styles than the bass, or the counting below would run past its
    // row.
    int seen[melodicTrackCount][bassStyleCount] = {};
    // The bound is inclusive because 0 stands for "Any" and the genres proper start at 1.
    for (int32_t genre = 0; genre <= genreCount; ++genre) {
        for (uint32_t i = 0; i < 60; ++i) {
            // The genre is part of the salt, so each genre gets its own 60 seeds, and the hash
            // makes them the same on each run.
            const uint32_t seed = hashWord(i, 0x5EEDu + static_cast<uint32_t>(genre));
            bool locks[trackCount];
            // Locks appear only when i is a multiple of 3 and then follow its low bits: i = 6,
            // binary 110, locks tracks 1 and 2, while i = 5 locks none.
            for (int t = 0; t < trackCount; ++t) locks[t] = ((i >> t) & 1u) != 0 && i % 3 == 0;
            // True for i = 1, 5, 9 and so on. At i = 9 tracks 0 and 3 are locked too, so key locks
            // and track locks also meet in one request.
            const bool keyLocked = i % 4 == 1;
            const SongRequest request = deriveRequest(seed, genre, locks, keyLocked, previous);
            previous = request;
            Song song;
            // Key and mode are passed each time but count only under the lock. There the keys are
            // 1, 5 and 9, because i leaves 1 when divided by 4, while the modes run through all
            // seven.
            generateSong(request, song, keyLocked, static_cast<int32_t>(i % 12), static_cast<int32_t>(i % 7));
            // Compared with the request's genre and not the loop's, since 0 has been resolved by
            // then. A mismatch is fatal because the rules below would be read from the wrong
            // profile.
            ASSERT_EQ(song.genre, request.genre);
            if (keyLocked) {
                EXPECT_EQ(song.key, static_cast<int32_t>(i % 12));
                EXPECT_EQ(song.mode, static_cast<int32_t>(i % 7));
            }
            expectConsistentSong(song, genreProfile(request.genre),
                                 "genre " + std::to_string(genre) + " seed " + std::to_string(seed));
            for (int t = 0; t < melodicTrackCount; ++t) ++seen[t][song.tracks[t].styleIndex];
        }
    }
    // The sweep reaches every style of every melodic track, so every rule above was exercised.
    const int styleCounts[melodicTrackCount] = {leadStyleCount, chordStyleCount, bassStyleCount,
                                                textureStyleCount};
    for (int t = 0; t < melodicTrackCount; ++t) {
        for (int style = 0; style < styleCounts[t]; ++style) {
            EXPECT_GT(seen[t][style], 0) << "track " << t << " style " << style;
        }
    }
}

TEST(SongGenerator, LeadOffTogetherWithChordsOffLeavesThePad) {
    // Search requests until the lead picks "Off" and the chords' own pick would be "Off" too.
    const GenreProfile& profile = genreProfile(genreTrap);  // both styles weigh "Off" at 1
    int found = 0;
    // Stops at the third hit; the seed limit keeps the search finite if no such request turns up.
    for (uint32_t seed = 0; seed < 20000 && found < 3; ++seed) {
        const SongRequest request = derived(seed, genreTrap);
        // Predicts the driver's picks: the style is the first draw from a track's pattern stream,
        // so a new stream of the same word gives the same pick. The chords' own pick has to be
        // worked out this way, as the finished song shows only the pad that replaced it.
        Stream leadPattern = makeStream(request.patternSeeds[leadTrack]);
        Stream chordsPattern = makeStream(request.patternSeeds[chordsTrack]);
        if (drawWeighted(leadPattern, profile.leadStyleWeights, leadStyleCount) != leadStyleOff ||
            drawWeighted(chordsPattern, profile.chordStyleWeights, chordStyleCount) != chordStyleOff) {
            continue;
        }
        ++found;
        Song song;
        generateSong(request, song, false, 0, 0);
        EXPECT_EQ(song.tracks[leadTrack].styleIndex, leadStyleOff);
        EXPECT_FALSE(song.tracks[leadTrack].active);
        EXPECT_TRUE(song.tracks[leadTrack].events.empty());
        EXPECT_EQ(song.tracks[chordsTrack].styleIndex, chordStylePad);
        EXPECT_EQ(song.tracks[chordsTrack].styleName, "Pad");
        EXPECT_TRUE(song.tracks[chordsTrack].active);
        // The replacement must reach the patch as well as the style number, so the pad's rule on
        // kinds applies here too.
        EXPECT_NE(song.tracks[chordsTrack].patch.kind, kindPluck);
        EXPECT_FALSE(song.tracks[chordsTrack].events.empty());
    }
    // Without this the test would pass having checked nothing if the search found no match.
    EXPECT_EQ(found, 3) << "no request with both picks off in the searched seeds";
}

// Floats are compared exactly, since both lists should come from the same draws. Order counts: the
// same notes in another order are not equal.
bool sameEvents(const std::vector<NoteEvent>& a, const std::vector<NoteEvent>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const NoteEvent& x = a[i];
        const NoteEvent& y = b[i];
        if (x.start != y.start || x.length != y.length || x.kind != y.kind || x.value != y.value ||
            x.octave != y.octave || x.velocity != y.velocity || x.flags != y.flags ||
            x.threshold != y.threshold) {
            return false;
        }
    }
    return true;
}

TEST(SongGenerator, AllZeroStyleWeightsGiveStyleZeroWithoutAStyleDraw) {
    // Takes a copy, so clearing the weights does not touch the shared profile that other tests
    // read.
    GenreProfile profile = genreProfile(genreNuwave);
    std::fill(std::begin(profile.leadStyleWeights), std::end(profile.leadStyleWeights), 0.0f);
    std::fill(std::begin(profile.chordStyleWeights), std::end(profile.chordStyleWeights), 0.0f);
    std::fill(std::begin(profile.bassStyleWeights), std::end(profile.bassStyleWeights), 0.0f);
    std::fill(std::begin(profile.textureStyleWeights), std::end(profile.textureStyleWeights), 0.0f);
    for (uint32_t seed : {1u, 0x12345678u, 0xFFFFFFFFu}) {
        const SongRequest request = derived(seed, genreNuwave);
        Song song;
        // This entry point accepts the altered profile, whereas generateSong has no parameter for
        // one.
        generateSongWithProfile(request, profile, song, false, 0, 0);
        for (int t = 0; t < melodicTrackCount; ++t) EXPECT_EQ(song.tracks[t].styleIndex, 0);
        // The lead's notes are what an untouched pattern stream gives for style 0.
        Track lead;
        // No style draw is taken from this stream. Had the driver spent a step on the pick, its
        // notes would come from one step further on and the lists would differ.
        Stream pattern = makeStream(request.patternSeeds[leadTrack]);
        generateLead(song, lead, pattern, profile, leadStyleArp);
        // The song's tracks are sorted by start, so the directly generated part needs the same
        // sort before an ordered comparison.
        sortEvents(lead);
        EXPECT_TRUE(sameEvents(lead.events, song.tracks[leadTrack].events)) << seed;
    }
}

TEST(SongGenerator, EachPartDependsOnlyOnItsOwnWords) {
    // Dicing the texture (new texture words) leaves harmony, the other tracks and the mix alone.
    const SongRequest base = derived(0x600DCAFEu, genreDigicore);
    SongRequest diced = base;
    // XOR with a non-zero constant changes any word, so both texture words are certain to differ
    // from the base request.
    diced.soundSeeds[textureTrack] ^= 0x5A5A5A5Au;
    diced.patternSeeds[textureTrack] ^= 0xA5A5A5A5u;
    Song a;
    Song b;
    generateSong(base, a, false, 0, 0);
    generateSong(diced, b, false, 0, 0);
    EXPECT_EQ(a.chordsText, b.chordsText);
    EXPECT_EQ(a.name, b.name);
    for (int t : {leadTrack, chordsTrack, bassTrack, drumsTrack}) {
        EXPECT_TRUE(sameEvents(a.tracks[t].events, b.tracks[t].events)) << t;
        // The cutoff stands in for the rest of the patch, whose other fields are not compared.
        EXPECT_EQ(a.tracks[t].patch.cutoff, b.tracks[t].patch.cutoff) << t;
    }
    EXPECT_EQ(a.delayMix, b.delayMix);
    EXPECT_EQ(a.spaceSends[leadTrack], b.spaceSends[leadTrack]);
    // Proves that the new texture words had an effect; otherwise a generator that ignored them
    // would pass.
    EXPECT_NE(dumpSong(a), dumpSong(b));
}

}  // namespace
}  // namespace mpc
