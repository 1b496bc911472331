// veldmoor-song: composes one song from a seed or from explicit request words and prints its
// full canonical dump or a short summary.
//
//   veldmoor-song --seed HEX --genre NAME [--key-lock KEY MODE] [--summary]
//   veldmoor-song --words seed,harmony,mix,s0,s1,s2,s3,s4,p0,p1,p2,p3,p4,genre [...]
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "generator/chords.h"
#include "generator/genre_profiles.h"
#include "generator/request.h"
#include "generator/song.h"
#include "generator/song_dump.h"
#include "generator/song_generator.h"

namespace {

using namespace mpc;

// Reads the command line into one Options, makes a SongRequest from it, lets the generator compose
// the song and prints the resulting text. The small parsers only return false on bad text;
// parseArguments turns that into a message and checks how options combine once all are read, so
// their order is free. Explicit words go to the generator as given, while a seed and genre first
// pass through deriveRequest. Bad arguments end with status 2, a failed flush of the output with
// 1.
struct Options {
    bool haveSeed = false;
    bool haveWords = false;
    bool haveGenre = false;
    uint32_t seed = 0;
    int32_t genre = 0;
    SongRequest words;
    bool keyLocked = false;
    int32_t lockedKey = 0;
    int32_t lockedMode = 0;
    bool summary = false;
};

// Returns the exit status so that a caller can report and leave in one statement; parseArguments
// hands it on to main.
int fail(const std::string& message) {
    std::fprintf(stderr, "veldmoor-song: %s\n", message.c_str());
    return 2;
}

bool equalNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        // The casts are needed because tolower is undefined for negative char values other than
        // EOF.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    // Both strings must end together: "tra" against "trap" stops at i = 3 with 'p' left over, so a
    // prefix does not match.
    return i == a.size() && b[i] == '\0';
}

