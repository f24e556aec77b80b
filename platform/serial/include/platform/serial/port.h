#pragma once
// One serial line over termios: the core that both calling shapes of the
// libraries (the Windows communications style and the RS-232 library style)
// are thin adapters over.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/serial/export.h"

namespace serial {

using Milliseconds = std::chrono::milliseconds;

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OnePointFive, Two };

struct LineSettings {
    uint32_t baud = 9600;
    int dataBits = 8;  // 5..8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool operator==(const LineSettings&) const = default;
};

struct FlowControl {
    bool rtsCts = false;      // output waits for CTS, RTS drops when our input fills
    bool dsrOutput = false;   // output waits for DSR
    bool xonXoffOutput = false;  // output stops on XOFF from the peer
    bool xonXoffInput = false;   // we send XOFF when our input fills
    unsigned char xonChar = 0x11;
    unsigned char xoffChar = 0x13;
};

// How long a read may take. Without any limit a read waits until the count is
// reached (or the line goes away).
struct ReadLimits {
    // From the start of the call. Zero: take what has arrived and return.
    std::optional<Milliseconds> total;
    // Longest gap between two bytes once the first one has arrived.
    std::optional<Milliseconds> interval;
    // Return as soon as at least one byte is in the buffer.
    bool returnWhenAny = false;
    // Stop after this byte value (0..255); it is stored and counted.
    int terminator = -1;

    static ReadLimits Immediate() { return ReadLimits{Milliseconds(0), std::nullopt, true, -1}; }
    static ReadLimits Within(Milliseconds t) { return ReadLimits{t, std::nullopt, false, -1}; }
};

enum class ReadEnd {
    Count,       // the requested number of bytes arrived
    Terminator,  // the terminator arrived
    Available,   // returned what had arrived (immediate read, or returnWhenAny)
    TimedOut,    // a limit ran out first
    HungUp,      // the line went away (the peer closed, the adapter was pulled)
    Failed,      // the system refused the read (error holds errno)
};

struct ReadResult {
    size_t count = 0;
    ReadEnd end = ReadEnd::Failed;
    int error = 0;
};

struct WriteResult {
    size_t count = 0;
    bool timedOut = false;
    int error = 0;  // errno when the system refused the write or the line went away
    bool ok() const { return !timedOut && error == 0; }
};

class STATION_SERIAL_API Port {
public:
    // Opens a device for reading and writing, exclusively: a second open of the
    // same device fails with EBUSY. Null with *error = errno on failure.
    static std::unique_ptr<Port> Open(const std::string& path, int* error);
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

    // The device's current settings; ENOTTY when the device is not a serial line.
    int GetSettings(LineSettings* line, FlowControl* flow) const;
    // Raw 8-bit transfer with the given framing and flow control. On a
    // pseudo-terminal the framing is also recorded for the peer (framing_record.h).
    int SetSettings(const LineSettings& line, const FlowControl& flow);

    // Modem control lines. Devices without them (pseudo-terminals) accept and ignore.
    int SetDtr(bool on);
    int SetRts(bool on);
    int SetBreak(bool on);
    // Holds our output back as if the peer had sent XOFF, or lets it go again.
    int SuspendOutput(bool suspend);

    // Drops what was received and not read, and what was written and not yet
    // sent. A pseudo-terminal sends at once: its output is never dropped (a
    // flush there would reach into what the other end has not read yet).
    int Purge(bool input, bool output);
    // Waits until everything written has been sent.
    int Drain();
    // Bytes received and not yet read; bytes written and not yet sent.
    int BytesWaiting(size_t* count) const;
    int BytesQueuedForOutput(size_t* count) const;

    ReadResult Read(void* buffer, size_t count, const ReadLimits& limits);
    // Writes all bytes unless the time-out (none: wait as long as it takes) runs out.
    WriteResult Write(const void* buffer, size_t count, std::optional<Milliseconds> timeout);

private:
    Port(int fd, std::string path);
    bool DsrAsserted() const;
    int Fill();

    int fd_;
    std::string path_;
    bool terminal_;
    bool pseudoTerminal_;
    bool dsrOutput_ = false;
    // Bytes taken from the device but not yet handed out (a read that stops at a
    // terminator leaves the rest here).
    std::string pending_;
};

// The termios speed for a baud rate; rates without one are set through the
// kernel's arbitrary-rate interface.
STATION_SERIAL_API int SetCustomBaud(int fd, uint32_t baud);
// The arbitrary output rate in effect, 0 when it cannot be read.
STATION_SERIAL_API uint32_t GetCustomBaud(int fd);

}  // namespace serial
