#pragma once
// Finding the present devices of a device-interface class, in the shapes the
// libraries use. A device is a listening socket <instance>.sock in the class's
// folder of the run-time folder (runtime_folder.h); its device path is that
// socket's path. Each call reads the folder anew: nothing is cached.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/kdriver/export.h"
#include "platform/win/guid.h"
#include "platform/win/handle.h"

namespace win {

using HDEVINFO = HANDLE;
using ULONG_PTR = uintptr_t;

constexpr DWORD DIGCF_DEFAULT = 0x00000001;
constexpr DWORD DIGCF_PRESENT = 0x00000002;
constexpr DWORD DIGCF_ALLCLASSES = 0x00000004;
constexpr DWORD DIGCF_PROFILE = 0x00000008;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x00000010;

constexpr DWORD SPINT_ACTIVE = 0x00000001;

struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;  // sizeof(SP_DEVICE_INTERFACE_DATA), set by the caller
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};

struct SP_DEVICE_INTERFACE_DETAIL_DATA_A {
    DWORD cbSize;        // sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A), set by the caller
    char DevicePath[1];  // the path runs on past the record, terminated
};

// The braced upper-case text {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
STATION_KDRIVER_API std::string GuidToText(const GUID& guid);
// Reads that text (hex digits of either case); false for anything else.
STATION_KDRIVER_API bool GuidFromText(std::string_view text, GUID* guid);

// A snapshot of the class's present devices (the socket is the user's and
// accepts a connection from a peer of the user) in instance-name order. The
// flags must hold DIGCF_DEVICEINTERFACE and a class must be given
// (INVALID_HANDLE_VALUE, ERROR_INVALID_PARAMETER otherwise). An absent folder
// gives an empty set; so does a refused run-time folder, with ERROR_ACCESS_DENIED
// when others could write it and ERROR_BAD_PATHNAME when its device paths would
// not fit a socket address.
STATION_KDRIVER_API HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, const char* enumerator, void* parent,
                                                  DWORD flags);
// The index-th member; ERROR_NO_MORE_ITEMS past the end.
STATION_KDRIVER_API BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, void* deviceInfo, const GUID* classGuid,
                                                     DWORD index, SP_DEVICE_INTERFACE_DATA* data);
// The member's device path. With no detail record (size 0) or one too small:
// false, ERROR_INSUFFICIENT_BUFFER and the size needed in *requiredSize.
STATION_KDRIVER_API BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, const SP_DEVICE_INTERFACE_DATA* data,
                                                          SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail,
                                                          DWORD detailSize, DWORD* requiredSize,
                                                          void* deviceInfo);
STATION_KDRIVER_API BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);

}  // namespace win
