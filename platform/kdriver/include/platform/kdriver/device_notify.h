#pragma once
// Arrival and removal broadcasts for device-interface classes and for open
// device handles, in the shapes the libraries use. The port posts
// WM_DEVICECHANGE to the registered window (platform/win/messages.h), with
// lParam pointing to a broadcast record that stays valid until the recipient
// thread takes its next message.
#include <cstdint>

#include "platform/kdriver/export.h"
#include "platform/win/guid.h"
#include "platform/win/handle.h"
#include "platform/win/messages.h"

namespace win {

using HDEVNOTIFY = HANDLE;

constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 0x00000005;
constexpr DWORD DBT_DEVTYP_HANDLE = 0x00000006;

constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0x00000000;

struct DEV_BROADCAST_HDR {
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
};

struct DEV_BROADCAST_DEVICEINTERFACE_A {
    DWORD dbcc_size;
    DWORD dbcc_devicetype;  // DBT_DEVTYP_DEVICEINTERFACE
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    char dbcc_name[1];  // the device path runs on past the record, terminated
};

struct DEV_BROADCAST_HANDLE {
    DWORD dbch_size;
    DWORD dbch_devicetype;  // DBT_DEVTYP_HANDLE
    DWORD dbch_reserved;
    HANDLE dbch_handle;
    HDEVNOTIFY dbch_hdevnotify;
    GUID dbch_eventguid;
    int32_t dbch_nameoffset;
    uint8_t dbch_data[1];
};

// filter is a DEV_BROADCAST_DEVICEINTERFACE_A (a class: arrivals with class and
// path, removals with class and path) or a DEV_BROADCAST_HANDLE naming an open
// device handle (its removal, DBT_DEVICEREMOVECOMPLETE with the handle). Only
// DEVICE_NOTIFY_WINDOW_HANDLE delivery. Null on failure (ERROR_INVALID_PARAMETER,
// ERROR_INVALID_WINDOW_HANDLE, ERROR_INVALID_HANDLE, or a refused run-time folder
// as in SetupDiGetClassDevsA).
STATION_KDRIVER_API HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, const void* filter, DWORD flags);
STATION_KDRIVER_API BOOL UnregisterDeviceNotification(HDEVNOTIFY notification);

}  // namespace win
