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

// Which characters end an item outside quotes and parentheses.
enum class ItemSeparators { Blanks, Commas, BlanksAndCommas };

// Calls visit(item) for each item of `text` in order until it returns false.
// Outside double quotes and parentheses an item ends at a separator (by
// default a comma or a blank);
// blanks before an item are skipped, and a comma met there makes an empty item.
// Quotes stay part of the item; an unmatched ')' is ignored. An item left open
// by a quote or '(' runs to the end of the text.
template <typename Visit>
void ForEachSettingsItem(std::string_view text, ItemSeparators separators, Visit&& visit) {
    const bool blanks = separators != ItemSeparators::Commas;
    const bool commas = separators != ItemSeparators::Blanks;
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
                } else if (depth == 0 && ((commas && c == ',') || (blanks && IsSettingsBlank(c)))) {
                    break;
                }
            }
        }
        const std::string_view item = text.substr(start, i - start);
        if (i < n) ++i;  // the separator belongs to no item
        if (!visit(item)) return;
    }
}

template <typename Visit>
void ForEachSettingsItem(std::string_view text, Visit&& visit) {
    ForEachSettingsItem(text, ItemSeparators::BlanksAndCommas, static_cast<Visit&&>(visit));
}

// The value of `key` (which ends with its '=') in `text`: the rest of the first
// item that starts with the key, ignoring ASCII case, less a second '=' right
// after the key and trailing blanks. A key starting with a digit n asks for
// the whole n-th item instead (none for n of 0). Empty `found` when absent.
std::string_view FindSettingsValue(std::string_view text, std::string_view key, ItemSeparators separators,
                                   bool& found);

// The longest decimal prefix after leading blanks (sign, digits, point,
// exponent) as a real, with "." as the point whatever the locale; 0.0 when
// there is none. No hexadecimal, infinity or NaN spellings.
double SettingsTextToReal(std::string_view text);

}  // namespace kvmath
