/*
 * Implements the Windows communications calls on top of serial::Port. CreateFileA sends any name
 * that ParsePortName accepts to openPort, which wraps the device in a CommPort handle, and every
 * other name to openFile, which wraps a locked descriptor in a FileObject. ReadFile and WriteFile
 * pick their path by the handle's object type. For a port they turn the stored COMMTIMEOUTS into
 * ReadLimits or a write time-out through PortTimeFor. The state calls translate DCB to
 * LineSettings and FlowControl, keeping the last block set to answer fields termios cannot hold.
 * Failures go through SetLastError, with EIO reported as ERROR_GEN_FAILURE.
 */
#include "platform/serial/comm.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/serial/port.h"
#include "platform/serial/port_map.h"
#include "port_time.h"
#include "platform/win/time_source.h"

namespace win {
namespace {

// Owns the descriptor of a plain file and closes it when the last handle reference goes; commPort
// rejects it, so no Comm call works on a file.
class FileObject : public KernelObject {
public:
    explicit FileObject(int fd) : fd(fd) {}
    ~FileObject() override { ::close(fd); }
    int fd;
};

// Per-handle state of an open port; until SetCommState replaces dcb, GetCommState starts from
// these defaults, and all-zero time-outs make a read wait until its count is reached.
class CommPort : public KernelObject {
public:
    explicit CommPort(std::unique_ptr<serial::Port> p) : port(std::move(p)) {
        std::memset(&dcb, 0, sizeof dcb);
        dcb.DCBlength = sizeof dcb;
        dcb.BaudRate = 9600;
        dcb.fBinary = 1;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.XonLim = 2048;
        dcb.XoffLim = 512;
        dcb.ByteSize = 8;
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
        std::memset(&timeouts, 0, sizeof timeouts);
    }
    std::unique_ptr<serial::Port> port;
    // The last block set: the fields termios cannot hold are answered from here.
    DCB dcb;
    COMMTIMEOUTS timeouts;
    DWORD mask = 0;
    // Only recorded by SetupComm; the driver's queues are not resized.
    DWORD inQueue = 4096;
    DWORD outQueue = 4096;
};

// Returns FALSE after setting the error, so a caller can end with a single return statement.
BOOL fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// Null, with ERROR_INVALID_HANDLE, for an unknown handle and also for a FileObject handle.
std::shared_ptr<CommPort> commPort(HANDLE h) {
    auto p = LookupHandleAs<CommPort>(h);
    if (!p) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

HANDLE openPort(int number, DWORD shareMode) {
    const std::string path = serial::DevicePathForPort(number);
    int error = 0;
    auto port = serial::Port::Open(path, &error);
    if (!port) {
        // A port held by another program reads as access denied, as it does on Windows.
        SetLastError(error == EBUSY ? ERROR_ACCESS_DENIED : ErrorFromErrno(error));
        return INVALID_HANDLE_VALUE;
    }
    (void)shareMode;  // communication devices are always opened exclusively
    SetLastError(ERROR_SUCCESS);
    return RegisterHandle(std::make_shared<CommPort>(std::move(port)));
}

// Access with neither read nor write bit opens read-only; an unknown creation mode is refused
// before anything is opened.
HANDLE openFile(const char* name, DWORD access, DWORD shareMode, DWORD creation) {
    int flags = O_CLOEXEC;
    const bool r = access & GENERIC_READ, w = access & GENERIC_WRITE;
    flags |= (r && w) ? O_RDWR : w ? O_WRONLY : O_RDONLY;
    switch (creation) {
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS:
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case OPEN_EXISTING:
        case TRUNCATE_EXISTING: break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // The 0666 mode is narrowed by the process umask and matters only when the file is created.
    const int fd = ::open(name, flags, 0666);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    // Share mode 0 keeps every other opener out; any sharing still excludes an
    // exclusive opener.
    if (::flock(fd, (shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    // Truncation waits for the lock, so that a refused opener destroys nothing.
    if ((creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING) && ::ftruncate(fd, 0) != 0) {
        SetLastError(ErrorFromErrno(errno));
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return RegisterHandle(std::make_shared<FileObject>(fd));
}

// Example: I=0, M=10, C=100 and a 50-byte read give total = PortTimeFor(600) with no interval
// limit; I=MAXDWORD, M=MAXDWORD, C=500 gives a 500 ms wait that ends at the first byte.
serial::ReadLimits readLimits(const COMMTIMEOUTS& t, DWORD count) {
    serial::ReadLimits l;
    const DWORD I = t.ReadIntervalTimeout, M = t.ReadTotalTimeoutMultiplier, C = t.ReadTotalTimeoutConstant;
    if (I == MAXDWORD && M == 0 && C == 0) return serial::ReadLimits::Immediate();
    if (I == MAXDWORD && M == MAXDWORD && C != 0 && C != MAXDWORD) {
        l.total = serial::PortTimeFor(C);
        l.returnWhenAny = true;
        return l;
    }
    // The product is taken in 64 bits so that M=MAXDWORD times the count cannot wrap; C=MAXDWORD
    // in the two special forms also falls through to here.
    if (M != 0 || C != 0) l.total = serial::PortTimeFor(uint64_t(M) * count + C);
    // I=MAXDWORD outside the two special forms sets no interval limit, the same as I=0.
    if (I != 0 && I != MAXDWORD) l.interval = serial::PortTimeFor(I);
    return l;
}

}  // namespace

HANDLE CreateFileA(const char* name, DWORD access, DWORD shareMode, void*, DWORD creation, DWORD, HANDLE) {
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Port names win over files: "COM3" never opens a file of that name, and share mode has no
    // effect on ports.
    if (const int number = serial::ParsePortName(name); number > 0) return openPort(number, shareMode);
    return openFile(name, access, shareMode, creation);
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD toRead, DWORD* read, void* overlapped) {
    if (read) *read = 0;
    // Only synchronous I/O is offered; a null buffer passes only with a count of 0.
    if (overlapped || (!buffer && toRead)) return fail(ERROR_INVALID_PARAMETER);
    const auto object = LookupHandle(handle);
    // A file read is a single read() retried on EINTR, so it may return fewer bytes than asked
    // without failing.
    if (auto file = std::dynamic_pointer_cast<FileObject>(object)) {
        ssize_t n;
        do n = ::read(file->fd, buffer, toRead);
        while (n < 0 && errno == EINTR);
        if (n < 0) return fail(ErrorFromErrno(errno));
        if (read) *read = static_cast<DWORD>(n);
        return 1;
    }
    auto port = std::dynamic_pointer_cast<CommPort>(object);
    if (!port) return fail(ERROR_INVALID_HANDLE);
    const auto r = port->port->Read(buffer, toRead, readLimits(port->timeouts, toRead));
    if (read) *read = static_cast<DWORD>(r.count);
    // A time-out is a successful read of fewer bytes; a line that went away with
    // nothing read is a failure.
    if (r.end == serial::ReadEnd::Failed || (r.end == serial::ReadEnd::HungUp && r.count == 0 && r.error != 0))
        return fail(r.error == EIO ? ERROR_GEN_FAILURE : ErrorFromErrno(r.error));
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped) {
    if (written) *written = 0;
    if (overlapped || (!buffer && toWrite)) return fail(ERROR_INVALID_PARAMETER);
    const auto object = LookupHandle(handle);
    if (auto file = std::dynamic_pointer_cast<FileObject>(object)) {
        // Short writes are continued; write() returning 0 is treated as EIO, and *written reports
        // the bytes that did go.
        size_t done = 0;
        while (done < toWrite) {
            const ssize_t n = ::write(file->fd, static_cast<const char*>(buffer) + done, toWrite - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (written) *written = static_cast<DWORD>(done);
                return fail(ErrorFromErrno(n < 0 ? errno : EIO));
            }
            done += static_cast<size_t>(n);
        }
        if (written) *written = toWrite;
        return 1;
    }
    auto port = std::dynamic_pointer_cast<CommPort>(object);
    if (!port) return fail(ERROR_INVALID_HANDLE);
    const auto& t = port->timeouts;
    std::optional<serial::Milliseconds> timeout;
    // With both write fields 0 there is no time-out; for example M=2, C=100 and 10 bytes allow
    // PortTimeFor(120).
    if (t.WriteTotalTimeoutMultiplier || t.WriteTotalTimeoutConstant)
        timeout = serial::PortTimeFor(uint64_t(t.WriteTotalTimeoutMultiplier) * toWrite + t.WriteTotalTimeoutConstant);
    const auto w = port->port->Write(buffer, toWrite, timeout);
    if (written) *written = static_cast<DWORD>(w.count);
    if (w.error) return fail(w.error == EIO ? ERROR_GEN_FAILURE : ErrorFromErrno(w.error));
    // A write without overlapping ends once its bytes have gone out, so that a
    // purge after it cannot drop them.
    if (const int rc = port->port->Drain(); rc != 0) return fail(rc == EIO ? ERROR_GEN_FAILURE : ErrorFromErrno(rc));
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL GetCommState(HANDLE handle, DCB* dcb) {
    auto p = commPort(handle);
    if (!p) return 0;
    if (!dcb) return fail(ERROR_INVALID_PARAMETER);
    serial::LineSettings line;
    serial::FlowControl flow;
    if (const int rc = p->port->GetSettings(&line, &flow); rc != 0) return fail(ErrorFromErrno(rc));
    *dcb = p->dcb;
    dcb->DCBlength = sizeof(DCB);
    dcb->BaudRate = line.baud;
    dcb->ByteSize = static_cast<unsigned char>(line.dataBits);
    dcb->Parity = static_cast<unsigned char>(line.parity);
    // A device with one stop bit reads back ONESTOPBIT; a longer setting reads back ONE5STOPBITS
    // only when that was the last value set, otherwise TWOSTOPBITS.
    if (line.stopBits == serial::StopBits::One)
        dcb->StopBits = ONESTOPBIT;
    else if (p->dcb.StopBits != ONE5STOPBITS)
        dcb->StopBits = TWOSTOPBITS;
    dcb->fOutxCtsFlow = flow.rtsCts;
    // When the device no longer has hardware flow, a stored RTS handshake reads back as plain
    // enable.
    if (!flow.rtsCts && dcb->fRtsControl == RTS_CONTROL_HANDSHAKE) dcb->fRtsControl = RTS_CONTROL_ENABLE;
    dcb->fOutxDsrFlow = flow.dsrOutput;
    dcb->fOutX = flow.xonXoffOutput;
    dcb->fInX = flow.xonXoffInput;
    dcb->XonChar = static_cast<char>(flow.xonChar);
    dcb->XoffChar = static_cast<char>(flow.xoffChar);
    return 1;
}

BOOL SetCommState(HANDLE handle, const DCB* dcb) {
    auto p = commPort(handle);
    if (!p) return 0;
    // DCBlength is not checked; an out-of-range framing value is refused before the device is
    // touched.
    if (!dcb || dcb->BaudRate == 0 || dcb->ByteSize < 5 || dcb->ByteSize > 8 || dcb->Parity > SPACEPARITY ||
        dcb->StopBits > TWOSTOPBITS)
        return fail(ERROR_INVALID_PARAMETER);
    serial::LineSettings line;
    line.baud = dcb->BaudRate;
    line.dataBits = dcb->ByteSize;
    // These casts rely on the enum order matching the constants: NOPARITY..SPACEPARITY are 0..4
    // and ONESTOPBIT..TWOSTOPBITS are 0..2.
    line.parity = static_cast<serial::Parity>(dcb->Parity);
    line.stopBits = static_cast<serial::StopBits>(dcb->StopBits);
    serial::FlowControl flow;
    // termios couples CTS output flow with RTS handshaking: either switches both on.
    flow.rtsCts = dcb->fOutxCtsFlow || dcb->fRtsControl == RTS_CONTROL_HANDSHAKE;
    flow.dsrOutput = dcb->fOutxDsrFlow;
    flow.xonXoffOutput = dcb->fOutX;
    flow.xonXoffInput = dcb->fInX;
    flow.xonChar = static_cast<unsigned char>(dcb->XonChar);
    flow.xoffChar = static_cast<unsigned char>(dcb->XoffChar);
    if (const int rc = p->port->SetSettings(line, flow); rc != 0) return fail(ErrorFromErrno(rc));
    // DTR is raised for both ENABLE and HANDSHAKE; under RTS handshake the line is left to termios
    // rather than driven here.
    int rc = p->port->SetDtr(dcb->fDtrControl != DTR_CONTROL_DISABLE);
    if (rc == 0 && dcb->fRtsControl != RTS_CONTROL_HANDSHAKE) rc = p->port->SetRts(dcb->fRtsControl != RTS_CONTROL_DISABLE);
    if (rc != 0) return fail(ErrorFromErrno(rc));
    // Recorded only after every step succeeded, so after a failure GetCommState's extra fields
    // still answer from the previous block.
    p->dcb = *dcb;
    return 1;
}

BOOL GetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) {
    auto p = commPort(handle);
    if (!p) return 0;
    if (!timeouts) return fail(ERROR_INVALID_PARAMETER);
    *timeouts = p->timeouts;
    return 1;
}

BOOL SetCommTimeouts(HANDLE handle, const COMMTIMEOUTS* timeouts) {
    auto p = commPort(handle);
    if (!p) return 0;
    if (!timeouts) return fail(ERROR_INVALID_PARAMETER);
    // Only stored; each later ReadFile and WriteFile converts them again, the total scaled by its
    // own count.
    p->timeouts = *timeouts;
    return 1;
}

BOOL SetupComm(HANDLE handle, DWORD inQueue, DWORD outQueue) {
    auto p = commPort(handle);
    if (!p) return 0;
    p->inQueue = inQueue;
    p->outQueue = outQueue;
    return 1;
}

BOOL PurgeComm(HANDLE handle, DWORD flags) {
    auto p = commPort(handle);
    if (!p) return 0;
    // Reads and writes are synchronous: there is never an operation to abort.
    const int rc = p->port->Purge(flags & PURGE_RXCLEAR, flags & PURGE_TXCLEAR);
    return rc == 0 ? 1 : fail(ErrorFromErrno(rc));
}

BOOL ClearCommError(HANDLE handle, DWORD* errors, COMSTAT* status) {
    auto p = commPort(handle);
    if (!p) return 0;
    // Line errors are always reported as 0 here.
    if (errors) *errors = 0;
    if (status) {
        std::memset(status, 0, sizeof *status);
        size_t in = 0, out = 0;
        if (const int rc = p->port->BytesWaiting(&in); rc != 0) return fail(ErrorFromErrno(rc));
        // The result of the output count is not checked; on failure cbOutQue stays 0.
        p->port->BytesQueuedForOutput(&out);
        status->cbInQue = static_cast<DWORD>(in);
        status->cbOutQue = static_cast<DWORD>(out);
    }
    return 1;
}

BOOL EscapeCommFunction(HANDLE handle, DWORD function) {
    auto p = commPort(handle);
    if (!p) return 0;
    int rc;
    switch (function) {
        case SETXOFF: rc = p->port->SuspendOutput(true); break;
        case SETXON: rc = p->port->SuspendOutput(false); break;
        case SETRTS: rc = p->port->SetRts(true); break;
        case CLRRTS: rc = p->port->SetRts(false); break;
        case SETDTR: rc = p->port->SetDtr(true); break;
        case CLRDTR: rc = p->port->SetDtr(false); break;
        case SETBREAK: rc = p->port->SetBreak(true); break;
        case CLRBREAK: rc = p->port->SetBreak(false); break;
        // Function codes outside the eight handled above, 7 included, are refused.
        default: return fail(ERROR_INVALID_PARAMETER);
    }
    return rc == 0 ? 1 : fail(ErrorFromErrno(rc));
}

BOOL SetCommMask(HANDLE handle, DWORD mask) {
    auto p = commPort(handle);
    if (!p) return 0;
    p->mask = mask;
    return 1;
}

BOOL GetCommMask(HANDLE handle, DWORD* mask) {
    auto p = commPort(handle);
    if (!p) return 0;
    if (!mask) return fail(ERROR_INVALID_PARAMETER);
    *mask = p->mask;
    return 1;
}

}  // namespace win
