#include "platform/win/app_data.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace win {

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
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (!std::filesystem::is_directory(folder, ec)) return false;
    }
    *out = folder;
    return true;
}

}  // namespace win
