#pragma once
#include <ctime>

#include "platform/win/time.h"

namespace win {

// A broken-down time of the C library as the Windows record.
void FillSystemTime(SYSTEMTIME* out, const std::tm& tm, long millis);

}  // namespace win
