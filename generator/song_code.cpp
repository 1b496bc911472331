// Song codes: bit packing of a request against what its seed derives, Crockford base 32 text
// and a GF(32) check character.
#include "generator/song_code.h"

#include <algorithm>
#include <vector>

#include "generator/genre_profiles.h"

namespace mpc {

namespace {

// Turns a song request into a short text and back. Encoding writes the fields as one string of
// bits, cuts it into five-bit symbols, appends a check symbol and maps every symbol to a
// character. Decoding verifies the check first and then reads the same fields in the same order.
// Words equal to those derived from seed and genre are left out and rebuilt by the decoder, so a
// change to the derivation, the field order or the word order changes what existing codes mean.
constexpr char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr int symbolBits = 5;
constexpr int wordCount = 12;               // harmony, mix, five sound words, five pattern words
constexpr uint32_t checkStart = 0x11;       // a non-zero start: leading zeros change the check
constexpr uint32_t fieldPolynomial = 0x25;  // x^5 + x^2 + 1, primitive over GF(2)

// The twelve words after the seed, in code order.
uint32_t* wordSlot(SongRequest& request, int i) {
    // Indexes 2 to 6 are sound words and 7 to 11 pattern words: i = 8 gives patternSeeds[1]. The
    // index is not checked, so callers must stay below wordCount.
    if (i == 0) return &request.harmonySeed;
    if (i == 1) return &request.mixSeed;
    if (i < 2 + trackCount) return &request.soundSeeds[i - 2];
    return &request.patternSeeds[i - 2 - trackCount];
}

// Read-only twin of wordSlot. The encoder reads through this one and the decoder writes through
// the other, so their orders must agree.
uint32_t word(const SongRequest& request, int i) {
    if (i == 0) return request.harmonySeed;
    if (i == 1) return request.mixSeed;
    if (i < 2 + trackCount) return request.soundSeeds[i - 2];
    return request.patternSeeds[i - 2 - trackCount];
}

// Multiplication by the field's generator.
uint32_t timesAlpha(uint32_t c) {
    // Expects c in 0..31. A carry into bit 5 is folded back by the polynomial: 0x11 shifts to
    // 0x22, and 0x22 ^ 0x25 gives 0x07.
    c <<= 1;
    if (c & 0x20u) c ^= fieldPolynomial;
    return c;
}

// Horner evaluation, so a symbol's weight depends on its position. The last multiplication gives
// the final data symbol a weight other than that of the check symbol itself.
uint32_t checkSymbol(const std::vector<uint32_t>& symbols) {
    uint32_t c = checkStart;
    for (uint32_t s : symbols) c = timesAlpha(c) ^ s;
    return timesAlpha(c);
}

class BitWriter {
public:
    void put(uint32_t value, int bits) {
        // Appends the low bits of value, highest first: put(9, 4) adds 1, 0, 0, 1. Higher bits are
        // dropped silently, so values must fit their field.
        for (int b = bits - 1; b >= 0; --b) bits_.push_back(((value >> b) & 1u) != 0);
    }
    std::vector<uint32_t> symbols() const {
        std::vector<uint32_t> out;
        // The inner step always takes five bits and reads zeros past the end, so the 37 bits of a
        // short code become eight symbols with three padding bits.
        for (size_t i = 0; i < bits_.size(); i += symbolBits) {
            uint32_t s = 0;
            for (size_t k = i; k < i + symbolBits; ++k)
                s = (s << 1) | (k < bits_.size() && bits_[k] ? 1u : 0u);
            out.push_back(s);
        }
        return out;
    }

private:
    std::vector<bool> bits_;
};

// Keeps a reference to the symbols, so the vector must outlive the reader and stay unchanged while
// it is read.
class BitReader {
public:
    explicit BitReader(const std::vector<uint32_t>& symbols) : symbols_(symbols) {}
    // On false, value holds only the bits read so far and must be discarded.
    bool get(int bits, uint32_t& value) {
        value = 0;
        for (int b = 0; b < bits; ++b) {
            if (position_ >= symbols_.size() * symbolBits) return false;
            const uint32_t s = symbols_[position_ / symbolBits];
            value = (value << 1) | ((s >> (symbolBits - 1 - position_ % symbolBits)) & 1u);
            ++position_;
        }
        return true;
    }
    // Only zero padding, shorter than one character, may follow the last field.
    bool finishedCleanly() {
        // get never moves position_ past the end, so this unsigned subtraction cannot wrap. Five
        // or more bits left over mean at least one whole surplus character.
        if (symbols_.size() * symbolBits - position_ >= static_cast<size_t>(symbolBits)) return false;
        uint32_t rest = 0;
        while (position_ < symbols_.size() * symbolBits) {
            if (!get(1, rest) || rest != 0) return false;
        }
        return true;
    }

private:
    const std::vector<uint32_t>& symbols_;
    size_t position_ = 0;
};

int symbolValue(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == 'O') c = '0';
    if (c == 'I' || c == 'L') c = '1';
    // The bound of 32 keeps the terminating zero of alphabet out of the search. U is not in the
    // table and yields -1.
    for (int i = 0; i < 32; ++i) {
        if (alphabet[i] == c) return i;
    }
    return -1;
}

}  // namespace

