/*
 * Carries the head's commands: a line that writes a command to the port and gathers its reply from
 * timed reads, a slot holding either that line or one put in its place, and a millisecond delay.
 * The port line's handle is set from outside, so it uses whatever port the exports last opened or
 * closed.
 */
#include "detrix_line.h"

#include "detrix_codec.h"
#include "platform/serial/comm_port.h"
#include "platform/serial/line_slot.h"
#include "platform/win/time.h"

namespace detrix {
namespace {

class PortLine : public Line {
public:
    int Send(const char* command) override {
        win::DWORD written = 0;
        if (!serial::WriteCommand(handle, command, &written)) return -1;
        return static_cast<int>(written);
    }

    int Receive(char* reply, int timeoutS) override {
        ReplyCollector collector(reply);
        const win::WholeSecondTimeout timeout(timeoutS);
        while (!timeout.Expired()) {
            Delay(1);
            char chunk[kReadChunk];
            win::DWORD n = 0;
            // A line that went away gives nothing more.
            if (!win::ReadFile(handle, chunk, sizeof chunk, &n, nullptr)) return -1;
            if (collector.Append(std::string_view(chunk, n))) return 1;
        }
        return -1;
    }

    win::HANDLE handle = win::INVALID_HANDLE_VALUE;
};

PortLine g_port;
serial::LineSlot<Line> g_line(&g_port);

}  // namespace

Line& CurrentLine() { return g_line.Current(); }

void SetLine(Line* line) { g_line.Set(line); }

void SetPortHandle(win::HANDLE handle) { g_port.handle = handle; }

void Delay(int milliseconds) {
    if (milliseconds <= 0) return;
    // Longer waits sleep once. Shorter ones loop on the tick count, so a sleep that wakes early
    // sleeps again for the rest.
    if (milliseconds > 200) {
        win::Sleep(static_cast<uint32_t>(milliseconds));
        return;
    }
    // The monotonic clock does not jump at midnight, as the time of day does.
    const uint64_t end = win::GetTickCount64() + static_cast<uint64_t>(milliseconds);
    for (uint64_t now = win::GetTickCount64(); now < end; now = win::GetTickCount64())
        win::Sleep(static_cast<uint32_t>(end - now));
}

}  // namespace detrix
