#pragma once
// The numbers in an instrument's commands as the instrument takes them: the
// whole field, in the one form the driver's format gives, and nothing else
// (no blanks, no '+', no exponent, no "nan" or "inf").
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace sim {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only ("%d" of a count): at most `digits` of them.
inline std::optional<int> WholeCount(const std::string& text, size_t digits = 4) {
    if (text.empty() || text.size() > digits || !std::all_of(text.begin(), text.end(), IsDigit)) return std::nullopt;
    return std::atoi(text.c_str());
}

// "%d" or "%f" of a value: a minus sign, digits, a fraction.
inline std::optional<double> WholeDecimal(const std::string& text) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const size_t from = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    bool digits = i > from;
    if (i < text.size() && text[i] == '.') {
        const size_t fraction = ++i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        digits = digits || i > fraction;
    }
    if (!digits || i != text.size()) return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace sim
