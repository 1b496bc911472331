// Locale-independent number texts: read through std::from_chars, which never consults the
// process locale, printed by printf with the locale's decimal separator put back to a point
// (hosts call setlocale(LC_ALL, "") and may run under a comma).
#include "instrument/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace mpc {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// For a decimal text from_chars found out of range: whether it is too large (rather than too
// small): the position of its first non-zero digit against the point, plus its exponent.
bool beyondLargest(const char* from, const char* to) {
    long order = 0;
    bool seenPoint = false;
    bool seenDigit = false;
    const char* p = from;
    for (; p < to && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            seenPoint = true;
        } else if (!seenDigit && *p == '0') {
            if (seenPoint) --order;
        } else if (!seenDigit) {
            seenDigit = true;
            if (seenPoint) --order;
        } else if (!seenPoint) {
            ++order;
        }
    }
    long exponent = 0;
    bool negativeExponent = false;
    if (p < to) {
        ++p;
        if (p < to && (*p == '+' || *p == '-')) negativeExponent = *p++ == '-';
        for (; p < to && exponent < 100000; ++p) exponent = exponent * 10 + (*p - '0');
    }
    return order + (negativeExponent ? -exponent : exponent) > 0;
}

}  // namespace

std::size_t parseNumber(const char* text, double& value) {
    value = 0.0;
    if (text == nullptr) return 0;
    const char* p = text;
    while (isBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes a sign of its own; after ours, a second one is no number.
    if (*p == '+' || *p == '-') return 0;
    const char* end = p + std::strlen(p);
    double magnitude = 0.0;
    const char* stop = nullptr;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        (isHexDigit(p[2]) || (p[2] == '.' && isHexDigit(p[3])))) {
        const std::from_chars_result hex = std::from_chars(p + 2, end, magnitude, std::chars_format::hex);
        if (hex.ec == std::errc::invalid_argument) {
            stop = p + 1;  // "0x" without usable digits reads as the 0
            magnitude = 0.0;
        } else {
            stop = hex.ptr;
            // Out of range: too small when the binary exponent is negative, else too large.
            if (hex.ec == std::errc::result_out_of_range) {
                const char* exponent = p + 2;
                while (exponent < stop && *exponent != 'p' && *exponent != 'P') ++exponent;
                magnitude = exponent + 1 < stop && exponent[1] == '-' ? 0.0 : HUGE_VAL;
            }
        }
    } else {
        const std::from_chars_result decimal = std::from_chars(p, end, magnitude, std::chars_format::general);
        if (decimal.ec == std::errc::invalid_argument) return 0;
        stop = decimal.ptr;
        if (decimal.ec == std::errc::result_out_of_range) magnitude = beyondLargest(p, stop) ? HUGE_VAL : 0.0;
    }
    value = negative ? -magnitude : magnitude;
    return static_cast<std::size_t>(stop - text);
}

std::string fixedText(double value, int decimals) {
    // printf's own "%.*f", with whatever the locale put between the whole digits and the
    // fraction turned back into a point (printf groups no digits without the ' flag). Not
    // std::to_chars: its tables alone would add a third to the library.
    char text[400];  // the largest double printed in full with a few decimals fits
    if (decimals < 0) decimals = 0;
    if (decimals > 60) decimals = 60;
    const int length = std::snprintf(text, sizeof text, "%.*f", decimals, value);
    if (length <= 0 || length >= static_cast<int>(sizeof text)) return std::string();
    std::string out(text, static_cast<std::size_t>(length));
    std::size_t i = out[0] == '-' ? 1 : 0;
    while (i < out.size() && out[i] >= '0' && out[i] <= '9') ++i;
    if (i == 0 || i >= out.size() || !(out[i - 1] >= '0' && out[i - 1] <= '9')) return out;  // inf, nan
    std::size_t fraction = i;
    while (fraction < out.size() && !(out[fraction] >= '0' && out[fraction] <= '9')) ++fraction;
    out.replace(i, fraction - i, ".");
    return out;
}

}  // namespace mpc
