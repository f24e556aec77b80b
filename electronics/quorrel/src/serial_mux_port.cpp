// Opening and closing a serial multiplexer's port, with the port that the
// drivers of the shared four-way multiplexer use together.
#include "platform/serial/comm.h"
#include "platform/serial/comm_port.h"
#include "platform/win/time.h"
#include "serial_mux.h"

using namespace quorrel;

namespace {

constexpr char kCarriageReturn = '\r';

}  // namespace

// The shared record is held by reference, so it must outlive every driver built on it.
CMUX_SerialPort::CMUX_SerialPort(uint32_t kind, SharedMuxPort& shared) : servedKind(kind), shared_(shared) {}

// Release's result is dropped, so a close that fails here leaves the handle open.
CMUX_SerialPort::~CMUX_SerialPort() { Release(); }

void CMUX_SerialPort::SetPause(Pause pause) { pause_ = std::move(pause); }

// Every pause of the driver, including the retry pause in Open, goes through the function given to
// SetPause when one is set.
void CMUX_SerialPort::Wait(uint32_t milliseconds) {
    if (pause_) pause_(milliseconds);
    else win::Sleep(milliseconds);
}

bool CMUX_SerialPort::IsOpen() { return portHandle != win::INVALID_HANDLE_VALUE; }

bool CMUX_SerialPort::SetDelay(int ms) {
    delayMs = static_cast<uint32_t>(ms);
    return true;
}

bool CMUX_SerialPort::SetWaitForReply(bool wait) {
    waitForReply = wait;
    return true;
}

// A failed call that left no error code still reports a nonzero failure, because callers read any
// nonzero result as an error.
int CMUX_SerialPort::LastError() {
    const win::DWORD error = win::GetLastError();
    return error ? static_cast<int>(error) : static_cast<int>(win::ERROR_GEN_FAILURE);
}

int CMUX_SerialPort::Open(int port, int ownerInterfaceId_) {
    // A driver asked for another port than the one it holds lets that one go first.
    if (portHandle != win::INVALID_HANDLE_VALUE && comPort != port && !Release()) return LastError();
    // Port 0 opens no line: a null handle makes IsOpen true, and Release then skips CloseHandle.
    if (port == 0) {
        comPort = 0;
        waitForReply = 0;
        portHandle = nullptr;
        return 0;
    }
    {
        std::lock_guard<std::mutex> record(shared_.record);
        // A driver already counted as a user only updates its owner and port, so each driver adds
        // at most one to users.
        if (shared_.port != 0 && shared_.port == port) {
            if (!sharedUser_) {
                portHandle = shared_.handle;
                ++shared_.users;
                sharedUser_ = true;
            }
            ownerInterfaceId = static_cast<uint16_t>(ownerInterfaceId_);
            comPort = static_cast<uint16_t>(port);
            return 0;
        }
    }
    // This makes up to kOpenAttempts tries with kOpenRetryPauseMs between them; if this driver
    // already holds a valid handle for the same port, the loop is skipped and that handle is
    // configured again.
    for (int attempt = 1; portHandle == win::INVALID_HANDLE_VALUE; ++attempt) {
        portHandle = win::CreateFileA(serial::ComPortName(port).c_str(), win::GENERIC_READ | win::GENERIC_WRITE, 0,
                                      nullptr, win::OPEN_EXISTING, 0, nullptr);
        if (portHandle != win::INVALID_HANDLE_VALUE) break;
        if (attempt == kOpenAttempts) return LastError();
        // The error is saved and restored around Wait, since the pause may overwrite the thread's
        // last error before the next failure check.
        const int error = LastError();
        Wait(kOpenRetryPauseMs);
        win::SetLastError(static_cast<win::DWORD>(error));
    }
    comPort = static_cast<uint16_t>(port);
    // Only a model-5 driver publishes its port, and only while no port is published yet.
    if (model == kSharedModel && !sharedUser_) {
        std::lock_guard<std::mutex> record(shared_.record);
        // One shared port per class: a second model-5 port stays the driver's own.
        if (shared_.port == 0) {
            shared_.port = comPort;
            shared_.handle = portHandle;
            shared_.users = 1;
            sharedUser_ = true;
        }
    }
    if (const int error = Configure()) return error;
    ownerInterfaceId = static_cast<uint16_t>(ownerInterfaceId_);
    return AfterOpen();
}

