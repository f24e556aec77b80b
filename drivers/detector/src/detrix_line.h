#pragma once
// The transport under the head's commands: one command out, one reply in, over
// the Windows communications style of platform/serial. The port serves it;
// tests put a line of their own in its place.
#include "platform/serial/comm.h"

namespace detrix {

class Line {
public:
    virtual ~Line() = default;
    // The bytes written, or -1 when the system refused the write.
    virtual int Send(const char* command) = 0;
    // 1 with the reply (kReplySize characters at most) once it holds LF, -1
    // when none came within the time-out.
    virtual int Receive(char* reply, int timeoutS) = 0;
};

// The port's line, or the one a test put in its place (null: the port again).
Line& CurrentLine();
void SetLine(Line* line);

// The open port the port's line reads and writes.
void SetPortHandle(win::HANDLE handle);

// Up to 200 ms a wait measured on the monotonic clock, above that a sleep.
void Delay(int milliseconds);

}  // namespace detrix