// An unsigned 32-bit number: hexadecimal with "0x", otherwise decimal; nothing else may follow.
bool parseWord(const std::string& text, uint32_t& value, bool hexDefault) {
    // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge number, so
    // these are refused beforehand.
    if (text.empty() || text[0] == '-' || text[0] == '+' ||
        std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    // The default matters only for text without a prefix: "10" gives 16 when hexDefault is set and
    // 10 when it is not.
    int base = hexDefault ? 16 : 10;
    std::string digits = text;
    // A bare "0x" is too short to be stripped; strtoull then stops at the 'x' and the text is
    // refused below.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits = digits.substr(2);
        if (digits.empty() || digits[0] == '-' || digits[0] == '+') return false;
    }
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(digits.c_str(), &end, base);
    // Refuses text without digits, trailing characters and values above 32 bits. Numbers too long
    // even for strtoull come back as its maximum, so they fail the range test too. The output is
    // set only on success.
    if (end == digits.c_str() || *end != '\0' || parsed > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// Both bounds are inclusive and must not be negative, since they are compared as unsigned. Bare
// digits are decimal, but "0x0B" also works and gives 11.
bool parseSmallInt(const std::string& text, int lo, int hi, int32_t& value) {
    uint32_t word = 0;
    if (!parseWord(text, word, false) || word < static_cast<uint32_t>(lo) ||
        word > static_cast<uint32_t>(hi)) {
        return false;
    }
    value = static_cast<int32_t>(word);
    return true;
}

// Names are tried before numbers, and a name's index in genreNames is its genre number. The
// numeric form lets 0 through; parseWords refuses it afterwards, the --genre option does not.
bool parseGenre(const std::string& text, int32_t& genre) {
    for (int g = 0; g < genreNameCount; ++g) {
        if (equalNoCase(text, genreNames[g])) {
            genre = g;
            return true;
        }
    }
    return parseSmallInt(text, 0, genreCount, genre);
}

// Tries the twelve note names, ignoring case, then a number from 0 to 11; key is left alone if
// neither fits.
bool parseKey(const std::string& text, int32_t& key) {
    for (int k = 0; k < 12; ++k) {
        if (equalNoCase(text, noteName(k))) {
            key = k;
            return true;
        }
    }
    return parseSmallInt(text, 0, 11, key);
}

// Works as parseKey does, with the modes numbered from 0 to modeCount - 1.
bool parseMode(const std::string& text, int32_t& mode) {
    for (int m = 0; m < modeCount; ++m) {
        if (equalNoCase(text, modeName(m))) {
            mode = m;
            return true;
        }
    }
    return parseSmallInt(text, 0, modeCount - 1, mode);
}

bool parseWords(const std::string& text, SongRequest& request) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (true) {
        const size_t comma = text.find(',', from);
        // Empty parts are kept: "1,,2" yields three parts and a trailing comma adds one, so such
        // slips fail the count or parseWord instead of shifting later words.
        parts.push_back(text.substr(from, comma == std::string::npos ? comma : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    // With five tracks this is 3 + 2 * 5 + 1 = 14 parts: thirteen numbers and the genre.
    constexpr size_t wordCount = 3 + 2 * trackCount + 1;
    if (parts.size() != wordCount) return false;
    // The words are collected here and copied only after the genre has passed too, so a failure
    // leaves request untouched.
    uint32_t values[wordCount - 1];
    for (size_t i = 0; i + 1 < wordCount; ++i) {
        if (!parseWord(parts[i], values[i], true)) return false;
    }
    int32_t genre = 0;
    if (!parseGenre(parts[wordCount - 1], genre) || genre < 1) return false;
    request.seed = values[0];
    request.harmonySeed = values[1];
    request.mixSeed = values[2];
    for (int i = 0; i < trackCount; ++i) {
        // With five tracks the sound seeds come from values[3] to values[7] and the pattern seeds
        // from values[8] to values[12].
        request.soundSeeds[i] = values[3 + i];
        request.patternSeeds[i] = values[3 + trackCount + i];
    }
    request.genre = genre;
    request.anyLocked = false;
    return true;
}

const char* usage =
    "usage: veldmoor-song (--seed HEX --genre NAME | --words "
    "seed,harmony,mix,s0,s1,s2,s3,s4,p0,p1,p2,p3,p4,genre) [--key-lock KEY MODE] [--summary]";

// Returns 0 when the arguments were understood, otherwise prints the error and returns 2.
int parseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seed") {
            if (!hasValue) return fail("--seed needs a value");
            // The increment consumes the value, so argv[i] in the message below is already the
            // rejected text. The next argument is taken whatever it looks like: "--seed --summary"
            // is reported as a bad seed.
            if (!parseWord(argv[++i], options.seed, true)) {
                return fail(std::string("bad seed '") + argv[i] + "' (a 32-bit hexadecimal number)");
            }
            options.haveSeed = true;
        } else if (arg == "--genre") {
            if (!hasValue) return fail("--genre needs a value");
            if (!parseGenre(argv[++i], options.genre)) {
                return fail(std::string("unknown genre '") + argv[i] + "'");
            }
            options.haveGenre = true;
        } else if (arg == "--words") {
            if (!hasValue) return fail("--words needs a value");
            if (!parseWords(argv[++i], options.words)) {
                return fail(std::string("bad words '") + argv[i] +
                            "' (thirteen 32-bit numbers and a genre 1..11, comma separated)");
            }
            options.haveWords = true;
        } else if (arg == "--key-lock") {
            // Two arguments must follow. The index moves past them only after both were accepted,
            // which is why the messages use i + 1 and i + 2.
            if (i + 2 >= argc) return fail("--key-lock needs a key and a mode");
            if (!parseKey(argv[i + 1], options.lockedKey)) {
                return fail(std::string("bad key '") + argv[i + 1] + "' (C..B or 0..11)");
            }
            if (!parseMode(argv[i + 2], options.lockedMode)) {
                return fail(std::string("bad mode '") + argv[i + 2] + "' (Major..Harm Minor or 0..6)");
            }
            options.keyLocked = true;
            i += 2;
        } else if (arg == "--summary") {
            options.summary = true;
        } else if (arg == "--help" || arg == "-h") {
            std::printf("%s\n", usage);
            // Leaves at once, because returning 0 would tell main to go on and compose.
            std::exit(0);
        } else {
            return fail("unknown argument '" + arg + "' (see --help)");
        }
    }
    // The flags are equal both when neither option was given and when both were, so one test
    // covers the two mistakes.
    if (options.haveSeed == options.haveWords) {
        return fail("give either --seed or --words (see --help)");
    }
    if (options.haveWords && options.haveGenre) return fail("--genre goes with --seed, not --words");
    if (options.haveSeed && !options.haveGenre) return fail("--seed needs --genre");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = parseArguments(argc, argv, options)) return status;

    SongRequest request = options.words;
    if (options.haveSeed) {
        // Derived as a roll does from the plug-in's start-up request, with no part locks.
        request = deriveRequest(options.seed, options.genre, nullptr, options.keyLocked,
                                initialRequest());
    }
    Song song;
    // The key lock is passed here for either kind of request; deriveRequest above is told only
    // that a lock exists, not which key or mode.
    generateSong(request, song, options.keyLocked, options.lockedKey, options.lockedMode);
    const std::string text = options.summary ? describeRequest(request) + summarizeSong(song)
                                             : dumpSong(song);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Buffered text may reach its destination only now, so a full disk can first show up in this
    // result.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
