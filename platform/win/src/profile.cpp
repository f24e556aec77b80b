/*
 * Reads single values from INI-style text files. lookUp loads the whole file through fileText and
 * scans it line by line for the section and key, which match without regard to ASCII case. It
 * returns the trimmed text after the first '='. The two exported functions turn that text, or a
 * default, into a string or a number, and they reread the file on every call.
 */
#include "platform/win/profile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "platform/win/regular_file.h"

namespace win {
namespace {

// Lengths must agree first, then ASCII letters compare without case and all other bytes exactly,
// so "Port" matches "PORT" but not "Port ".
bool sameName(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

std::string trimmed(const std::string& s) {
    const char* blanks = " \t\r\n";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// The whole file, when the path names a regular file: a device or a pipe
// named in a setting would otherwise be read without end.
std::optional<std::string> fileText(const char* path) {
    // Backslashes become forward slashes, so conf\app.ini opens as conf/app.ini.
    std::string file = path;
    for (char& c : file)
        if (c == '\\') c = '/';
    std::FILE* f = OpenRegularFile(file.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    if (!ok) return std::nullopt;
    return text;
}

// Null arguments or an empty path count as not found. Blank lines and lines starting with ';' are
// skipped. Inside the section, the first line whose key matches wins. For example, "[Main]"
// followed by " Port = 8080 " gives "8080" for section "main" and key "PORT".
std::optional<std::string> lookUp(const char* section, const char* key, const char* path) {
    if (!section || !key || !path || !*path) return std::nullopt;
    const std::optional<std::string> text = fileText(path);
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    bool inSection = false;
    bool sectionSeen = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == ';') continue;
        if (text[0] == '[') {
            // Only the first section of that name is searched.
            if (sectionSeen) return std::nullopt;
            const size_t close = text.find(']');
            inSection = close != std::string::npos && sameName(trimmed(text.substr(1, close - 1)), section);
            sectionSeen = inSection;
            continue;
        }
        if (!inSection) continue;
        const size_t equals = text.find('=');
        if (equals == std::string::npos) continue;
        if (sameName(trimmed(text.substr(0, equals)), key)) return trimmed(text.substr(equals + 1));
    }
    return std::nullopt;
}

}  // namespace

// Returns the number of characters copied, not counting the terminator. The text is cut to size -
// 1, so a buffer of 4 receives "hel" from "hello" and the call returns 3.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                              DWORD size, const char* path) {
    if (!out || size == 0) return 0;
    const std::optional<std::string> value = lookUp(section, key, path);
    const std::string text = value ? *value : (defaultValue ? defaultValue : "");
    const DWORD copied = static_cast<DWORD>(std::min<size_t>(text.size(), size - 1));
    std::memcpy(out, text.data(), copied);
    out[copied] = '\0';
    return copied;
}

// Reads leading decimal digits only, so "42ms" gives 42 and "x1" gives 0. defaultValue is used
// only when the key is missing.
uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
    const std::optional<std::string> value = lookUp(section, key, path);
    if (!value) return static_cast<uint32_t>(defaultValue);
    uint32_t result = 0;
    for (char c : *value) {
        if (c < '0' || c > '9') break;
        result = result * 10u + static_cast<uint32_t>(c - '0');
    }
    return result;
}

}  // namespace win
