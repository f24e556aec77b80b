/*
 * CNorvikDevice's common plumbing covers the error record, simple state queries and the
 * worker-thread and acquisition waits. SetError always returns false, so failing methods end with
 * return SetError(...) and the caller reads the reason from GetErrorRecord. Unsupported and
 * reserved operations answer at once without touching hardware.
 */
#include "norvik_device.h"

#include <cstring>

#include "error_codes.h"
#include "last_error.h"
#include "platform/win/events.h"
#include "platform/win/file_time.h"

using namespace quorrel;

// The images, the configuration record and the revision pixels start as 0xFF bytes rather than
// zeros, until they are read.
CNorvikDevice::CNorvikDevice() : createdTime(win::FileTimeNow()) {
    std::memset(interfaceImage, 0xFF, sizeof interfaceImage);
    std::memset(frontEndImage, 0xFF, sizeof frontEndImage);
    std::memset(multiplexerImage, 0xFF, sizeof multiplexerImage);
    std::memset(&configuration, 0xFF, sizeof configuration);
    std::memset(revisionPixels, 0xFF, sizeof revisionPixels);
}

// DeletePeripherals frees the modules, multiplexer driver and controller; the mapped records
// belong to the client and stay.
CNorvikDevice::~CNorvikDevice() { DeletePeripherals(); }

bool CNorvikDevice::SetError(int32_t level, int32_t code, int32_t info) {
    errorRecord_.level = level;
    errorRecord_.code = code;
    errorRecord_.info = info;
    return false;
}

bool CNorvikDevice::NotAvailable() { return SetError(kLevelIgnored, kCodeNotAvailable, kInfoNotSupported); }

bool CNorvikDevice::Unsupported() { return SetError(kLevelIgnored, kCodeNotSupported, kInfoNotSupported); }

bool CNorvikDevice::StopWorkerThread() {
    if (!HasThread()) return true;
    // The pending I/O is cancelled even when the stop request fails, so a worker blocked in the
    // transport can notice the stop.
    const bool asked = StopThread();
    CancelPendingIo();
    if (!asked || !JoinThread(kWorkerStopTimeoutMs)) return SetError(kLevelDevice, kCodeCloseFailed, 0);
    return true;
}

DeviceErrorRecord* CNorvikDevice::GetErrorRecord() { return &errorRecord_; }

// A value-initialised record clears the level, code, info and function name together.
void CNorvikDevice::ClearErrorRecord() { errorRecord_ = {}; }

bool CNorvikDevice::CheckConnection(bool) { return true; }

bool CNorvikDevice::IsConnected() { return true; }

bool CNorvikDevice::IsOpen() { return isOpen != 0; }

bool CNorvikDevice::IsInitialized() { return isInitialized != 0; }

// Any nonzero value counts as active and is stored as 1.
bool CNorvikDevice::SetInterfaceActive(int active) {
    interfaceActive = active != 0;
    return true;
}

bool CNorvikDevice::IsInterfaceActive() { return interfaceActive != 0; }

bool CNorvikDevice::ParaSetROISettings(const void*) { return Unsupported(); }

// Reserved 107 reports success, while 131 and 139 fail without setting an error.
bool CNorvikDevice::ReservedQuery107(int, int) { return true; }

bool CNorvikDevice::Reserved131(int, int, int) { return false; }

bool CNorvikDevice::Reserved139(int, int, int, int, int) { return false; }

bool CNorvikDevice::WaitForAcquisition() {
    // The end of the worker releases the wait too: a thread that has gone
    // would otherwise leave the caller waiting for ever. No time limit beyond
    // that, since an externally triggered acquisition may take long.
    const win::HANDLE events[] = {acquisitionDoneEvent, ThreadEndedEvent()};
    // With waitAll false, the lowest signalled index is returned, so a done event wins when the
    // thread has also ended.
    const uint32_t result = win::WaitForMultipleObjects(2, events, false, win::INFINITE);
    if (result == win::WAIT_OBJECT_0) return IsAcquisitionOk();
    if (result == win::WAIT_OBJECT_0 + 1) return SetError(kLevelNotDone, kCodeAcqThread, 0);
    // WAIT_FAILED lands here, and the system error is added to the info base.
    return SetError(kLevelNotDone, kCodeAcqThread, kInfoSystemError + static_cast<int32_t>(win::GetLastError()));
}

// Only these four levels are warnings; any other level, including no error, gives false.
bool CNorvikDevice::HasOnlyWarning() {
    switch (errorRecord_.level) {
        case kLevelDefaultValue:
        case kLevelLimitedValue:
        case kLevelInvalidPixels:
        case kLevelDataLost: return true;
        default: return false;
    }
}

// A null or empty name changes nothing and sets no error.
bool CNorvikDevice::SetFunctionName(const char* name) {
    if (!name || !*name) return false;
    CopyFunctionName(errorRecord_.function, name);
    return true;
}

int CNorvikDevice::GetInterfaceId() { return interfaceId; }
