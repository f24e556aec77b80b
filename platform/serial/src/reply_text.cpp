/*
 * Formats instrument commands and reads leading numbers from replies. FormatCommand formats while
 * a win::NumericLocaleGuard is alive and keeps at most 255 characters. LeadingDecimal and
 * LeadingInteger skip blanks (and line ends when asked) and one sign, then parse with from_chars
 * from the first digit, ignoring any text that follows.
 */
#include "platform/serial/reply_text.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/win/locale.h"

namespace serial {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The digits after white space and a sign; from_chars takes no '+' and no blank.
const char* unsignedPart(const char* text, LeadingSpace space, bool* negative) {
    while (*text == ' ' || *text == '\t' || (space == LeadingSpace::WithLineEnds && (*text == '\r' || *text == '\n')))
        ++text;
    *negative = *text == '-';
    if (*text == '+' || *text == '-') ++text;
    return text;
}

}  // namespace

std::string FormatCommand(const char* format, ...) {
    win::NumericLocaleGuard c;
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return std::string();
    // vsnprintf returns the untruncated length: a 300-character result keeps its first 255
    // characters.
    return std::string(text, std::min(static_cast<size_t>(n), sizeof text - 1));
}

std::optional<double> LeadingDecimal(const char* text, LeadingSpace space) {
    if (!text) return std::nullopt;
    bool negative;
    const char* p = unsignedPart(text, space, &negative);
    // Accepts ".5" but rejects "." and "e5". " 1.5V" gives 1.5.
    if (!digit(p[0]) && !(p[0] == '.' && digit(p[1]))) return std::nullopt;
    double value = 0;
    if (std::from_chars(p, p + std::strlen(p), value, std::chars_format::general).ec != std::errc())
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<int> LeadingInteger(const char* text, LeadingSpace space) {
    if (!text) return std::nullopt;
    bool negative;
    const char* p = unsignedPart(text, space, &negative);
    // A sign with no digit after it, such as "-" or "+x", gives nullopt.
    if (!digit(p[0])) return std::nullopt;
    long long value = 0;
    if (std::from_chars(p, p + std::strlen(p), value).ec != std::errc()) return std::nullopt;
    if (negative) value = -value;
    // Values within long long but outside int32 are rejected, for example 3000000000; longer ones
    // already fail in from_chars.
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace serial