// Sets XON/XOFF flow control both ways and 115200 baud, 8 data bits, no parity and one stop bit.
// It then sets the read time-out to delayMs and sends a lone carriage return before any command.
int CMUX_SerialPort::Configure() {
    win::DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!win::GetCommState(portHandle, &dcb)) return LastError();
    dcb.fOutX = 1;
    dcb.fInX = 1;
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = win::NOPARITY;
    dcb.StopBits = win::ONESTOPBIT;
    if (!win::SetCommState(portHandle, &dcb)) return LastError();
    if (!SetReadTimeout(delayMs)) return LastError();
    const char carriageReturn = kCarriageReturn;
    win::DWORD written = 0;
    if (!win::WriteFile(portHandle, &carriageReturn, 1, &written, nullptr)) return LastError();
    return 0;
}

// Only the total read constant is changed; the other time-out fields keep what the port already
// had.
bool CMUX_SerialPort::SetReadTimeout(win::DWORD milliseconds) {
    win::COMMTIMEOUTS timeouts{};
    if (!win::GetCommTimeouts(portHandle, &timeouts)) return false;
    timeouts.ReadTotalTimeoutConstant = milliseconds;
    return win::SetCommTimeouts(portHandle, &timeouts);
}

bool CMUX_SerialPort::WritePort(const char* bytes, win::DWORD count) {
    win::DWORD written = 0;
    // A short write counts as a failure as well as a failed call.
    return win::WriteFile(portHandle, bytes, count, &written, nullptr) && written == count;
}

bool CMUX_SerialPort::ReadPort(char* buffer, win::DWORD room, win::DWORD* got) {
    *got = 0;
    return win::ReadFile(portHandle, buffer, room, got, nullptr);
}

// Users of the shared port serialise their exchanges on the shared lock; a driver with its own
// port locks only itself.
std::unique_lock<std::mutex> CMUX_SerialPort::LockLine() {
    return std::unique_lock<std::mutex>(sharedUser_ ? shared_.exchanges : ownLine_);
}

// A user that is not the last only drops the count; the last one closes the handle and unpublishes
// the port. If the close fails, false returns before any field changes, so a later call can try
// again.
bool CMUX_SerialPort::Release() {
    if (portHandle != nullptr && portHandle != win::INVALID_HANDLE_VALUE) {
        if (sharedUser_) {
            std::lock_guard<std::mutex> record(shared_.record);
            if (shared_.users > 1) {
                --shared_.users;
            } else {
                if (!win::CloseHandle(portHandle)) return false;
                shared_.port = 0;
                shared_.handle = win::INVALID_HANDLE_VALUE;
                shared_.users = 0;
            }
        } else if (!win::CloseHandle(portHandle)) {
            return false;
        }
    }
    // This is also reached for the null handle of port 0, which returns the driver to the unopened
    // state.
    sharedUser_ = false;
    comPort = 0;
    portHandle = win::INVALID_HANDLE_VALUE;
    return true;
}

bool CMUX_SerialPort::Close() { return Release(); }

// The driver comes from new, and the caller owns it; an unknown type returns null and the pause is
// discarded.
CMUX_FS* CreateSerialMuxDriver(int type, CMUX_SerialPort::Pause pause) {
    CMUX_SerialPort* driver = nullptr;
    if (type == 7 || type == 9) driver = new CMUX_Quelto();
    else if (type == 10) driver = new CMUX_FO();
    if (driver) driver->SetPause(std::move(pause));
    return driver;
}
