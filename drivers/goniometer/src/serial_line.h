#pragma once
// The transport under the controllers' operations: one command out, one reply
// in, over the Windows communications style of platform/serial. The serial
// ports serve it; tests put a line of their own in its place.
#include "module_state.h"
#include "platform/serial/comm.h"

namespace goniometer {

class Line {
public:
    virtual ~Line() = default;
    // The bytes written, or the transport's negative code.
    virtual int Send(const char* command) = 0;
    // 1 with the reply in reply (52 characters), or the transport's negative code.
    virtual int Receive(char* reply, int timeoutS) = 0;
};

// The lines the operations use: the indexer's SendCom and GetCom, and the
// stepper's write and read.
Line& IndexerLine();
Line& StepperLine();
// Test lines in place of the ports; null puts the ports back.
void SetLines(Line* indexer, Line* stepper);

// Opens "COM<n>" ("\\.\COM<n>" above 9) for a controller and puts it on line;
// an open port is closed first, and demo mode opens nothing. The port is
// exclusive, with the time-outs and 9600 baud, 8 data bits, no parity, one stop
// bit, the other state fields as they were. 1, or -2 open failed, -3 time-outs
// not set, -4 state not read, -5 state not set, with the system error kept and
// the port closed again.
int OpenControllerPort(PortState* port, int number, const win::COMMTIMEOUTS& timeouts);
void ClosePort(PortState* port);

// A command to an on-line controller: purges both queues, clears the error
// state, writes the whole command and dumps it. The bytes written; -1 off line;
// -2 write failed, with the error kept and goOffLine called.
int WriteToController(PortState* port, const char* command, void (*goOffLine)());

// The stepper's transport: -1 off line or, for the read, no complete reply in
// time; -2 write failed (the axis goes off line).
int StepperWrite(const char* command);
int StepperRead(char* reply, int timeoutS);

}  // namespace goniometer
