// Info read-outs: exact bytes of every line, the locked markers, track lines for every case, and
// the value pulse that makes hosts refresh the texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "generator/info_texts.h"
#include "generator/song_generator.h"

namespace mpc {
namespace {

const std::string dot = "\xC2\xB7";

// A small hand-made song whose texts and track sounds are all known.
Song fixtureSong() {
    // The active flags are left at their defaults, and the exact line test relies on these tracks
    // counting as active, since an inactive one reads "off".
    Song song;
    song.genre = 1;
    song.name = "BUBBLEGUM PIXEL";
    song.keyText = "A Major";
    song.chordsText = "Amaj7  F#m7  Dmaj7  E7";
    const int32_t kinds[4] = {8, 6, 9, 4};  // Chip, SuperSaw, 808, Vox
    const char* styles[4] = {"Chip Arp", "Pad", "808 Slides", "Vox Chops"};
    // Only the four pitched tracks get a kind; the drums line never shows one.
    for (int t = 0; t < 4; ++t) {
        song.tracks[t].patch.kind = kinds[t];
        song.tracks[t].styleName = styles[t];
    }
    song.tracks[drumsTrack].styleName = "Kit";
    return song;
}

TEST(InfoTexts, LinesHaveTheirExactSeparatorsAndOrder) {
    Song song = fixtureSong();
    SongRequest request;
    request.seed = 0x12345678u;
    const InfoTexts info = makeInfoTexts(song, request, false);
    // The title has three spaces on either side of the dot, the track lines only two.
    EXPECT_EQ(info.text[0], "BUBBLEGUM PIXEL   " + dot + "   Hyperpop");
    EXPECT_EQ(info.text[1], "SEED 12345678");
    EXPECT_EQ(info.text[2], "A Major");
    EXPECT_EQ(info.text[3], "Amaj7  F#m7  Dmaj7  E7");
    EXPECT_EQ(info.text[4], "Chip  " + dot + "  Chip Arp");
    EXPECT_EQ(info.text[5], "SuperSaw  " + dot + "  Pad");
    EXPECT_EQ(info.text[6], "808  " + dot + "  808 Slides");
    EXPECT_EQ(info.text[7], "Vox  " + dot + "  Vox Chops");
    EXPECT_EQ(info.text[8], "Kit  " + dot + "  Hyperpop");
}

TEST(InfoTexts, SeedShowsEightUpperCaseDigitsAndTheLockStar) {
    struct Case {
        uint32_t seed;
        bool anyLocked;
        const char* expected;
    };
    // clang-format off
    const Case cases[] = {
        {0x12345678u, false, "SEED 12345678"},
        {0x12345678u, true, "SEED 12345678 *"},
        {0x00000abcu, false, "SEED 00000ABC"},
        {0xFFFFFFFFu, true, "SEED FFFFFFFF *"},
        {0u, false, "SEED 00000000"},
    };
    // clang-format on
    const Song song = fixtureSong();
    for (const Case& c : cases) {
        SongRequest request;
        request.seed = c.seed;
        request.anyLocked = c.anyLocked;
        // Short seeds are padded with zeros, so 0xABC reads 00000ABC. The star follows
        // request.anyLocked; the third argument stays false here and concerns the key line alone.
        EXPECT_EQ(makeInfoTexts(song, request, false).text[1], c.expected) << std::hex << c.seed;
    }
}

TEST(InfoTexts, KeyLineMarksAHeldKeyOnly) {
    const Song song = fixtureSong();
    const SongRequest request;
    EXPECT_EQ(makeInfoTexts(song, request, true).text[2], "A Major  (locked)");
    EXPECT_EQ(makeInfoTexts(song, request, false).text[2], "A Major");
}

TEST(InfoTexts, TrackLinesCoverOffDrumsAndClampedKinds) {
    struct Case {
        int track;
        bool active;
        int32_t kind;
        int32_t genre;
        std::string expected;
    };
    const Case cases[] = {
        {0, false, 8, 1, "off"},                              // style "Off" leaves the track inactive
        {4, false, 0, 1, "off"},                              // drums switched off
        {4, true, 7, 6, "Kit  " + dot + "  Trap"},            // drums never show a kind
        {4, true, 0, 0, "Kit  " + dot + "  Any"},             // genre 0 names "Any"
        {4, true, 0, 40, "Kit  " + dot + "  Future RnB"},     // genre clamped to 11
        {4, true, 0, -5, "Kit  " + dot + "  Any"},            // and to 0
        {1, true, 12, 1, "808  " + dot + "  Pad"},            // kind clamped to 9
        {2, true, -3, 1, "Analog  " + dot + "  808 Slides"},  // and to 0
    };
    for (const Case& c : cases) {
        Song song = fixtureSong();
        // The raw genre is stored unclamped, because the line builder has to do the clamping
        // itself.
        song.genre = c.genre;
        song.tracks[c.track].active = c.active;
        song.tracks[c.track].patch.kind = c.kind;
        EXPECT_EQ(trackInfoLine(song, c.track), c.expected) << "track " << c.track;
        // The same text must come out of both functions; track 4 lands at index 8, after the four
        // song lines.
        EXPECT_EQ(makeInfoTexts(song, SongRequest{}, false).text[4 + c.track], c.expected);
    }
}

TEST(InfoTexts, GeneratedSongLinesFollowItsFields) {
    // A generated song: each line is built from the song's own fields, never from the request
    // but for the seed.
    SongRequest request = deriveRequest(0x12345678u, 1, nullptr, false, SongRequest{});
    Song song;
    // The song has to be generated before the texts are made, as they read its finished fields.
    generateSong(request, song, false, 0, 0);
    const InfoTexts info = makeInfoTexts(song, request, false);
    EXPECT_EQ(info.text[0], song.name + "   " + dot + "   " + genreName(song.genre));
    EXPECT_EQ(info.text[2], song.keyText);
    EXPECT_EQ(info.text[3], song.chordsText);
    for (int t = 0; t < trackCount; ++t) {
        // Which tracks are active depends on the generated song, so the expectation branches on
        // the flag.
        if (!song.tracks[t].active) {
            EXPECT_EQ(info.text[4 + t], "off");
        } else if (t < drumsTrack) {
            EXPECT_EQ(info.text[4 + t], std::string(kindName(song.tracks[t].patch.kind)) + "  " + dot + "  " +
                                            song.tracks[t].styleName);
        }
    }
}

TEST(InfoPulse, WrapsToZeroFirstAtThe66thRebuild) {
    float pulse = 0.0f;
    int firstWrap = 0;
    // The limit of 200 steps makes a pulse that never returns to zero fail with firstWrap still 0
    // instead of looping forever.
    for (int step = 1; step <= 200 && firstWrap == 0; ++step) {
        const float next = advanceInfoPulse(pulse);
        ASSERT_GE(next, 0.0f);
        ASSERT_LE(next, infoPulseWrap);
        // Until the wrap the pulse must strictly grow, so that each rebuild gives a changed value.
        // Step 65 reaches about 0.8905 and goes on; the next would be about 0.9042 and becomes 0.
        if (next == 0.0f)
            firstWrap = step;
        else
            EXPECT_GT(next, pulse);
        pulse = next;
    }
    EXPECT_EQ(firstWrap, 66);  // 66 x 0.0137 is the first multiple above 0.9
}

TEST(InfoPulse, ValuesStepByAThousandthAndStayInRange) {
    const float pulses[] = {0.0f, 0.0137f, 0.5f, 0.9f, 0.995f};
    for (float pulse : pulses) {
        for (int i = 0; i < infoTextCount; ++i) {
            const double expected = std::min(1.0, pulse + 0.001 * i);
            // Index 3 at pulse 0.5 gives 0.503. The tolerance covers the difference between float
            // results and the double expectation.
            EXPECT_NEAR(infoValue(i, pulse), expected, 1e-6) << pulse << " " << i;
            // The tolerance above would accept a value slightly over 1, so the upper limit is
            // checked exactly as well.
            EXPECT_LE(infoValue(i, pulse), 1.0f);
        }
    }
    EXPECT_EQ(infoValue(8, 0.995f), 1.0f);  // clamped, not 1.003
}

}  // namespace
}  // namespace mpc
