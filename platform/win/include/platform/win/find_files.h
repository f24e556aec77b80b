#pragma once
// Listing a folder by a wildcard pattern, as FindFirstFile/FindNextFile do:
// "*" matches any run of characters, "?" any one, and names match without
// regard to ASCII letter case. The pattern is a folder followed by the name
// pattern; "/" and "\" both separate the parts.
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/export.h"

namespace win {

struct FoundFile {
    std::string name;  // the entry's name, without its folder
    bool isDirectory = false;
};

// The entries of the pattern's folder whose names match, sorted by name
// ignoring case (then by bytes) so that runs are repeatable; "." and ".." are
// never listed. False when the folder cannot be read or nothing matches, with
// `found` then empty.
STATION_WIN_API bool FindFiles(std::string_view pattern, std::vector<FoundFile>& found);

// Whether `name` matches the wildcard pattern, ignoring ASCII case.
STATION_WIN_API bool WildcardMatch(std::string_view pattern, std::string_view name);

// The folder part of a pattern (up to and including its last separator, which
// becomes "/"), "" for a pattern without a folder.
STATION_WIN_API std::string PatternFolder(std::string_view pattern);

}  // namespace win
