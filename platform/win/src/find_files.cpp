/*
 * Lists the entries of one directory whose names match the wildcard after the pattern's last
 * separator, where '/' and '\' both separate and ASCII letters match without regard to case.
 * Results are sorted case-insensitively and flagged as directories by stat.
 */
#include "platform/win/find_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

// Only ASCII letters are folded; other bytes compare as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

size_t LastSeparator(std::string_view s) {
    const size_t a = s.rfind('/');
    const size_t b = s.rfind('\\');
    if (a == std::string_view::npos) return b;
    if (b == std::string_view::npos) return a;
    return std::max(a, b);
}

bool LessIgnoringCase(const win::FoundFile& x, const win::FoundFile& y) {
    const size_t n = std::min(x.name.size(), y.name.size());
    for (size_t i = 0; i < n; ++i) {
        const char a = Lower(x.name[i]), b = Lower(y.name[i]);
        if (a != b) return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
    }
    // Exact comparison breaks ties, so "ABC" sorts before "abc" and the order stays strict for
    // std::sort.
    if (x.name.size() != y.name.size()) return x.name.size() < y.name.size();
    return x.name < y.name;
}

}  // namespace

namespace win {

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // Iterative match with one backtrack point: the last '*' seen.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Only trailing stars may remain, so an empty name matches just an empty or all-star pattern.
    return p == pattern.size();
}

// "dir\sub\*.txt" gives "dir/sub/"; a pattern with no separator gives an empty folder, which
// FindFiles reads as the current directory.
std::string PatternFolder(std::string_view pattern) {
    const size_t sep = LastSeparator(pattern);
    if (sep == std::string_view::npos) return {};
    std::string folder(pattern.substr(0, sep));
    std::replace(folder.begin(), folder.end(), '\\', '/');
    folder.push_back('/');
    return folder;
}

bool FindFiles(std::string_view pattern, std::vector<FoundFile>& found) {
    found.clear();
    const size_t sep = LastSeparator(pattern);
    const std::string folder = PatternFolder(pattern);
    const std::string_view namePattern = sep == std::string_view::npos ? pattern : pattern.substr(sep + 1);
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (!WildcardMatch(namePattern, name)) continue;
        FoundFile f;
        f.name.assign(name);
        struct stat st {};
        const std::string full = folder + f.name;
        // stat follows links, so a link to a directory is flagged as one; a failed stat leaves the
        // flag false.
        f.isDirectory = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        found.push_back(std::move(f));
    }
    closedir(dir);
    std::sort(found.begin(), found.end(), LessIgnoringCase);
    // False covers both a folder that cannot be opened and a folder with no matching entry.
    return !found.empty();
}

}  // namespace win
