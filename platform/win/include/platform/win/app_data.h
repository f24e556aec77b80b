#pragma once
// The per-user application-data folders, and the station's own folders in them.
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

enum class StationFolder {
    Root,     // $STATION_HOME, else <Local>/station
    Program,  // <root>/tessary: the operator's program's own folder
    Temp,     // <root>/temp: the drivers' and libraries' scratch and dump files
};

// A station folder without a trailing separator. With create, the chain is
// made when missing, Temp with mode 0700. Temp is refused (false) when it is a
// symbolic link, not a folder or not the user's own, created or not, since
// files in it are written by name. False too when no home folder is known or
// creation fails.
STATION_WIN_API bool GetStationFolder(StationFolder which, bool create, std::string* out);

}  // namespace win
