/*
 * Resolves per-user data folders from the environment and can create them on request.
 * GetAppDataFolder reads the XDG data or config variable and falls back to HOME. GetStationFolder
 * builds on a station root, taken from STATION_HOME or else the local data folder, then appends a
 * subfolder. Each getter writes its output only on success, so a failure leaves the caller's
 * string as it was.
 */
#include "platform/win/app_data.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace win {
namespace {

// Keeps a lone '/' so the root path survives; "/a//" becomes "/a".
void dropTrailingSeparators(std::string* folder) {
    while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
}

// Errors from create_directories are ignored; success is judged by whether a directory exists
// afterwards, so a folder that already exists counts as success.
bool makeChain(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

bool stationRoot(bool create, std::string* out) {
    std::string root;
    const char* home = std::getenv("STATION_HOME");
    // An empty STATION_HOME is treated as unset.
    if (home && *home) {
        root = home;
        dropTrailingSeparators(&root);
    } else {
        if (!GetAppDataFolder(AppDataFolder::Local, false, &root)) return false;
        root += "/station";
    }
    if (create && !makeChain(root)) return false;
    *out = root;
    return true;
}

// The temp folder must be the user's own real folder: a link planted there
// would send the files written by name elsewhere.
bool privateFolder(const std::string& folder, bool create) {
    // An existing entry is accepted at this step; lstat then checks that it is a real directory,
    // not a link, owned by the effective user.
    if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

bool GetAppDataFolder(AppDataFolder which, bool create, std::string* out) {
    if (!out) return false;
    const char* var = which == AppDataFolder::Local ? "XDG_DATA_HOME" : "XDG_CONFIG_HOME";
    std::string folder;
    const char* value = std::getenv(var);
    // XDG base directories are absolute paths; a relative value is ignored.
    if (value && value[0] == '/') {
        folder = value;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return false;
        folder = std::string(home) + (which == AppDataFolder::Local ? "/.local/share" : "/.config");
    }
    dropTrailingSeparators(&folder);
    if (create && !makeChain(folder)) return false;
    *out = folder;
    return true;
}

bool GetStationFolder(StationFolder which, bool create, std::string* out) {
    if (!out) return false;
    std::string root;
    if (!stationRoot(create, &root)) return false;
    switch (which) {
        case StationFolder::Root: *out = root; return true;
        case StationFolder::Program:
            root += "/tessary";
            if (create && !makeChain(root)) return false;
            *out = root;
            return true;
        case StationFolder::Temp:
            root += "/temp";
            if (!privateFolder(root, create)) return false;
            *out = root;
            return true;
    }
    // Reached only for a value outside the enumerators.
    return false;
}

}  // namespace win
