/*
 * Wraps one Win32 handle that is either a COM port opened for reading and writing or an existing
 * file opened read-only by name. Open applies the caller's line settings with DTR and RTS held on
 * and no flow control, makes reads return at once, clears pending line errors and sizes the driver
 * queues. Read and Write pass straight to ReadFile and WriteFile and return byte counts. errorFlag
 * records a failed open or a failed read and is cleared only when Open starts. Close waits for a
 * shared pause after closing, while the other close paths do not.
 */
#include "prismel/serial_port.h"

#include "ordinal_thunks.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/serial/comm.h"
#include "platform/win/message_box.h"
#include "platform/win/time.h"
#include "serial_port_pause.h"

namespace prismel::serial_port {
namespace {
// One pause is shared by every port; being atomic, it can be changed on one thread while another
// reads it in Close.
std::atomic<unsigned> g_closePauseMs{1000};
}
unsigned ClosePauseMs() { return g_closePauseMs; }
void SetClosePauseMs(unsigned ms) { g_closePauseMs = ms; }
}  // namespace prismel::serial_port

namespace {

// Passed to SetupComm as both the input and the output queue size once the port is configured.
constexpr win::DWORD kDriverQueueBytes = 16384;
constexpr win::DWORD kWriteTimeoutMs = 1000;

// Closes without the pause (a failed open, a handle being replaced, the destructor).
void closeHandle(void*& handle) {
    // Callers may call it unconditionally; resetting to INVALID_HANDLE_VALUE makes later Read,
    // Write and Close see no handle.
    if (handle != win::INVALID_HANDLE_VALUE) win::CloseHandle(handle);
    handle = win::INVALID_HANDLE_VALUE;
}

}  // namespace

// The handle starts invalid, so Read and Write return 0 until Open or OpenFile succeeds.
CSerialPort::CSerialPort()
    : errorFlag(0), handle(win::INVALID_HANDLE_VALUE), name("Untitled.txt"), baudRate(0), portNumber(0) {}

// The destructor closes without the pause that Close adds.
CSerialPort::~CSerialPort() { closeHandle(handle); }

// Returns 1 on success. On failure it returns 0 with errorFlag set and no handle held. The port
// number and rate are stored even when the open fails; quiet suppresses the beep and message box.
int CSerialPort::Open(int port, int baud, int parity, int byteSize, int stopBits, bool quiet) {
    baudRate = baud;
    portNumber = port;
    errorFlag = 0;
    // A port still open from an earlier call would keep itself busy.
    closeHandle(handle);

    char device[32];
    // Port 3 gives "COM3"; 32 bytes hold any int.
    std::snprintf(device, sizeof device, "COM%d", port);
    // Share mode 0 opens the device exclusively, so a second open of the same port fails while
    // this handle is held.
    handle = win::CreateFileA(device, win::GENERIC_READ | win::GENERIC_WRITE, 0, nullptr, win::OPEN_EXISTING, 0,
                              nullptr);
    if (handle == win::INVALID_HANDLE_VALUE) {
        errorFlag = 1;
        return 0;
    }

    // GetCommState fills dcb with the current settings, so fields not assigned below keep the
    // driver's values.
    win::DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!win::GetCommState(handle, &dcb)) {
        errorFlag = 1;
        if (!quiet) {
            win::MessageBeep(win::MB_ICONHAND);
            win::MessageBoxA(nullptr, "Could not get comm state", "SIO", win::MB_OK | win::MB_ICONERROR);
        }
        closeHandle(handle);
        return 0;
    }
    dcb.BaudRate = static_cast<win::DWORD>(baud);
    dcb.Parity = static_cast<unsigned char>(parity);
    dcb.ByteSize = static_cast<unsigned char>(byteSize);
    dcb.StopBits = static_cast<unsigned char>(stopBits);
    dcb.fBinary = 1;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = win::DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = 0;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fNull = 0;
    dcb.fRtsControl = win::RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = 0;
    // Values outside the device-control ranges (a negative rate, say) are refused
    // by the port rather than wrapped into valid ones.
    const bool inRange = baud > 0 && parity >= 0 && parity <= 255 && byteSize >= 0 && byteSize <= 255 &&
                         stopBits >= 0 && stopBits <= 255;
    // The narrowing casts above run before this check; parity 256, for example, would become 0 in
    // dcb, but inRange is false, so the port is closed and 0 returned.
    if (!inRange || !win::SetCommState(handle, &dcb)) {
        errorFlag = 1;
        if (!quiet) win::MessageBeep(win::MB_ICONHAND);
        closeHandle(handle);
        return 0;
    }

    // Reads return at once with whatever has arrived; writes may take a second.
    win::COMMTIMEOUTS timeouts{win::MAXDWORD, 0, 0, 0, kWriteTimeoutMs};
    // The results of these calls are not checked, and Open reports success regardless.
    win::SetCommTimeouts(handle, &timeouts);
    win::DWORD errors = 0;
    win::COMSTAT status{};
    // Clears any error state the driver already holds, so the first Read is not held up by it.
    win::ClearCommError(handle, &errors, &status);
    win::SetupComm(handle, kDriverQueueBytes, kDriverQueueBytes);
    return 1;
}

