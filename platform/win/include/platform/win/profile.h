#pragma once
// Profile files as GetPrivateProfileString and GetPrivateProfileInt read them:
// "[section]" lines and "key=value" lines, names matched without regard to ASCII
// case, the first matching section and key taken, lines starting with ";"
// ignored, names and values trimmed of blanks. A missing key, section or file
// gives the default, and so does a path that names no regular file (a device
// or a pipe). The path may separate its folders with "\" as well as "/".
#include <cstdint>

#include "platform/win/export.h"
#include "platform/win/handle.h"

namespace win {

// Copies the value (or the default) into out, cut to size - 1 bytes and always
// terminated when size is at least 1; returns the number of bytes copied.
STATION_WIN_API DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                              char* out, DWORD size, const char* path);
// The value's leading decimal digits (wrapping at 32 bits); 0 when it starts
// with anything else; the default when the key is missing.
STATION_WIN_API uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue,
                                              const char* path);

}  // namespace win
