#pragma once
// Item grammar of the dynamic-range-extension settings text, shared with the
// text-command processor, which splits its command lines the same way.
#include <string_view>

namespace kvmath {

// Blank, tab, line feed, vertical tab, form feed, carriage return; ASCII only,
// whatever the locale.
constexpr bool IsSettingsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Calls visit(item) for each item of `text` in order until it returns false.
// Outside double quotes and parentheses an item ends at a comma or a blank;
// blanks before an item are skipped, and a comma met there makes an empty item.
// Quotes stay part of the item; an unmatched ')' is ignored. An item left open
// by a quote or '(' runs to the end of the text.
template <typename Visit>
void ForEachSettingsItem(std::string_view text, Visit&& visit) {
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        while (i < n && IsSettingsBlank(text[i])) ++i;
        if (i == n) return;
        const size_t start = i;
        bool quoted = false;
        size_t depth = 0;
        for (; i < n; ++i) {
            const char c = text[i];
            if (c == '"') {
                quoted = !quoted;
            } else if (!quoted) {
                if (c == '(') {
                    ++depth;
                } else if (c == ')') {
                    if (depth > 0) --depth;
                } else if (depth == 0 && (c == ',' || IsSettingsBlank(c))) {
                    break;
                }
            }
        }
        const std::string_view item = text.substr(start, i - start);
        if (i < n) ++i;  // the separator belongs to no item
        if (!visit(item)) return;
    }
}

// The longest decimal prefix after leading blanks (sign, digits, point,
// exponent) as a real, with "." as the point whatever the locale; 0.0 when
// there is none. No hexadecimal, infinity or NaN spellings.
double SettingsTextToReal(std::string_view text);

}  // namespace kvmath
