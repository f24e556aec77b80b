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
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_SEM_TIMEOUT = 121;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;

// Base of everything a HANDLE can refer to.
class STATION_WIN_API KernelObject {
public:
    virtual ~KernelObject() = default;
};

// Enters an object into the table; never returns null or INVALID_HANDLE_VALUE.
STATION_WIN_API HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null for a closed or foreign handle.
STATION_WIN_API std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}
// Removes the handle; the object goes when its last user lets go of it.
// False (ERROR_INVALID_HANDLE) for a handle that is not open.
STATION_WIN_API BOOL CloseHandle(HANDLE handle);

STATION_WIN_API DWORD GetLastError();
STATION_WIN_API void SetLastError(DWORD error);
// The system error code closest to a POSIX errno value.
STATION_WIN_API DWORD ErrorFromErrno(int error);

}  // namespace win
