// Song codes carry every request exactly, keep the common case short and reject corruption.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "generator/request.h"
#include "generator/song_code.h"

namespace mpc {
namespace {

// One selection to encode, with a label that the assertions print so that a failure names its
// case.
struct CodeCase {
    const char* what;
    SongSelection selection;
};

// The selection of an unlocked roll: the request follows from seed and genre alone, and the key
// fields keep their defaults. Genre 0 is resolved inside plainRequest, so the request then holds a
// real genre.
SongSelection plain(uint32_t seed, int32_t genre) {
    SongSelection s;
    s.request = plainRequest(seed, genre);
    return s;
}

// Built anew on each call but with fixed seeds throughout, so two calls give equal lists. Tests
// below pick entries by position, 3 for the locked bass and 4 for the held key, so new cases
// belong at the end.
std::vector<CodeCase> codeCases() {
    std::vector<CodeCase> cases;
    cases.push_back({"plain roll", plain(0x3C7A91D6u, 6)});
    cases.push_back({"seed 0, first genre", plain(0u, 1)});
    cases.push_back({"highest seed, last genre", plain(0xFFFFFFFFu, 11)});

    SongSelection locked;
    const bool bassLock[5] = {false, false, true, false, false};
    locked.request = deriveRequest(0x0BADF00Du, 3, bassLock, false, plainRequest(0x12345678u, 3));
    cases.push_back({"roll with the bass locked", locked});

    SongSelection keyHeld;
    keyHeld.request = deriveRequest(0x55AA55AAu, 8, nullptr, true, plainRequest(0x1u, 8));
    keyHeld.keyHeld = true;
    keyHeld.heldKey = 7;
    keyHeld.heldMode = 2;
    cases.push_back({"roll with the key held", keyHeld});

    // One generator feeds both the dice and the mutation after it, so the mutated request also
    // depends on how many numbers the dice drew. Swapping the two steps changes both cases.
    std::mt19937_64 random(42);
    SongSelection diced = plain(0xCAFEBABEu, 5);
    diceRequest(diced.request, 3, random);
    cases.push_back({"diced texture", diced});

    SongSelection mutated = plain(0x0F0F0F0Fu, 10);
    const bool noLocks[5] = {};
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(mutateRequest(mutated.request, noLocks, random));
    cases.push_back({"mutated", mutated});

    SongSelection everything;
    everything.request.seed = 0x89ABCDEFu;
    everything.request.harmonySeed = 0u;
    everything.request.mixSeed = 0xFFFFFFFFu;
    for (int i = 0; i < 5; ++i) {
        // Each word gets its own value, so a word dropped, repeated or stored in another's place
        // shows up in the comparison. Sound seeds run from 0x01010101 to 0x05050505, pattern seeds
        // from 0x70000007 to 0xB000000B.
        everything.request.soundSeeds[i] = 0x01010101u * static_cast<uint32_t>(i + 1);
        everything.request.patternSeeds[i] = 0x10000001u * static_cast<uint32_t>(i + 7);
    }
    everything.request.genre = 11;
    everything.request.anyLocked = true;
    everything.keyHeld = true;
    everything.heldKey = 11;
    everything.heldMode = 6;
    cases.push_back({"every word its own, key held", everything});
    return cases;
}

TEST(SongCodes, EveryRequestRoundTripsExactly) {
    for (const CodeCase& c : codeCases()) {
        const std::string code = encodeSongCode(c.selection);
        SongSelection back;
        std::string reason;
        ASSERT_TRUE(decodeSongCode(code, back, reason)) << c.what << ": " << code << ": " << reason;
        EXPECT_TRUE(back == c.selection) << c.what << ": " << code;
        // Encoding what was read must give the same text again, so equality of codes follows
        // equality of selections here.
        EXPECT_EQ(encodeSongCode(back), code) << c.what;
    }
}

TEST(SongCodes, PlainRollsTakeNineCharactersAndOthersAreLonger) {
    for (const CodeCase& c : codeCases()) {
        // Plainness is computed, not listed: a case is plain when seed and genre alone rebuild it
        // in full. A new case is therefore sorted without touching this test.
        const bool isPlain = c.selection == plain(c.selection.request.seed, c.selection.request.genre);
        const size_t length = encodeSongCode(c.selection).size();
        if (isPlain) {
            EXPECT_EQ(length, 9u) << c.what;
        } else {
            EXPECT_GT(length, 9u) << c.what;
        }
    }
    // A request that differs from the plain roll only in its lock mark still says so.
    SongSelection marked = plain(77u, 2);
    marked.request.anyLocked = true;
    SongSelection back;
    std::string reason;
    ASSERT_TRUE(decodeSongCode(encodeSongCode(marked), back, reason));
    EXPECT_TRUE(back.request.anyLocked);
}

TEST(SongCodes, GenreAnyResolvesToTheDrawnGenre) {
    const SongSelection any = plain(0x12345678u, 0);
    EXPECT_EQ(any.request.genre, 1);  // the stream of this seed draws index 0
    SongSelection back;
    std::string reason;
    ASSERT_TRUE(decodeSongCode(encodeSongCode(any), back, reason));
    EXPECT_TRUE(back == any);
}

TEST(SongCodes, ReadingForgivesCaseSeparatorsAndLookalikes) {
    const std::string code = encodeSongCode(codeCases()[3].selection);
    std::string loose;
    for (size_t i = 0; i < code.size(); ++i) {
        // The cast matters because tolower is undefined for negative values other than EOF. Digits
        // pass through unchanged, so the replacements below still find 0 and 1.
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(code[i])));
        if (c == '0') c = 'o';
        if (c == '1') c = (i % 2 == 0) ? 'i' : 'L';
        loose.push_back(c);
        // A separator follows every fourth character, in turn a dash (after the 4th, 12th) and a
        // space (after the 8th, 16th).
        if (i % 4 == 3) loose += (i % 8 == 3) ? "-" : " ";
    }
    SongSelection back;
    std::string reason;
    ASSERT_TRUE(decodeSongCode(loose, back, reason)) << loose << ": " << reason;
    EXPECT_TRUE(back == codeCases()[3].selection);
}

