#pragma once
// Handles to kernel objects (ports, files, ...) and the per-thread last error,
// in the shapes the libraries use. Every object opened through a HANDLE lives in
// one table and is released by CloseHandle.
#include <cstdint>
#include <memory>

#include "platform/win/export.h"

namespace win {

using HANDLE = void*;
using DWORD = uint32_t;
using BOOL = int;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// The few system error codes the stand-ins report (values as on Windows, since
// callers store and show them).
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_SEM_TIMEOUT = 121;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_IO_INCOMPLETE = 996;
constexpr DWORD ERROR_IO_PENDING = 997;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;

// Base of everything a HANDLE can refer to.
class STATION_WIN_API KernelObject {
public:
    virtual ~KernelObject() = default;
    // Run by CloseHandle once the handle is out of the table, before the table
    // lets go of the object: calls still running on the object (they hold it
    // themselves) are ended here.
    virtual void OnClose() {}
};

// Enters an object into the table; never returns null or INVALID_HANDLE_VALUE.
STATION_WIN_API HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null for a closed or foreign handle.
STATION_WIN_API std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}
// Removes the handle and runs the object's close hook; the object goes when its
// last user lets go of it. False (ERROR_INVALID_HANDLE) for a handle that is not open.
STATION_WIN_API BOOL CloseHandle(HANDLE handle);

STATION_WIN_API DWORD GetLastError();
STATION_WIN_API void SetLastError(DWORD error);
// The system error code closest to a POSIX errno value.
STATION_WIN_API DWORD ErrorFromErrno(int error);

}  // namespace win
