/*
 * Carries the controllers' commands and replies over Windows serial ports behind the Line
 * interface. Two file-local adapters wrap the indexer's SendCom and GetCom and the stepper's
 * StepperWrite and StepperRead. Each adapter sits in a LineSlot that SetLines can point at a test
 * line instead. OpenControllerPort and ClosePort manage a PortState's handle, and
 * WriteToController sends and dumps one command for either controller. StepperRead polls the port
 * until a line end arrives. In demo mode OpenControllerPort opens nothing, WriteToController only
 * dumps, and StepperRead returns an empty reply.
 */
#include "serial_line.h"

#include <cstdio>
#include <cstring>

#include "command_dump.h"
#include "goniometer/tessary_goniometer.h"
#include "indexer_codec.h"
#include "platform/serial/comm_port.h"
#include "platform/serial/line_slot.h"
#include "platform/win/time.h"

namespace goniometer {
namespace {

// The controller's code for the step at which opening its port failed.
int openFailure(serial::ComOpenStep step) {
    // Maps the open step that failed to the negative code callers report; Done maps to the success
    // value 1.
    switch (step) {
        case serial::ComOpenStep::Open:
            return -2;
        case serial::ComOpenStep::Timeouts:
            return -3;
        case serial::ComOpenStep::GetState:
            return -4;
        case serial::ComOpenStep::SetState:
            return -5;
        case serial::ComOpenStep::Done:
            break;
    }
    return 1;
}

class IndexerPort : public Line {
public:
    int Send(const char* command) override { return SendCom(command); }
    // Reads into a reply bounded by indexer::kReplySize, which is 52 bytes including the NUL.
    int Receive(char* reply, int timeoutS) override { return GetCom(reply, timeoutS, indexer::kReplySize); }
};

class StepperPort : public Line {
public:
    int Send(const char* command) override { return StepperWrite(command); }
    int Receive(char* reply, int timeoutS) override { return StepperRead(reply, timeoutS); }
};

IndexerPort g_indexerPort;
StepperPort g_stepperPort;
// The slots start on the port adapters; SetLines changes what Current returns.
serial::LineSlot<Line> g_indexer(&g_indexerPort);
serial::LineSlot<Line> g_stepper(&g_stepperPort);

}  // namespace

Line& IndexerLine() { return g_indexer.Current(); }
Line& StepperLine() { return g_stepper.Current(); }

void SetLines(Line* indexer, Line* stepper) {
    g_indexer.Set(indexer);
    g_stepper.Set(stepper);
}

int OpenControllerPort(PortState* port, int number, const win::COMMTIMEOUTS& timeouts) {
    // The port counts as off line until the open succeeds, so every failure return leaves onLine
    // at 0.
    port->onLine = 0;
    ClosePort(port);
    port->number = number;
    if (port->demo) {
        port->onLine = 1;
        return 1;
    }
    // Only baud rate, data bits, parity and stop bits are written into the DCB; its other fields
    // keep what the open read from the port.
    const serial::ComOpenResult r = serial::OpenComPort(number, timeouts, [](win::DCB& dcb) {
        dcb.BaudRate = 9600;
        dcb.ByteSize = 8;
        dcb.Parity = win::NOPARITY;
        dcb.StopBits = win::ONESTOPBIT;
    });
    if (r.step != serial::ComOpenStep::Done) {
        // The handle is not stored on failure, so after the earlier ClosePort it stays invalid.
        port->lastError = static_cast<int>(r.error);
        return openFailure(r.step);
    }
    port->handle = r.handle;
    port->onLine = 1;
    return 1;
}

void ClosePort(PortState* port) {
    if (port->handle != win::INVALID_HANDLE_VALUE) win::CloseHandle(port->handle);
    port->handle = win::INVALID_HANDLE_VALUE;
}

int WriteToController(PortState* port, const char* command, void (*goOffLine)()) {
    // The off-line check comes before the demo check, so a demo port never put on line still
    // returns -1.
    if (!port->onLine) return -1;
    if (port->demo) {
        DumpLine(command);
        // Demo mode reports the whole command as written, for example 3 for "<1" followed by CR.
        return static_cast<int>(std::strlen(command));
    }
    win::DWORD written = 0;
    const bool ok = serial::WriteCommand(port->handle, command, &written);
    // The error is read before DumpLine so that the dump's own calls cannot replace the system's
    // last error first.
    if (!ok) port->lastError = static_cast<int>(win::GetLastError());
    DumpLine(command);
    if (!ok) {
        goOffLine();
        return -2;
    }
    return static_cast<int>(written);
}

int StepperWrite(const char* command) {
    FifthAxisState& s = FifthAxis();
    const int written = WriteToController(&s.port, command, OAP5thAxisPutOffLine);
    // Only real sends that wrote bytes update lastSent, cut to kMessageSize - 1 characters.
    if (written > 0 && !s.port.demo) std::snprintf(s.lastSent, sizeof s.lastSent, "%s", command);
    return written;
}

int StepperRead(char* reply, int timeoutS) {
    FifthAxisState& s = FifthAxis();
    reply[0] = '\0';
    // Success comes with an empty reply, which QueryValue reads as no number.
    if (s.port.demo) return 1;
    size_t length = 0;
    const win::WholeSecondTimeout timeout(timeoutS);
    while (!timeout.Expired()) {
        // The 100 ms pause comes before every read, so even a reply already waiting costs that
        // delay.
        win::Sleep(100);
        char chunk[stepper::kReadChunk];
        win::DWORD n = 0;
        if (!win::ReadFile(s.port.handle, chunk, sizeof chunk, &n, nullptr)) {
            s.port.lastError = static_cast<int>(win::GetLastError());
            return -1;
        }
        // An over-long reply keeps what fits; its line end still ends the read.
        const size_t take = std::min<size_t>(n, stepper::kReplySize - 1 - length);
        std::memcpy(reply + length, chunk, take);
        length += take;
        reply[length] = '\0';
        if (std::memchr(chunk, '\n', n)) {
            std::snprintf(s.lastReceived, sizeof s.lastReceived, "%s", reply);
            return 1;
        }
    }
    // Also reached when the whole seconds run out with no LF; whatever arrived stays in reply.
    return -1;
}

}  // namespace goniometer
