#pragma once
// Opening a device and sending it I/O control requests, in the shapes the
// libraries use. A device handle lives in platform/win's handle table;
// CloseHandle ends every request still running on it and drops the connection.
//
// Time limits, on platform/win's time source: an opening waits at most
// kRequestTimeoutMs for the device's OPENED, and a request at most as long for
// its answer (DONE, or PENDING on an overlapped handle; a request declared
// pending then runs until it ends or is cancelled). DeviceIoControlWithin
// gives one request its own limit for its end. A request past its limit ends
// with ERROR_SEM_TIMEOUT, the device is told as for a cancel, and its late
// answer is dropped: the handle stays usable.
//
// Completion: a request ends exactly once, with its OVERLAPPED (when one was
// given) filled and its event set; after that the port never touches the
// request's buffers or OVERLAPPED again. A cancelled request ends at once with
// ERROR_OPERATION_ABORTED; a request running when its device goes ends with
// ERROR_DEVICE_NOT_CONNECTED, and so do the later ones on that handle; a
// malformed answer from the device ends the running requests with
// ERROR_GEN_FAILURE and counts as a removal.
#include <cstdint>

#include "platform/kdriver/export.h"
#include "platform/win/file_access.h"
#include "platform/win/handle.h"

namespace kdriver {
constexpr uint32_t kRequestTimeoutMs = 5000;
}

namespace win {

using ULONG_PTR = uintptr_t;

struct OVERLAPPED {
    ULONG_PTR Internal;      // STATUS_PENDING while the request runs, then its result
    ULONG_PTR InternalHigh;  // bytes transferred
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;  // reset when a request starts, set when it ends; may be null
};

constexpr ULONG_PTR STATUS_PENDING = 0x00000103;

inline bool HasOverlappedIoCompleted(const OVERLAPPED* overlapped) {
    return overlapped->Internal != STATUS_PENDING;
}

// CreateFileA for device paths (platform/serial's CreateFileA keeps COM ports
// and files): connects to the device and opens it; FILE_FLAG_OVERLAPPED in
// flags makes an overlapped handle. creation must be OPEN_EXISTING; access and
// share are not checked. INVALID_HANDLE_VALUE on failure: ERROR_BAD_PATHNAME
// for a path that is not a device of the run-time folder, ERROR_FILE_NOT_FOUND
// for a device that is gone, ERROR_ACCESS_DENIED while another handle holds the
// device (or for a socket or peer of another user, or a refused folder).
STATION_KDRIVER_API HANDLE CreateDeviceFileA(const char* path, DWORD access, DWORD share, DWORD creation,
                                             DWORD flags);

// Buffered: sends inSize bytes of input, receives at most outSize bytes into
// output (the two may be one buffer). Synchronous handle: returns when the
// request has ended (an OVERLAPPED given is filled and its event set).
// Overlapped handle (an OVERLAPPED is needed): TRUE when the device completed
// at once, FALSE with ERROR_IO_PENDING when it declared the request pending.
STATION_KDRIVER_API BOOL DeviceIoControl(HANDLE device, DWORD controlCode, const void* input, DWORD inSize,
                                         void* output, DWORD outSize, DWORD* bytesReturned,
                                         OVERLAPPED* overlapped);
// DeviceIoControl whose request must end within limitMs, pending or not
// (INFINITE: no limit at all, as for a request that waits for an outside event).
STATION_KDRIVER_API BOOL DeviceIoControlWithin(HANDLE device, DWORD controlCode, const void* input, DWORD inSize,
                                               void* output, DWORD outSize, DWORD* bytesReturned,
                                               OVERLAPPED* overlapped, DWORD limitMs);
// The request's result and byte count; a request still running: with wait its
// end is awaited, without ERROR_IO_INCOMPLETE.
STATION_KDRIVER_API BOOL GetOverlappedResult(HANDLE device, OVERLAPPED* overlapped, DWORD* transferred,
                                             BOOL wait);
// Cancels the calling thread's requests on the handle; TRUE also when there was none.
STATION_KDRIVER_API BOOL CancelIo(HANDLE device);
// Cancels the request of that OVERLAPPED, or with null every request of the
// handle, issued by any thread (a blocked synchronous call included);
// ERROR_NOT_FOUND when none matched.
STATION_KDRIVER_API BOOL CancelIoEx(HANDLE device, OVERLAPPED* overlapped);

}  // namespace win