// Returns the new handle, or INVALID_HANDLE_VALUE when fileName is null or too long for name; in
// that case the current handle and name are left as they were.
void* CSerialPort::OpenFile(const char* fileName) {
    if (!fileName || std::strlen(fileName) >= sizeof name) return win::INVALID_HANDLE_VALUE;
    closeHandle(handle);
    // Zero-filling first keeps name terminated, since the length check leaves at least one byte
    // after the copy.
    std::memset(name, 0, sizeof name);
    std::memcpy(name, fileName, std::strlen(fileName));
    // Opens read-only and exclusively, and only a file that already exists.
    handle = win::CreateFileA(name, win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING, win::FILE_ATTRIBUTE_READONLY,
                              nullptr);
    return handle;
}

// Returns 0 without pausing when nothing is open; otherwise it returns CloseHandle's result, and
// it pauses even if that failed.
int CSerialPort::Close() {
    if (handle == win::INVALID_HANDLE_VALUE) return 0;
    const int closed = win::CloseHandle(handle);
    handle = win::INVALID_HANDLE_VALUE;
    win::Sleep(prismel::serial_port::ClosePauseMs());
    return closed;
}

// Returns the byte count read, which is 0 with no handle, a null buffer or a non-positive size.
// Under the timeouts set in Open, it also returns 0 when nothing has arrived.
int CSerialPort::Read(void* buffer, int bytes) {
    if (handle == win::INVALID_HANDLE_VALUE || !buffer || bytes <= 0) return 0;
    win::DWORD got = 0;
    // A line that went away (the instrument unplugged or switched off) fails the
    // read; the flag tells it from a quiet line, which reads 0 bytes as well.
    if (!win::ReadFile(handle, buffer, static_cast<win::DWORD>(bytes), &got, nullptr)) errorFlag = 1;
    // A line error must not block the reads after this one.
    win::DWORD errors = 0;
    win::COMSTAT status{};
    win::ClearCommError(handle, &errors, &status);
    return static_cast<int>(got);
}

// Leaves errorFlag alone: a failed write returns 0, the same as a call with nothing to write.
int CSerialPort::Write(const void* buffer, int bytes) {
    if (handle == win::INVALID_HANDLE_VALUE || !buffer || bytes <= 0) return 0;
    win::DWORD written = 0;
    if (!win::WriteFile(handle, buffer, static_cast<win::DWORD>(bytes), &written, nullptr)) return 0;
    return static_cast<int>(written);
}

// Set by a failed Open or Read; only the next Open clears it.
int CSerialPort::GetErrorFlag() { return errorFlag; }

namespace prismel {

// The table is built once and pairs each exported member with its ordinal and name.
OrdinalSpan SerialPortOrdinals() {
    static const PrismelOrdinal entries[] = {
        PRISMEL_PLAIN(907, "CSerialPort::CSerialPort", (Construct<CSerialPort>)),
        PRISMEL_PLAIN(909, "CSerialPort::~CSerialPort", Destroy<CSerialPort>),
        PRISMEL_MEMBER(915, "CSerialPort::Open", &CSerialPort::Open),
        PRISMEL_MEMBER(918, "CSerialPort::OpenFile", &CSerialPort::OpenFile),
        PRISMEL_MEMBER(913, "CSerialPort::Close", &CSerialPort::Close),
        PRISMEL_MEMBER(928, "CSerialPort::Read", &CSerialPort::Read),
        PRISMEL_MEMBER(930, "CSerialPort::Write", &CSerialPort::Write),
        PRISMEL_MEMBER(916, "CSerialPort::GetErrorFlag", &CSerialPort::GetErrorFlag),
    };
    return entries;
}

}  // namespace prismel
