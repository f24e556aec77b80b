/*
 * Holds one settings text for the dynamic-range-extension code and answers numeric queries against
 * it through DREcontrol. Mode 0 replaces the stored text, cut to 1023 characters. Mode 1 turns the
 * query into a key ending in '=' plus an optional default, finds the first matching item with
 * FindSettingsValue, and converts the answer with SettingsTextToReal. Items are split by
 * ForEachSettingsItem on blanks and commas. The stored text is one static string shared by every
 * caller.
 */
#include "kvmath/dre_settings.h"

#include <cstdlib>
#include <locale.h>
#include <string>
#include <string_view>

#include "numerics/settings_items.h"

namespace {

// The settings text: replaced by each store, never cleared (a store of 1024).
constexpr size_t kSettingsCapacity = 1023;
std::string& SettingsText() {
    static std::string text;
    return text;
}

// Answer text of a mode-1 query: the found value, the whole n-th item, or the default.
std::string_view LookUp(std::string_view query, std::string& keyStore) {
    // Only the first '=' splits the query. For "slcf00=-1" the key is "slcf00=" and the fallback
    // is "-1". For "gain" or "gain=" the key is "gain=" and the fallback stays "0.0". The returned
    // view points into the query or into the stored text.
    const size_t eq = query.find('=');
    std::string_view fallback = "0.0";
    if (eq == std::string_view::npos) {
        keyStore.assign(query);
        keyStore.push_back('=');
    } else {
        keyStore.assign(query.substr(0, eq + 1));
        if (eq + 1 < query.size()) fallback = query.substr(eq + 1);
    }
    bool found = false;
    const std::string_view value =
        kvmath::FindSettingsValue(SettingsText(), keyStore, kvmath::ItemSeparators::BlanksAndCommas, found);
    return found ? value : fallback;
}

}  // namespace

namespace kvmath {

namespace {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The comparison is case-insensitive for ASCII letters only.
bool StartsWithNoCase(std::string_view item, std::string_view key) {
    if (item.size() < key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (AsciiLower(item[i]) != AsciiLower(key[i])) return false;
    return true;
}

std::string_view TrimTrailingBlanks(std::string_view s) {
    while (!s.empty() && IsSettingsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Leading decimal number of a positional query, saturated far above any item count.
long LeadingCount(std::string_view q) {
    long n = 0;
    for (size_t i = 0; i < q.size() && IsDigit(q[i]); ++i) {
        n = n * 10 + (q[i] - '0');
        if (n > 1000000) return 1000000;
    }
    return n;
}

}  // namespace

// A key that starts with a digit is positional: "3" answers the whole third item with trailing
// blanks trimmed. Any other key answers what follows it in the first item that starts with it,
// ignoring case. Because LookUp's keys end in '=', "gain=" does not match an item "gainx=5". With
// no match the answer is empty and found stays false.
std::string_view FindSettingsValue(std::string_view text, std::string_view key, ItemSeparators separators,
                                   bool& found) {
    found = false;
    std::string_view answer;
    if (!key.empty() && IsDigit(key[0])) {
        const long wanted = LeadingCount(key);
        if (wanted <= 0) return answer;
        long count = 0;
        ForEachSettingsItem(text, separators, [&](std::string_view item) {
            if (++count < wanted) return true;
            answer = TrimTrailingBlanks(item);
            found = true;
            return false;
        });
        return answer;
    }
    ForEachSettingsItem(text, separators, [&](std::string_view item) {
        if (!StartsWithNoCase(item, key)) return true;
        std::string_view value = item.substr(key.size());
        if (!value.empty() && value.front() == '=') value.remove_prefix(1);  // "key==value"
        answer = TrimTrailingBlanks(value);
        found = true;
        return false;
    });
    return answer;
}

// Only a leading plain decimal is read. "  -1.5abc" gives -1.5, and "2e" gives 2 because an
// exponent is taken only when a digit follows it. Text with no digits, such as "-" or ".e5", gives
// 0.
double SettingsTextToReal(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsSettingsBlank(s[i])) ++i;
    const size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j])) ++j;
            i = j;
        }
    }
    // The prefix is plain decimal, so strtod under the "C" locale reads exactly it,
    // overflowing to infinity and underflowing towards 0 as a C conversion does.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string number(s.substr(start, i - start));
    return cLocale ? strtod_l(number.c_str(), nullptr, cLocale) : std::strtod(number.c_str(), nullptr);
}

}  // namespace kvmath

// A text containing "version?" answers 1 before the mode is checked, so in mode 0 such a text is
// never stored. A null text, mode 0 and any mode other than 0 or 1 all answer 0.
extern "C" double DREcontrol(int mode, const char* text, int /*reserved*/) {
    if (!text) return 0.0;
    const std::string_view t(text);
    if (t.find("version?") != std::string_view::npos) return 1.0;
    if (mode == 0) {
        SettingsText().assign(t.substr(0, kSettingsCapacity));
        return 0.0;
    }
    if (mode != 1) return 0.0;
    std::string key;
    return kvmath::SettingsTextToReal(LookUp(t, key));
}
