#pragma once
// A globally unique identifier, in the 16-byte layout of the system's record.
#include <cstddef>
#include <cstdint>

#include "platform/win/export.h"

namespace win {

struct STATION_WIN_API GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);
static_assert(offsetof(GUID, Data2) == 4 && offsetof(GUID, Data3) == 6 && offsetof(GUID, Data4) == 8);

}  // namespace win
