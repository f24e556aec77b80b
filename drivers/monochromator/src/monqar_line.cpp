/*
 * Carries the monochromator's commands and replies over a Windows serial handle. PortLine writes
 * through serial::WriteCommand, and it reads by polling the input queue and handing each chunk to
 * a Collector until the reply is complete or spec.t seconds pass. The single PortLine is the
 * LineSlot's default, so CurrentLine returns it unless SetLine has put another line in its place.
 * PortLine starts with INVALID_HANDLE_VALUE, so it needs SetPortHandle with the handle from
 * OpenPort.
 */
#include "monqar_line.h"

#include <algorithm>

#include "platform/serial/comm_port.h"
#include "platform/serial/line_slot.h"
#include "platform/win/time.h"

namespace monqar {
namespace {

class PortLine : public Line {
public:
    bool Send(const char* command) override { return serial::WriteCommand(handle, command, nullptr); }

    // With every time-out field 0 a read waits for its whole count: only what
    // the port says is waiting is read. Between looks it pauses a millisecond.
    int Receive(char* buffer, ReadSpec spec) override {
        Collector collector(buffer, spec);
        const win::WholeSecondTimeout timeout(spec.t);
        while (!timeout.Expired()) {
            win::COMSTAT status{};
            win::DWORD errors = 0;
            // ClearCommError reports how many bytes are waiting and also clears the error state.
            // If it fails, the read ends with kReadFailed, not with a time-out.
            if (!win::ClearCommError(handle, &errors, &status)) return kReadFailed;
            if (status.cbInQue == 0) {
                win::Sleep(1);
                continue;
            }
            char chunk[1024];
            win::DWORD n = 0;
            // Asks only for what is queued, up to the chunk size, so ReadFile returns at once even
            // with zero time-outs. For example, 1500 waiting bytes arrive as 1024 now and 476 on
            // the next pass.
            if (!win::ReadFile(handle, chunk, std::min<win::DWORD>(status.cbInQue, sizeof chunk), &n, nullptr))
                return kReadFailed;
            if (const auto result = collector.Append(std::string_view(chunk, n))) return *result;
        }
        // If the reply is still incomplete when time runs out, the result is kTimedOut, but the
        // characters already appended stay in buffer.
        return kTimedOut;
    }

    win::HANDLE handle = win::INVALID_HANDLE_VALUE;
};

PortLine g_port;
serial::LineSlot<Line> g_line(&g_port);

}  // namespace

Line& CurrentLine() { return g_line.Current(); }
void SetLine(Line* line) { g_line.Set(line); }
void SetPortHandle(win::HANDLE handle) { g_port.handle = handle; }

win::HANDLE OpenPort(int port) {
    if (port < 1 || port > 99) return win::INVALID_HANDLE_VALUE;
    const auto opened = serial::OpenComPort(port, win::COMMTIMEOUTS{0, 0, 0, 0, 0}, [](win::DCB& dcb) {
        ApplyLineSettings(dcb, 9600, 7, win::EVENPARITY, win::ONESTOPBIT);
        dcb.fOutxCtsFlow = 1;
        dcb.fOutxDsrFlow = 1;
        dcb.fDtrControl = win::DTR_CONTROL_DISABLE;
        dcb.fRtsControl = win::RTS_CONTROL_DISABLE;
        dcb.fOutX = 0;
        dcb.fInX = 0;
        dcb.EvtChar = 0;
    });
    if (opened.step != serial::ComOpenStep::Done) return win::INVALID_HANDLE_VALUE;
    // Either failure here closes the handle, so a failed open keeps no port.
    if (!win::SetCommMask(opened.handle, win::EV_RXFLAG) || !win::EscapeCommFunction(opened.handle, win::SETDTR)) {
        win::CloseHandle(opened.handle);
        return win::INVALID_HANDLE_VALUE;
    }
    return opened.handle;
}

}  // namespace monqar
