#pragma once
// The registry, kept in files under $XDG_CONFIG_HOME/winreg (default
// ~/.config/winreg): one folder per key, its values in the folder's ".values"
// file, replaced atomically on every write. Both roots live in that per-user
// store, since the station runs as one user. Key names are matched
// without regard to case and may be given with "\" or "/" between the parts.
// Change notification reaches other processes: it watches the key folders.
#include <cstdint>

#include "platform/win/export.h"
#include "platform/win/handle.h"

namespace win {

using LONG = int32_t;

struct RegistryKey;
using HKEY = RegistryKey*;

// The predefined roots; closing them does nothing.
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));

// Beyond the codes of handle.h.
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_MORE_DATA = 234;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr DWORD REG_NOTIFY_CHANGE_NAME = 0x1;        // subkeys added or removed
constexpr DWORD REG_NOTIFY_CHANGE_ATTRIBUTES = 0x2;  // not raised by this store
constexpr DWORD REG_NOTIFY_CHANGE_LAST_SET = 0x4;    // values set or removed
constexpr DWORD REG_NOTIFY_CHANGE_SECURITY = 0x8;    // not raised by this store

// Access rights are accepted and not enforced; the files' permissions decide.
STATION_WIN_API LONG RegOpenKeyEx(HKEY parent, const char* subKey, DWORD options, DWORD access, HKEY* result);
STATION_WIN_API LONG RegCreateKeyEx(HKEY parent, const char* subKey, DWORD options, DWORD access,
                                    HKEY* result, DWORD* disposition);
STATION_WIN_API LONG RegCloseKey(HKEY key);

// With data null only the type and size are returned. A size too small gives
// ERROR_MORE_DATA with the size needed. A missing value gives ERROR_FILE_NOT_FOUND.
STATION_WIN_API LONG RegQueryValueEx(HKEY key, const char* name, DWORD* type, uint8_t* data, DWORD* size);
STATION_WIN_API LONG RegSetValueEx(HKEY key, const char* name, DWORD type, const uint8_t* data, DWORD size);
STATION_WIN_API LONG RegDeleteValue(HKEY key, const char* name);

// Signals the event once at the next change of the key (or, with watchSubtree,
// of a key below it) of a kind in the filter, made by this or any other process;
// arm it again for the next change. Closing the key signals a pending event.
// Only the asynchronous form exists.
STATION_WIN_API LONG RegNotifyChangeKeyValue(HKEY key, bool watchSubtree, DWORD filter, HANDLE event,
                                             bool asynchronous);

}  // namespace win
