/*
 * Formats command text and reads leading numbers with '.' as the decimal point, whatever the
 * process locale. Formatting runs vsnprintf while a numeric-locale guard is held. Parsing skips
 * blanks and a sign by hand and checks that a digit follows. It then leaves the digits to
 * std::from_chars, which does not consult the locale.
 */
#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/win/locale.h"

namespace goniometer {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips blanks and a '+' (which from_chars does not take); the sign is kept
// separately so that "-" followed by a non-digit is refused.
const char* numberStart(const char* text, bool* negative) {
    while (*text == ' ' || *text == '\t') ++text;
    *negative = false;
    // from_chars accepts '-' but not '+', so both signs are consumed here and applied after the
    // digits are read.
    if (*text == '+' || *text == '-') {
        *negative = *text == '-';
        ++text;
    }
    return text;
}

}  // namespace

std::string FormatCommand(const char* format, ...) {
    win::NumericLocaleGuard c;
    char text[128];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the full length even when it cut the text, so the copy is clamped to the
    // 127 characters the buffer holds; an encoding error gives an empty string.
    return n < 0 ? std::string() : std::string(text, std::min<size_t>(static_cast<size_t>(n), sizeof text - 1));
}

std::optional<double> LeadingDecimal(const char* text) {
    if (!text) return std::nullopt;
    bool negative;
    const char* p = numberStart(text, &negative);
    // A digit, or '.' followed by a digit, must come first; this refuses "-", "-.", "inf" and
    // "nan" before from_chars could accept the last two.
    if (!isDigit(p[0]) && !(p[0] == '.' && isDigit(p[1]))) return std::nullopt;
    double value = 0;
    const auto r = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
    // An exponent out of double range, such as 1e999, sets result_out_of_range and yields none.
    if (r.ec != std::errc()) return std::nullopt;
    return negative ? -value : value;
}

std::optional<int> LeadingInteger(const char* text) {
    if (!text) return std::nullopt;
    bool negative;
    const char* p = numberStart(text, &negative);
    if (!isDigit(p[0])) return std::nullopt;
    long long value = 0;
    const auto r = std::from_chars(p, p + std::strlen(p), value);
    if (r.ec != std::errc()) return std::nullopt;
    if (negative) value = -value;
    // Parsing into long long lets the sign be applied before the range check: 2147483648 negated
    // is INT32_MIN and passes, while 99999999999 is refused.
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace goniometer