bool operator==(const SongSelection& a, const SongSelection& b) {
    const SongRequest& x = a.request;
    const SongRequest& y = b.request;
    if (x.seed != y.seed || x.genre != y.genre || x.anyLocked != y.anyLocked) return false;
    for (int i = 0; i < wordCount; ++i) {
        if (word(x, i) != word(y, i)) return false;
    }
    if (a.keyHeld != b.keyHeld) return false;
    // With no key held, heldKey and heldMode carry no meaning and are not compared. The code does
    // not carry them either, so a decoded selection has them at 0.
    return !a.keyHeld || (a.heldKey == b.heldKey && a.heldMode == b.heldMode);
}

SongRequest plainRequest(uint32_t seed, int32_t genre) {
    return deriveRequest(seed, genre, nullptr, false, initialRequest());
}

std::string encodeSongCode(const SongSelection& selection) {
    SongRequest request = selection.request;
    // Clamped before the derivation, so the words are compared with those the decoder will derive
    // from the genre actually written.
    request.genre = std::clamp<int32_t>(request.genre, 1, genreCount);
    const SongRequest derived = plainRequest(request.seed, request.genre);
    uint32_t mask = 0;
    for (int i = 0; i < wordCount; ++i) {
        // Word 0 sits in bit 11 and word 11 in bit 0. If only patternSeeds[0] (i = 7) differs, the
        // mask is 0x010.
        if (word(request, i) != word(derived, i)) mask |= 1u << (wordCount - 1 - i);
    }
    // A lock mark or a held key needs the full form even when every word matches the derived ones.
    const bool full = mask != 0 || request.anyLocked || selection.keyHeld;

    BitWriter bits;
    bits.put(full ? 1u : 0u, 1);
    bits.put(static_cast<uint32_t>(request.genre), 4);
    bits.put(request.seed, 32);
    if (full) {
        bits.put(request.anyLocked ? 1u : 0u, 1);
        bits.put(selection.keyHeld ? 1u : 0u, 1);
        if (selection.keyHeld) {
            bits.put(static_cast<uint32_t>(std::clamp(selection.heldKey, 0, 11)), 4);
            bits.put(static_cast<uint32_t>(std::clamp(selection.heldMode, 0, modeCount - 1)), 3);
        }
        bits.put(mask, wordCount);
        for (int i = 0; i < wordCount; ++i) {
            if (mask & (1u << (wordCount - 1 - i))) bits.put(word(request, i), 32);
        }
    }
    std::vector<uint32_t> symbols = bits.symbols();
    // The check is computed before it is appended, so it covers the data symbols and their padding
    // but not itself.
    symbols.push_back(checkSymbol(symbols));
    std::string text;
    for (uint32_t s : symbols) text.push_back(alphabet[s]);
    return text;
}

bool decodeSongCode(const std::string& text, SongSelection& selection, std::string& reason) {
    std::vector<uint32_t> symbols;
    for (char c : text) {
        if (c == '-' || c == ' ') continue;
        const int value = symbolValue(c);
        if (value < 0) {
            reason = std::string("character '") + c + "' is not part of a song code";
            return false;
        }
        symbols.push_back(static_cast<uint32_t>(value));
    }
    if (symbols.size() < 2) {
        reason = "too short";
        return false;
    }
    const uint32_t check = symbols.back();
    symbols.pop_back();
    if (checkSymbol(symbols) != check) {
        reason = "check character does not match (mistyped or incomplete)";
        return false;
    }

    BitReader bits(symbols);
    uint32_t form = 0, genre = 0, seed = 0;
    // The fixed fields take 37 bits, so at least eight data characters are needed.
    if (!bits.get(1, form) || !bits.get(4, genre) || !bits.get(32, seed)) {
        reason = "too short";
        return false;
    }
    if (genre < 1 || genre > static_cast<uint32_t>(genreCount)) {
        reason = "no such genre";
        return false;
    }
    SongSelection result;
    // Starts from the derived words; the full form then overwrites only those named in its mask.
    // The genre has to be validated first, because it feeds the derivation.
    result.request = plainRequest(seed, static_cast<int32_t>(genre));
    if (form == 1) {
        uint32_t anyLocked = 0, keyHeld = 0, mask = 0;
        if (!bits.get(1, anyLocked) || !bits.get(1, keyHeld)) {
            reason = "too short";
            return false;
        }
        result.request.anyLocked = anyLocked != 0;
        result.keyHeld = keyHeld != 0;
        if (result.keyHeld) {
            uint32_t key = 0, mode = 0;
            if (!bits.get(4, key) || !bits.get(3, mode)) {
                reason = "too short";
                return false;
            }
            // Four bits can also carry 12 to 15, which are not pitch classes.
            if (key > 11 || mode >= static_cast<uint32_t>(modeCount)) {
                reason = "no such key or mode";
                return false;
            }
            result.heldKey = static_cast<int32_t>(key);
            result.heldMode = static_cast<int32_t>(mode);
        }
        if (!bits.get(wordCount, mask)) {
            reason = "too short";
            return false;
        }
        for (int i = 0; i < wordCount; ++i) {
            if ((mask & (1u << (wordCount - 1 - i))) == 0) continue;
            uint32_t value = 0;
            if (!bits.get(32, value)) {
                reason = "too short";
                return false;
            }
            *wordSlot(result.request, i) = value;
        }
    }
    if (!bits.finishedCleanly()) {
        reason = "unexpected characters at the end";
        return false;
    }
    // Assigned only after every check has passed, so a failed decode leaves the caller's selection
    // as it was.
    selection = result;
    return true;
}

}  // namespace mpc
