#pragma once
// The per-user application-data folders.
#include <string>

#include "platform/win/export.h"

namespace win {

enum class AppDataFolder {
    Local,    // $XDG_DATA_HOME, default ~/.local/share
    Roaming,  // $XDG_CONFIG_HOME, default ~/.config
};

// The folder without a trailing separator; with create, the folder chain is made
// when missing. False when no home folder is known or creation fails.
STATION_WIN_API bool GetAppDataFolder(AppDataFolder which, bool create, std::string* out);

}  // namespace win
