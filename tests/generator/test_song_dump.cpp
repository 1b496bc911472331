// The canonical dump: equal exactly when the songs are equal, one line per field, and the
// summary shows what a person needs to recognise a song.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "generator/request.h"
#include "generator/song.h"
#include "generator/song_dump.h"
#include "generator/song_generator.h"

namespace mpc {
namespace {

Song workedSong() {
    Song song;
    // Fixed seed and genre, so each call builds the same song anew. The tests rely on this to get
    // independent but equal songs.
    generateSong(deriveRequest(0x12345678u, 1, nullptr, false, initialRequest()), song, false, 0, 0);
    return song;
}

// The smallest possible increase of a float. A dump that rounds to a few decimals would print both
// values alike, so these cases demand enough digits to tell neighbouring floats apart.
float nextUp(float x) { return std::nextafter(x, INFINITY); }

TEST(SongDump, AnySingleFieldChangeChangesTheDump) {
    // Each row edits one field of a fresh song. Some rows need the worked song to have certain
    // contents, such as at least six events on track 4, and the zero sign row tests the sign alone
    // only if that send is 0.0.
    const struct {
        const char* name;
        std::function<void(Song&)> change;
        // clang-format off
    } cases[] = {
        {"mode interval", [](Song& s) { s.modeIntervals[6] += 1; }},
        {"chord beyond chordCount", [](Song& s) { s.chords[7].voicing[4] = 1; }},
        {"chord interval", [](Song& s) { s.chords[0].intervals[4] += 1; }},
        {"progression ticks", [](Song& s) { s.progressionTicks += 1; }},
        {"track active", [](Song& s) { s.tracks[3].active = !s.tracks[3].active; }},
        {"patch variant", [](Song& s) { s.tracks[0].patch.variant ^= 1; }},
        {"patch float by one ulp", [](Song& s) { s.tracks[1].patch.modFeedback = nextUp(s.tracks[1].patch.modFeedback); }},
        {"patch chord spread", [](Song& s) { s.tracks[2].patch.chordSpread = nextUp(s.tracks[2].patch.chordSpread); }},
        {"patch polyphony", [](Song& s) { s.tracks[2].patch.polyphony += 1; }},
        {"event threshold by one ulp", [](Song& s) { s.tracks[4].events[5].threshold = nextUp(s.tracks[4].events[5].threshold); }},
        {"event flags", [](Song& s) { s.tracks[0].events.back().flags ^= flagSlide; }},
        {"event octave", [](Song& s) { s.tracks[2].events[0].octave += 1; }},
        {"extra event", [](Song& s) { s.tracks[3].events.push_back(NoteEvent{}); }},
        {"strum", [](Song& s) { s.tracks[1].strumMs = nextUp(s.tracks[1].strumMs); }},
        {"style name", [](Song& s) { s.tracks[1].styleName += " "; }},
        {"kit perc mode", [](Song& s) { s.kit.percMode += 1; }},
        {"kit perc pitch", [](Song& s) { s.kit.percPitch = nextUp(s.kit.percPitch); }},
        {"drum gain", [](Song& s) { s.drumGain = nextUp(s.drumGain); }},
        {"zero sign", [](Song& s) { s.echoSends[2] = -0.0f; }},
        {"last space send", [](Song& s) { s.spaceSends[4] = nextUp(s.spaceSends[4]); }},
        {"delay time", [](Song& s) { s.delayTime = (s.delayTime + 1) % 6; }},
        {"visual style", [](Song& s) { s.visualStyle += 1; }},
        {"name", [](Song& s) { s.name[0] = 'X'; }},
        {"chords text", [](Song& s) { s.chordsText += " "; }},
        {"key text", [](Song& s) { s.keyText.clear(); }},
    };
    // clang-format on
    const Song base = workedSong();
    const std::string baseDump = dumpSong(base);
    // Without this check the comparisons below would prove little, since a dump that varied from
    // run to run would also differ in every case.
    EXPECT_EQ(dumpSong(workedSong()), baseDump);
    for (const auto& c : cases) {
        // Built again for each row, so that changes do not pile up and hide a field the dump
        // leaves out.
        Song changed = workedSong();
        c.change(changed);
        EXPECT_NE(dumpSong(changed), baseDump) << c.name;
    }
}

TEST(SongDump, NansAreToldApartByTheirBits) {
    Song a;
    Song b;
    uint32_t quiet = 0x7FC00000u;
    uint32_t payload = 0x7FC00001u;
    // Copies the bits directly, so the payload reaches the field unchanged. The two values differ
    // in the lowest bit only, and as NaN never equals NaN, a float comparison could not tell which
    // is which.
    std::memcpy(&a.swing, &quiet, sizeof quiet);
    std::memcpy(&b.swing, &payload, sizeof payload);
    EXPECT_NE(dumpSong(a), dumpSong(b));
    EXPECT_NE(dumpSong(a).find("swing nan:0x7fc00000\n"), std::string::npos);
}

TEST(SongDump, TextsWithControlBytesStayOnOneLine) {
    Song song;
    song.name = "TWO\nLINES \"quoted\"";
    // Split into two literals because a hex escape takes in every hex digit that follows; written
    // together, the B would become part of the escape.
    song.keyText =
        "A\xC2\xB7"
        "B";
    const std::string dump = dumpSong(song);
    // Newline and quote appear as \x0a and \x22, so the closing quote and the line end remain
    // unambiguous.
    EXPECT_NE(dump.find("name \"TWO\\x0aLINES \\x22quoted\\x22\"\n"), std::string::npos);
    EXPECT_NE(dump.find("keyText \"A\\xc2\\xb7B\"\n"), std::string::npos);
}

TEST(SongDump, LongTextsAreDumpedWhole) {
    Song song;
    song.chordsText = std::string(600, 'x') + "END";
    // The marker after 600 characters would be lost if the text went through a shorter fixed
    // buffer.
    EXPECT_NE(dumpSong(song).find("chordsText \"" + std::string(600, 'x') + "END\"\n"), std::string::npos);
}

TEST(SongDump, SummaryNamesTheSongAndEveryTrack) {
    const std::string summary = summarizeSong(workedSong());
    for (const char* expected : {"BUBBLEGUM PIXEL\n", "Hyperpop", "A Major", "Amaj7  F#m7  Dmaj7  E7",
                                 "Chip Arp", "Chops", "808 Slides", "Vox Chops", "Kit"}) {
        EXPECT_NE(summary.find(expected), std::string::npos) << expected;
    }
    const Song song = workedSong();
    // Pins the column widths of 9, 13 and 10 characters; the event count comes from the song, so
    // only the layout is fixed here.
    const std::string leadLine = "Lead     Chip Arp     Chip      " +
                                 std::to_string(song.tracks[leadTrack].events.size()) + " events\n";
    EXPECT_NE(summary.find(leadLine), std::string::npos) << summary;
}

TEST(SongDump, SummaryMarksTracksThatAreOff) {
    Song song = workedSong();
    song.tracks[textureTrack].active = false;
    EXPECT_NE(summarizeSong(song).find("(off)"), std::string::npos);
    // The counterpart: the worked song has no inactive track, so the mark must come from the flag
    // cleared above.
    EXPECT_EQ(summarizeSong(workedSong()).find("(off)"), std::string::npos);
}

TEST(SongDump, RequestLineListsAllFourteenWords) {
    SongRequest r = initialRequest();
    r.seed = 0x12345678u;
    r.patternSeeds[4] = 0xFFFFFFFFu;
    r.genre = 11;
    // The order is seed, harmony, mix, five sound words, five pattern words and then the genre,
    // which is decimal while the words are eight-digit hex.
    EXPECT_EQ(describeRequest(r),
              "words 0x12345678,0x00000001,0x00000001,0x00000001,0x00000002,0x00000003,0x00000004,"
              "0x00000005,0x00000001,0x00000002,0x00000003,0x00000004,0xFFFFFFFF,11\n");
    r.anyLocked = true;
    EXPECT_NE(describeRequest(r).find("(locked)"), std::string::npos);
}

}  // namespace
}  // namespace mpc
