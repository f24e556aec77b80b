#pragma once
// Opening a stored file: only a regular file is opened. A path that names a
// FIFO would block the opening (and a read) until some other process wrote
// to it, and a device or socket holds no stored data, so each of those opens
// as a missing file does.
#include <cstdio>

#include "platform/win/export.h"

namespace win {

// std::fopen's modes ("r", "w", "a", each with "+", "b" or "t"), following
// links: the open file, or null with errno set (EINVAL for a path that names
// something other than a regular file, which is then neither opened nor
// truncated). As with std::fopen, "w" and "a" create a missing file.
STATION_WIN_API std::FILE* OpenRegularFile(const char* path, const char* mode);

}  // namespace win
