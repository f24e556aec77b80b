#pragma once
// The system's message text for an error code, for the codes the stand-ins
// report (handle.h, registry.h). Other codes have none, as on a system that
// does not know them.
#include <cstddef>

#include "platform/win/export.h"
#include "platform/win/handle.h"

namespace win {

// Copies the text of the code, cut to size - 1 characters and terminated, into
// buffer; the length of the whole text, or 0 (buffer untouched) when the code
// has none or there is no room at all.
STATION_WIN_API size_t FormatSystemMessage(DWORD code, char* buffer, size_t size);

}  // namespace win
