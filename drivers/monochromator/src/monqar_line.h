#pragma once
// The transport under the monochromator's commands over the Windows
// communications style of platform/serial. The port serves it; tests put a
// line of their own in its place.
#include "monqar_codec.h"
#include "platform/serial/comm.h"

namespace monqar {

constexpr int kTimedOut = -2;
constexpr int kReadFailed = -3;  // the system refused a read: the port closes

class Line {
public:
    virtual ~Line() = default;
    // Purges both queues, clears the error state and writes the whole command.
    virtual bool Send(const char* command) = 0;
    // The collector's result (monqar_codec.h) into buffer (spec.n + 1
    // characters), kTimedOut, or kReadFailed.
    virtual int Receive(char* buffer, ReadSpec spec) = 0;
};

Line& CurrentLine();
void SetLine(Line* line);  // null: the port again
void SetPortHandle(win::HANDLE handle);

// Opens port 1..99 at 9600 baud, 7E1, output flow on CTS and DSR, DTR and RTS
// control off, no XON/XOFF, every time-out field 0, the receive-flag event,
// then raises DTR. The handle, or INVALID_HANDLE_VALUE.
win::HANDLE OpenPort(int port);

}  // namespace monqar
