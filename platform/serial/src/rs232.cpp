/*
 * Implements a numbered-port serial API over serial::Port. Ports 1..255 each have a slot in
 * g_ports, guarded by g_lock, that holds the Port, its settings and its time-out. Each call copies
 * the slot's shared_ptr, so a CloseCom from another thread empties the slot while a call in
 * progress finishes with the port. Each call records its outcome in a per-thread last error read
 * by ReturnRS232Err, where only negative values are errors. OpenComConfig must succeed on a number
 * before other calls on it, and time-outs are process-clock milliseconds converted by PortTimeFor.
 */
#include "platform/serial/rs232.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/serial/port.h"
#include "platform/serial/port_map.h"
#include "platform/win/time_source.h"
#include "port_time.h"

namespace rs232 {
namespace {

// g_ports has kMaxPort + 1 entries so a port number indexes it directly; slot 0 stays empty.
constexpr int kMaxPort = 255;

// Default time-out is 10000 ms (ten seconds); zero makes reads immediate.
struct OpenPort {
    std::unique_ptr<serial::Port> port;
    serial::LineSettings line;
    serial::FlowControl flow;
    // Milliseconds of the process's clock.
    uint64_t timeout = 10000;
    int inputQueue = 0;
    int outputQueue = 0;
};

std::mutex g_lock;
std::shared_ptr<OpenPort> g_ports[kMaxPort + 1];
// Per thread, so concurrent callers do not overwrite each other's outcome.
thread_local int t_lastError = kRs232Ok;

int result(int value) {
    // A count or 0 clears the last error.
    t_lastError = value < 0 ? value : kRs232Ok;
    return value;
}

// The open port of a number; the error to return when there is none.
std::shared_ptr<OpenPort> lookup(int port, int* error) {
    // `error` is written only when no port is returned.
    if (port < 1 || port > kMaxPort) {
        *error = kRs232BadPortNumber;
        return nullptr;
    }
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_ports[port]) *error = kRs232PortNotOpen;
    return g_ports[port];
}

struct ErrorText {
    int code;
    const char* text;
};

const ErrorText kErrorTexts[] = {
    {kRs232Ok, "No error"},
    {kRs232BadPortNumber, "Invalid port number"},
    {kRs232PortNotOpen, "Port is not open"},
    {kRs232CannotOpen, "Cannot open port"},
    {kRs232PortInUse, "Port is in use by another program"},
    {kRs232BadParameter, "Invalid parameter"},
    {kRs232Timeout, "Timeout error"},
    {kRs232WriteFailed, "Write to port failed"},
    {kRs232ReadFailed, "Read from port failed"},
    {kRs232LineGone, "The serial line went away"},
    {kRs232NotSerialDevice, "Device is not a serial port"},
};

}  // namespace

int OpenComConfig(int port, const char* deviceName, long baud, int parity, int dataBits, int stopBits,
                  int inputQueueSize, int outputQueueSize) {
    // Numbers outside 1..255 are rejected before anything else.
    if (port < 1 || port > kMaxPort) return result(kRs232BadPortNumber);
    if (baud <= 0 || parity < 0 || parity > 4 || dataBits < 5 || dataBits > 8 || (stopBits != 1 && stopBits != 2))
        return result(kRs232BadParameter);
    // Any port already open under this number is closed first, even if the new open then fails.
    CloseCom(port);
    std::string path;
    // An empty name uses the port map. A COM name such as "COM3" uses port 3's mapped path.
    // Anything else is taken as a device path.
    if (!deviceName || !*deviceName)
        path = serial::DevicePathForPort(port);
    else if (const int n = serial::ParsePortName(deviceName); n > 0)
        path = serial::DevicePathForPort(n);
    else
        path = deviceName;
    auto open = std::make_shared<OpenPort>();
    int error = 0;
    open->port = serial::Port::Open(path, &error);
    if (!open->port) return result(error == EBUSY ? kRs232PortInUse : kRs232CannotOpen);
    open->line.baud = static_cast<uint32_t>(baud);
    open->line.dataBits = dataBits;
    // Parity 0..4 is cast directly to serial::Parity. Flow control starts from the FlowControl
    // defaults.
    open->line.parity = static_cast<serial::Parity>(parity);
    open->line.stopBits = stopBits == 2 ? serial::StopBits::Two : serial::StopBits::One;
    const int rc = open->port->SetSettings(open->line, open->flow);
    // ENOTTY means the device is not a serial port; any other settings failure is reported as a
    // bad parameter. Returning here destroys the Port, which releases its lock.
    if (rc != 0) return result(rc == ENOTTY ? kRs232NotSerialDevice : kRs232BadParameter);
    // DTR and RTS are raised; their results are not checked.
    open->port->SetDtr(true);
    open->port->SetRts(true);
    open->inputQueue = inputQueueSize;
    open->outputQueue = outputQueueSize;
    std::lock_guard<std::mutex> g(g_lock);
    g_ports[port] = std::move(open);
    return result(0);
}

// The slot is emptied under the lock. The Port is destroyed outside it once the last copy,
// possibly held by a call in progress, goes away.
int CloseCom(int port) {
    if (port < 1 || port > kMaxPort) return result(kRs232BadPortNumber);
    std::shared_ptr<OpenPort> closing;
    {
        std::lock_guard<std::mutex> g(g_lock);
        closing = std::move(g_ports[port]);
    }
    return result(closing ? 0 : kRs232PortNotOpen);
}

