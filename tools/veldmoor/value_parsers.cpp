// Value parsers of the veldmoor tool's command line, with exact ranges and no trailing text.
#include "tools/veldmoor/value_parsers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "generator/chords.h"
#include "generator/genre_profiles.h"

namespace mpc {

namespace {

// Turns command-line text into values, returning false for text that does not fit and writing the
// result only on success. Genres, keys and modes are tried as names first, through this case-blind
// comparison, and then as numbers through parseSmallInt, which itself relies on parseWord.
// parseWords splits a whole request at its commas and hands the pieces to parseWord and
// parseGenre.
bool equalNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

std::string genreList() {
    std::string text;
    for (int g = 0; g < genreNameCount; ++g) {
        if (g > 0) text += ", ";
        text += genreNames[g];
    }
    return text;
}

bool parseSmallInt(const std::string& text, int lo, int hi, int32_t& value) {
    // Decimal digits only: "0x10" is not sixteen bars, and "010" is ten.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    uint32_t word = 0;
    if (!parseWord(text, word, false) || word < static_cast<uint32_t>(lo) ||
        word > static_cast<uint32_t>(hi)) {
        return false;
    }
    value = static_cast<int32_t>(word);
    return true;
}

bool parseNumber(const std::string& text, double lo, double hi, double& value) {
    // strtod would skip leading white space, so it is refused beforehand.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // The finite test is needed because strtod also reads "inf" and "nan", and NaN would pass both
    // range comparisons.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(parsed) || parsed < lo || parsed > hi) {
        return false;
    }
    value = parsed;
    return true;
}

bool parseWord(const std::string& text, uint32_t& value, bool hexDefault) {
    // strtoull accepts a sign and would wrap "-1" round to a huge value, so signs are refused
    // before it runs.
    if (text.empty() || text[0] == '-' || text[0] == '+' ||
        std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    // "10" is 16 with hexDefault and 10 without; "0x10" is 16 either way.
    int base = hexDefault ? 16 : 10;
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits = digits.substr(2);
        if (digits.empty() || digits[0] == '-' || digits[0] == '+' ||
            std::isspace(static_cast<unsigned char>(digits[0]))) {
            return false;
        }
    }
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(digits.c_str(), &end, base);
    // Text too long for 64 bits comes back as the largest value, so this limit refuses it too.
    if (end == digits.c_str() || *end != '\0' || parsed > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool parseGenre(const std::string& text, int32_t& genre) {
    for (int g = 0; g < genreNameCount; ++g) {
        if (equalNoCase(text, genreNames[g])) {
            genre = g;
            return true;
        }
    }
    // The upper bound is inclusive: 0 is the first name in the table, and the genres proper run
    // from 1 to genreCount.
    return parseSmallInt(text, 0, genreCount, genre);
}

bool parseKey(const std::string& text, int32_t& key) {
    for (int k = 0; k < 12; ++k) {
        if (equalNoCase(text, noteName(k))) {
            key = k;
            return true;
        }
    }
    return parseSmallInt(text, 0, 11, key);
}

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
        // For the last piece npos serves as the length and takes the rest. A trailing comma yields
        // an empty piece, which the parsers below refuse.
        parts.push_back(text.substr(from, comma == std::string::npos ? comma : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    // Three seeds, two per track and the genre: 14 pieces with five tracks.
    constexpr size_t count = 3 + 2 * trackCount + 1;
    if (parts.size() != count) return false;
    uint32_t values[count - 1];
    for (size_t i = 0; i + 1 < count; ++i) {
        if (!parseWord(parts[i], values[i], true)) return false;
    }
    int32_t genre = 0;
    // Genre 0 is valid for parseGenre but not here, where a definite genre is required.
    if (!parseGenre(parts[count - 1], genre) || genre < 1) return false;
    // The request is first touched here, after every piece has parsed, so a failure leaves it
    // unchanged.
    request.seed = values[0];
    request.harmonySeed = values[1];
    request.mixSeed = values[2];
    for (int i = 0; i < trackCount; ++i) {
        // With five tracks the sound seeds are values 3 to 7 and the pattern seeds 8 to 12.
        request.soundSeeds[i] = values[3 + i];
        request.patternSeeds[i] = values[3 + trackCount + i];
    }
    request.genre = genre;
    request.anyLocked = false;
    return true;
}

}  // namespace mpc