TEST(SongCodes, EverySingleCharacterChangeIsRejected) {
    // The 32 symbols leave out I, L, O and U. Each position is tried with the 31 others, which
    // makes 279 decodes for a nine-character code.
    const char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    for (const CodeCase& c : codeCases()) {
        const std::string code = encodeSongCode(c.selection);
        for (size_t i = 0; i < code.size(); ++i) {
            for (const char* a = alphabet; *a != '\0'; ++a) {
                if (*a == code[i]) continue;
                std::string changed = code;
                changed[i] = *a;
                SongSelection back;
                std::string reason;
                EXPECT_FALSE(decodeSongCode(changed, back, reason))
                    << c.what << ": " << changed << " (from " << code << ")";
            }
        }
    }
}

TEST(SongCodes, SwappedNeighboursExtraAndMissingCharactersAreRejected) {
    for (const CodeCase& c : codeCases()) {
        const std::string code = encodeSongCode(c.selection);
        SongSelection back;
        std::string reason;
        for (size_t i = 0; i + 2 < code.size(); ++i) {  // neighbours among the data characters
            // Swapping equal neighbours gives back the valid code, which would rightly decode.
            if (code[i] == code[i + 1]) continue;
            std::string swapped = code;
            std::swap(swapped[i], swapped[i + 1]);
            EXPECT_FALSE(decodeSongCode(swapped, back, reason)) << c.what << ": " << swapped;
        }
        for (const char extra : std::string("07KZ")) {
            EXPECT_FALSE(decodeSongCode(code + extra, back, reason)) << c.what << ": " << code << extra;
        }
        // Every proper prefix, from the empty string to the code without its last character.
        for (size_t length = 0; length < code.size(); ++length) {
            EXPECT_FALSE(decodeSongCode(code.substr(0, length), back, reason))
                << c.what << ": " << code.substr(0, length);
        }
    }
}

TEST(SongCodes, ForeignCharactersAreNamedInTheReason) {
    const std::string code = encodeSongCode(plain(1u, 1));
    // U is the letter that has no lookalike digit in the reading test, and the last entry is one
    // character of two UTF-8 bytes. Each goes in after the fourth character, with valid ones on
    // both sides.
    for (const char* bad : {"U", "*", "#", "\xC2\xB7"}) {
        SongSelection back;
        std::string reason;
        EXPECT_FALSE(decodeSongCode(code.substr(0, 4) + bad + code.substr(4), back, reason));
        EXPECT_NE(reason.find("is not part of a song code"), std::string::npos) << bad << ": " << reason;
    }
}

TEST(SongCodes, FailedDecodeLeavesTheSelectionAlone) {
    // The held-key case differs from the code's plain roll in request and key fields, so a partial
    // write would show.
    SongSelection kept = codeCases()[4].selection;
    const SongSelection before = kept;
    std::string reason;
    std::string code = encodeSongCode(plain(9u, 9));
    // Picks a letter that surely differs from the present one: A becomes B, anything else becomes
    // A.
    code[2] = code[2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(decodeSongCode(code, kept, reason));
    EXPECT_TRUE(kept == before);
}

}  // namespace
}  // namespace mpc