// Returns the bytes written. On a timeout the partial count is returned and the last error is set
// to Timeout directly, since result() would clear it. EIO from the port means the line is gone.
int ComWrt(int port, const char* buffer, int count) {
    int error = 0;
    auto p = lookup(port, &error);
    if (!p) return result(error);
    if (count < 0 || (!buffer && count > 0)) return result(kRs232BadParameter);
    const auto w = p->port->Write(buffer, static_cast<size_t>(count), serial::PortTimeFor(p->timeout));
    if (w.error) return result(w.error == EIO ? kRs232LineGone : kRs232WriteFailed);
    t_lastError = w.timedOut ? kRs232Timeout : kRs232Ok;
    return static_cast<int>(w.count);
}

namespace {

int read(int port, char* buffer, int count, int terminator) {
    int error = 0;
    auto p = lookup(port, &error);
    if (!p) return result(error);
    // -1 means no terminator; values above 255 cannot be a byte.
    if (count < 0 || (!buffer && count > 0) || terminator > 255) return result(kRs232BadParameter);
    serial::ReadLimits limits = p->timeout == 0 ? serial::ReadLimits::Immediate()
                                                : serial::ReadLimits::Within(serial::PortTimeFor(p->timeout));
    limits.terminator = terminator;
    // The time source is told of the wait before the read begins.
    if (p->timeout != 0) win::CurrentTimeSource().WaitStarting(static_cast<uint32_t>(p->timeout));
    const auto r = p->port->Read(buffer, static_cast<size_t>(count), limits);
    int got = static_cast<int>(r.count);
    // The terminator byte stays in the buffer but is not counted: "OK\n" read up to '\n' returns
    // 2.
    if (r.end == serial::ReadEnd::Terminator) --got;  // the terminator is not handed out
    switch (r.end) {
        case serial::ReadEnd::Failed: return result(kRs232ReadFailed);
        case serial::ReadEnd::HungUp:
            // A hang-up with no data and an error reports LineGone. A hang-up after data, or at
            // the end of a stream (error 0), returns the count with no error.
            if (got == 0 && r.error != 0) return result(kRs232LineGone);
            break;
        // A timeout returns the partial count with Timeout as the last error.
        case serial::ReadEnd::TimedOut: t_lastError = kRs232Timeout; return got;
        default: break;
    }
    t_lastError = kRs232Ok;
    return got;
}

}  // namespace

int ComRd(int port, char* buffer, int count) { return read(port, buffer, count, -1); }

int ComRdTerm(int port, char* buffer, int count, int terminator) {
    if (terminator < 0) return result(kRs232BadParameter);
    return read(port, buffer, count, terminator);
}

int GetInQLen(int port) {
    int error = 0;
    auto p = lookup(port, &error);
    if (!p) return result(error);
    size_t n = 0;
    // Includes bytes the Port has already buffered.
    if (p->port->BytesWaiting(&n) != 0) return result(kRs232ReadFailed);
    return result(static_cast<int>(n));
}

int GetOutQLen(int port) {
    int error = 0;
    auto p = lookup(port, &error);
    if (!p) return result(error);
    size_t n = 0;
    // BytesQueuedForOutput always returns 0, so its result is not checked.
    p->port->BytesQueuedForOutput(&n);
    return result(static_cast<int>(n));
}

int FlushInQ(int port) {
    int error = 0;
    auto p = lookup(port, &error);
    if (!p) return result(error);
    return result(p->port->Purge(true, false) == 0 ? 0 : kRs232ReadFailed);
}

int FlushOutQ(int port) {
    int error = 0;
    auto p = lookup(port, &error);
    if (!p) return result(error);
    return result(p->port->Purge(false, true) == 0 ? 0 : kRs232WriteFailed);
}

int SetComTime(int port, double seconds) {
    int error = 0;
    auto p = lookup(port, &error);
    if (!p) return result(error);
    // The negated comparison also rejects NaN. For example, 0.25 s becomes 250.
    if (!(seconds >= 0.0) || seconds > 1e6) return result(kRs232BadParameter);
    p->timeout = static_cast<uint64_t>(std::llround(seconds * 1000.0));
    return result(0);
}

namespace {

// A pointer to a member picks the flag to set. XON/XOFF sets both directions together, and CTS
// mode passes no second flag. The new flow control is applied to the port at once.
int setFlow(int port, int mode, bool serial::FlowControl::*first, bool serial::FlowControl::*second) {
    int error = 0;
    auto p = lookup(port, &error);
    if (!p) return result(error);
    if (mode != 0 && mode != 1) return result(kRs232BadParameter);
    p->flow.*first = mode == 1;
    if (second) p->flow.*second = mode == 1;
    return result(p->port->SetSettings(p->line, p->flow) == 0 ? 0 : kRs232BadParameter);
}

}  // namespace

int SetCTSMode(int port, int mode) { return setFlow(port, mode, &serial::FlowControl::rtsCts, nullptr); }

int SetXMode(int port, int mode) {
    return setFlow(port, mode, &serial::FlowControl::xonXoffOutput, &serial::FlowControl::xonXoffInput);
}

int ReturnRS232Err() { return t_lastError; }

const char* GetRS232ErrorString(int error) {
    for (const auto& e : kErrorTexts)
        if (e.code == error) return e.text;
    // Codes not in the table get a generic text.
    return "Unknown error";
}

}  // namespace rs232
