// Placeholder bodies until the port's I/O thread lands: every call fails.
#include "platform/kdriver/device_io.h"
#include "platform/kdriver/device_notify.h"
#include "platform/kdriver/setupapi.h"

namespace win {
namespace {
template <typename T>
T unsupported(T result) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return result;
}
}  // namespace

HDEVINFO SetupDiGetClassDevsA(const GUID*, const char*, void*, DWORD) { return unsupported(INVALID_HANDLE_VALUE); }
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO, void*, const GUID*, DWORD, SP_DEVICE_INTERFACE_DATA*) {
    return unsupported(0);
}
BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO, const SP_DEVICE_INTERFACE_DATA*, SP_DEVICE_INTERFACE_DETAIL_DATA_A*,
                                      DWORD, DWORD*, void*) {
    return unsupported(0);
}
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO) { return unsupported(0); }
HANDLE CreateDeviceFileA(const char*, DWORD, DWORD, DWORD, DWORD) { return unsupported(INVALID_HANDLE_VALUE); }
BOOL DeviceIoControl(HANDLE, DWORD, const void*, DWORD, void*, DWORD, DWORD*, OVERLAPPED*) { return unsupported(0); }
BOOL GetOverlappedResult(HANDLE, OVERLAPPED*, DWORD*, BOOL) { return unsupported(0); }
BOOL CancelIo(HANDLE) { return unsupported(0); }
BOOL CancelIoEx(HANDLE, OVERLAPPED*) { return unsupported(0); }
HDEVNOTIFY RegisterDeviceNotificationA(HANDLE, const void*, DWORD) { return unsupported<HDEVNOTIFY>(nullptr); }
BOOL UnregisterDeviceNotification(HDEVNOTIFY) { return unsupported(0); }

}  // namespace win
