/*
 * Opens a numbered Windows COM port and sends text commands on it. OpenComPort opens the device,
 * applies the caller's timeouts, reads the current DCB, lets `configure` adjust it and writes it
 * back. At the first step that fails, it records that step and GetLastError, then closes the
 * handle and resets it, so a caller gets either a configured handle or an error. WriteCommand
 * discards queued I/O and clears line errors before each write.
 */
#include "platform/serial/comm_port.h"

#include <cstring>

namespace serial {

std::string ComPortName(int port) {
    // Numbers above 9 take the device-namespace prefix: 3 gives "COM3", 12 gives "\\.\COM12".
    return (port > 9 ? "\\\\.\\COM" : "COM") + std::to_string(port);
}

ComOpenResult OpenComPort(int port, const win::COMMTIMEOUTS& timeouts,
                          const std::function<void(win::DCB&)>& configure) {
    ComOpenResult r;
    r.handle = win::CreateFileA(ComPortName(port).c_str(), win::GENERIC_READ | win::GENERIC_WRITE, 0, nullptr,
                                win::OPEN_EXISTING, 0, nullptr);
    // A failed open sets only `error`; `step` keeps the result's default.
    if (r.handle == win::INVALID_HANDLE_VALUE) {
        r.error = win::GetLastError();
        return r;
    }
    win::DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!win::SetCommTimeouts(r.handle, &timeouts)) {
        r.step = ComOpenStep::Timeouts;
    } else if (!win::GetCommState(r.handle, &dcb)) {
        r.step = ComOpenStep::GetState;
    } else {
        if (configure) configure(dcb);
        r.step = win::SetCommState(r.handle, &dcb) ? ComOpenStep::Done : ComOpenStep::SetState;
    }
    if (r.step != ComOpenStep::Done) {
        r.error = win::GetLastError();
        win::CloseHandle(r.handle);
        r.handle = win::INVALID_HANDLE_VALUE;
    }
    return r;
}

bool WriteCommand(win::HANDLE port, const char* command, win::DWORD* written) {
    win::PurgeComm(port, win::PURGE_TXABORT | win::PURGE_RXABORT | win::PURGE_TXCLEAR | win::PURGE_RXCLEAR);
    win::DWORD errors = 0;
    win::ClearCommError(port, &errors, nullptr);
    win::DWORD n = 0;
    const bool ok = win::WriteFile(port, command, static_cast<win::DWORD>(std::strlen(command)), &n, nullptr);
    // The count is reported even when WriteFile fails.
    if (written) *written = n;
    return ok;
}

}  // namespace serial
