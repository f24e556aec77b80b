/*
 * Wraps a POSIX serial or pseudo-terminal descriptor as a Port. Open takes an exclusive flock and
 * TIOCEXCL and makes a terminal raw without touching its framing; the destructor clears the
 * exclusive flag. EncodeTermios and DecodeTermios map LineSettings and FlowControl to and from
 * termios. SetSettings applies them through applyTermios, which judges success by reading the
 * record back, then sets rates that have no B-constant through SetCustomBaud. Fill moves bytes
 * from the non-blocking descriptor into pending_, and Read hands them out by count, terminator,
 * gap or deadline, waiting in poll between fills. Write loops over partial writes, polling for
 * room and optionally waiting for DSR.
 */
#include "platform/serial/port.h"

#include "platform/serial/framing_record.h"
#include "termios_codec.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace serial {
namespace {

using Clock = std::chrono::steady_clock;

// One numeric rate and its termios speed constant.
struct SpeedEntry {
    uint32_t baud;
    speed_t speed;
};

// Both lookups scan this table linearly. A rate not listed here (14400, for example) has no
// constant and is set through SetCustomBaud.
const SpeedEntry kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

// Returns nullopt for a rate the table lacks; EncodeTermios then writes B38400 as a placeholder.
std::optional<speed_t> speedFor(uint32_t baud) {
    for (const auto& e : kSpeeds)
        if (e.baud == baud) return e.speed;
    return std::nullopt;
}

// A speed not in the table, such as the BOTHER that SetCustomBaud leaves, gives nullopt.
// DecodeTermios turns that into baud 0, and GetSettings replaces the 0 with GetCustomBaud.
std::optional<uint32_t> baudFor(speed_t speed) {
    for (const auto& e : kSpeeds)
        if (e.speed == speed) return e.baud;
    return std::nullopt;
}

// Modem-line and break requests that the device does not have (a pseudo-terminal
// has no DTR) are not failures; a descriptor that is gone is.
int modemResult(int rc) {
    if (rc == 0) return 0;
    // Only EBADF and EIO propagate; any other errno, such as ENOTTY or EINVAL from a device
    // without modem lines, becomes 0.
    return (errno == EBADF || errno == EIO) ? errno : 0;
}

// Turns an absolute deadline into poll's timeout. No deadline waits without limit (-1), and a
// passed deadline polls once (0). The remaining time is capped at 2^30 ms so it fits in an int.
// Returns poll's result, with revents zeroed when nothing is ready or poll failed.
int pollFor(int fd, short events, std::optional<Clock::time_point> until, short* revents) {
    int timeoutMs = -1;
    if (until) {
        // Rounded up so poll does not wake before the deadline: 1.2 ms left waits 2 ms.
        const auto left = std::chrono::ceil<Milliseconds>(*until - Clock::now()).count();
        timeoutMs = left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
    }
    pollfd p{fd, events, 0};
    for (;;) {
        const int rc = ::poll(&p, 1, timeoutMs);
        // An interrupted poll is restarted with the same timeout value.
        if (rc < 0 && errno == EINTR) continue;
        *revents = rc > 0 ? p.revents : 0;
        return rc;
    }
}

// Unix98 pseudo-terminal slaves have majors 136..143.
bool isPseudoTerminal(int fd) {
    struct stat st {};
    // Only character devices can qualify.
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

// See framing_record.h.
void recordFraming(int fd, const LineSettings& line) {
    // Reads the current window size first so that only ws_xpixel changes; a device without a
    // window size gets no record.
    winsize w{};
    if (::ioctl(fd, TIOCGWINSZ, &w) != 0) return;
    w.ws_xpixel = EncodeFramingRecord(line);
    ::ioctl(fd, TIOCSWINSZ, &w);
}

}  // namespace

namespace {

// Input processing cleared for raw mode: break handling, parity marking, bit stripping, CR/NL
// translation and software flow control.
constexpr tcflag_t kRawInput = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY;
// Local processing cleared for raw mode: echo, canonical line editing, signals and extended
// functions.
constexpr tcflag_t kRawLocal = ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN;
// The control bits that define character framing and hardware flow; HoldsSettings compares exactly
// these.
constexpr tcflag_t kFraming = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;

}  // namespace

// Like cfmakeraw, but it leaves data bits, parity, stop bits and speed as the device had them, so
// Open does not change the line's framing. VMIN 1 and VTIME 0 match what EncodeTermios sets.
void MakeRawKeepingFraming(termios* t) {
    t->c_iflag &= ~kRawInput;
    t->c_oflag &= ~OPOST;
    t->c_lflag &= ~kRawLocal;
    t->c_cflag |= CLOCAL | CREAD;
    t->c_cc[VMIN] = 1;
    t->c_cc[VTIME] = 0;
}

// Forces 8 data bits and no parity while keeping stop bits, speeds and flow bits. SetSettings
// applies this form to pseudo-terminals, and recordFraming stores the asked framing instead.
termios PseudoTerminalForm(const termios& asked) {
    termios t = asked;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR);
    t.c_cflag |= CS8;
    return t;
}

// Compares only the fields this code sets: the raw input bits plus INPCK, OPOST, the raw local
// bits, the framing bits, both speeds and the XON/XOFF characters. Other flags the driver may
// change are ignored.
bool HoldsSettings(const termios& asked, const termios& held) {
    constexpr tcflag_t kInput = kRawInput | INPCK;
    return (asked.c_iflag & kInput) == (held.c_iflag & kInput) && (asked.c_oflag & OPOST) == (held.c_oflag & OPOST) &&
           (asked.c_lflag & kRawLocal) == (held.c_lflag & kRawLocal) &&
           (asked.c_cflag & kFraming) == (held.c_cflag & kFraming) && cfgetospeed(&asked) == cfgetospeed(&held) &&
           cfgetispeed(&asked) == cfgetispeed(&held) && asked.c_cc[VSTART] == held.c_cc[VSTART] &&
           asked.c_cc[VSTOP] == held.c_cc[VSTOP];
}

namespace {

// Sets the record and reads it back: 0 once the line holds it, whatever
// tcsetattr said (a pseudo-terminal refuses a record that changes nothing it
// keeps); else the error, EINVAL when the line took it and holds something else.
int applyTermios(int fd, const termios& asked) {
    // tcsetattr's result is kept but not yet returned; success is decided by the read-back.
    const int rc = ::tcsetattr(fd, TCSANOW, &asked) == 0 ? 0 : errno;
    termios held{};
    if (::tcgetattr(fd, &held) != 0) return errno;
    if (HoldsSettings(asked, held)) return 0;
    // If tcsetattr returned 0 but the line holds something else, the result is EINVAL.
    return rc != 0 ? rc : EINVAL;
}

}  // namespace

// Whether the descriptor is a terminal or a pseudo-terminal is fixed here for the Port's lifetime.
Port::Port(int fd, std::string path)
    : fd_(fd), path_(std::move(path)), terminal_(::isatty(fd) == 1), pseudoTerminal_(isPseudoTerminal(fd)) {}

Port::~Port() {
    if (fd_ < 0) return;
    // A pseudo-terminal keeps its exclusive flag while the peer holds the line:
    // without this, the line could not be opened again after a close.
    if (terminal_) ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
}

// `error` is always written, 0 on success; a null pointer is redirected to a local. An empty path
// gives ENOENT without touching the filesystem.
std::unique_ptr<Port> Port::Open(const std::string& path, int* error) {
    int dummy = 0;
    if (!error) error = &dummy;
    *error = 0;
    if (path.empty()) {
        *error = ENOENT;
        return nullptr;
    }
    // O_NONBLOCK keeps the open from waiting on the device and lets reads and writes be timed by
    // poll. O_NOCTTY keeps the device from becoming the controlling terminal. A held lock is
    // reported as EBUSY.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    // Exclusive use: the lock keeps out every other opener that asks for it (our
    // own processes and the usual terminal programs); TIOCEXCL keeps out the rest
    // of the unprivileged ones.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *error = (errno == EWOULDBLOCK) ? EBUSY : errno;
        ::close(fd);
        return nullptr;
    }
    // Descriptors that are not terminals skip the exclusive flag and raw setup.
    if (::isatty(fd)) {
        ::ioctl(fd, TIOCEXCL);
        // A terminal device starts with the system's terminal settings (software
        // flow control, line-end translation, echo): one XOFF from the instrument
        // would stop every write.
        termios t{};
        int rc = ::tcgetattr(fd, &t) == 0 ? 0 : errno;
        if (rc == 0) {
            MakeRawKeepingFraming(&t);
            rc = applyTermios(fd, t);
        }
        // On failure the exclusive flag is cleared before closing, as the destructor does.
        if (rc != 0) {
            *error = rc;
            ::ioctl(fd, TIOCNXCL);
            ::close(fd);
            return nullptr;
        }
    }
    return std::unique_ptr<Port>(new Port(fd, path));
}

// Either pointer may be null, and that part is skipped. dsrOutput is not part of termios and is
// left untouched.
void DecodeTermios(const termios& t, LineSettings* line, FlowControl* flow) {
    if (line) {
        const auto baud = baudFor(cfgetospeed(&t));
        // 0 stands for a rate without a table constant.
        line->baud = baud ? *baud : 0;
        switch (t.c_cflag & CSIZE) {
            case CS5: line->dataBits = 5; break;
            case CS6: line->dataBits = 6; break;
            case CS7: line->dataBits = 7; break;
            // CS8 falls through to the default.
            default: line->dataBits = 8; break;
        }
        if (!(t.c_cflag & PARENB))
            line->parity = Parity::None;
        else if (t.c_cflag & CMSPAR)
            line->parity = (t.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
        else
            line->parity = (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
        line->stopBits = (t.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;
    }
    if (flow) {
        flow->rtsCts = (t.c_cflag & CRTSCTS) != 0;
        flow->xonXoffOutput = (t.c_iflag & IXON) != 0;
        flow->xonXoffInput = (t.c_iflag & IXOFF) != 0;
        flow->xonChar = t.c_cc[VSTART];
        flow->xoffChar = t.c_cc[VSTOP];
    }
}

bool EncodeTermios(const LineSettings& line, const FlowControl& flow, termios* t) {
    // Rejects data bits outside 5..8 and a zero rate without writing to `t`.
    if (line.dataBits < 5 || line.dataBits > 8 || line.baud == 0) return false;
    ::cfmakeraw(t);
    t->c_cflag |= CLOCAL | CREAD;
    // cfmakeraw leaves its own framing bits; all are cleared so that only the requested ones
    // remain.
    t->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // Indexed by data bits minus 5: 7 data bits gives index 2, CS7.
    t->c_cflag |= kSizes[line.dataBits - 5];
    switch (line.parity) {
        case Parity::None: break;
        case Parity::Odd: t->c_cflag |= PARENB | PARODD; break;
        case Parity::Even: t->c_cflag |= PARENB; break;
        case Parity::Mark: t->c_cflag |= PARENB | CMSPAR | PARODD; break;
        case Parity::Space: t->c_cflag |= PARENB | CMSPAR; break;
    }
    // termios has no one and a half stop bits; the UART sends two in its place,
    // which every receiver set to 1.5 accepts.
    if (line.stopBits != StopBits::One) t->c_cflag |= CSTOPB;
    if (flow.rtsCts) t->c_cflag |= CRTSCTS;
    t->c_iflag &= ~(IXON | IXOFF | IXANY);
    if (flow.xonXoffOutput) t->c_iflag |= IXON;
    if (flow.xonXoffInput) t->c_iflag |= IXOFF;
    t->c_cc[VSTART] = flow.xonChar;
    t->c_cc[VSTOP] = flow.xoffChar;
    // Reads are timed by poll() on a non-blocking descriptor; a minimum of one
    // byte makes "nothing there" read as EAGAIN rather than as an end of file.
    t->c_cc[VMIN] = 1;
    t->c_cc[VTIME] = 0;
    // Rates without a constant are set afterwards through SetCustomBaud.
    const auto speed = speedFor(line.baud);
    // B38400 is a placeholder for a rate without a constant; SetSettings replaces it with
    // SetCustomBaud after termios is applied.
    cfsetispeed(t, speed ? *speed : B38400);
    cfsetospeed(t, speed ? *speed : B38400);
    return true;
}

bool HasSpeedConstant(uint32_t baud) { return speedFor(baud).has_value(); }


// Baud 0 from DecodeTermios means the rate has no constant, so it is read through termios2.
// dsrOutput comes from the Port, not the device.
int Port::GetSettings(LineSettings* line, FlowControl* flow) const {
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return errno;
    DecodeTermios(t, line, flow);
    if (line && line->baud == 0) line->baud = GetCustomBaud(fd_);
    if (flow) flow->dsrOutput = dsrOutput_;
    return 0;
}

// Starts from the current record, so fields EncodeTermios leaves alone keep their values. termios
// must be applied before the custom rate, since applying it writes the B38400 placeholder.
// dsrOutput_ changes only after every step succeeds.
int Port::SetSettings(const LineSettings& line, const FlowControl& flow) {
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return errno;
    if (!EncodeTermios(line, flow, &t)) return EINVAL;
    // HoldsSettings then compares against this 8-bit, no-parity form, not the asked framing.
    if (pseudoTerminal_) t = PseudoTerminalForm(t);
    if (const int rc = applyTermios(fd_, t); rc != 0) return rc;
    if (!HasSpeedConstant(line.baud)) {
        const int rc = SetCustomBaud(fd_, line.baud);
        if (rc != 0) return rc;
        // The rate is read back because the driver may settle on a different one.
        if (GetCustomBaud(fd_) != line.baud) return EINVAL;
    }
    dsrOutput_ = flow.dsrOutput;
    // Records the caller's LineSettings, not the forced 8-bit form that was applied.
    if (isPseudoTerminal(fd_)) recordFraming(fd_, line);
    return 0;
}

int Port::SetDtr(bool on) {
    int bits = TIOCM_DTR;
    // TIOCMBIS and TIOCMBIC change only the named line and leave the other modem lines as they
    // are.
    return modemResult(::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits));
}

int Port::SetRts(bool on) {
    int bits = TIOCM_RTS;
    return modemResult(::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits));
}

// The break lasts until SetBreak(false).
int Port::SetBreak(bool on) { return modemResult(::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK)); }

int Port::SuspendOutput(bool suspend) { return ::tcflow(fd_, suspend ? TCOOFF : TCOON) == 0 ? 0 : errno; }

bool Port::DsrAsserted() const {
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) return true;  // no modem lines: never held back
    return (bits & TIOCM_DSR) != 0;
}

// Dropping input also empties pending_, which Fill already moved out of the driver. Output is
// never flushed on a pseudo-terminal. ENOTTY counts as success, so on a non-terminal only pending_
// is dropped. For example, Purge(false, true) on a pseudo-terminal has nothing to flush and
// returns 0.
int Port::Purge(bool input, bool output) {
    if (input) pending_.clear();
    if (pseudoTerminal_) output = false;
    const int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : output ? TCOFLUSH : -1;
    if (which < 0) return 0;
    if (::tcflush(fd_, which) == 0) return 0;
    return errno == ENOTTY ? 0 : errno;
}

int Port::Drain() {
    // Non-terminals have no transmit queue to wait for.
    if (!terminal_) return 0;
    int rc;
    do rc = ::tcdrain(fd_);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

// Counts bytes already held in pending_ plus what the driver reports; a negative driver count is
// taken as 0.
int Port::BytesWaiting(size_t* count) const {
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) return errno;
    *count = pending_.size() + static_cast<size_t>(std::max(n, 0));
    return 0;
}

// A failed ioctl reads as 0 bytes, so this always returns 0.
int Port::BytesQueuedForOutput(size_t* count) const {
    int n = 0;
    if (::ioctl(fd_, TIOCOUTQ, &n) != 0) n = 0;
    *count = static_cast<size_t>(std::max(n, 0));
    return 0;
}

// Moves what the device holds into pending_. 0, or the errno that ended the
// line (EIO, or ENODATA for the end of a stream).
int Port::Fill() {
    // Reads in 4096-byte chunks. A full chunk may leave more behind, so the loop reads again; a
    // short read ends it.
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            pending_.append(chunk, static_cast<size_t>(n));
            if (static_cast<size_t>(n) < sizeof chunk) return 0;
            continue;
        }
        if (n == 0) {
            // A terminal reads 0 both when nothing is there (no minimum count) and
            // once it is hung up; only the latter shows POLLHUP. Anything else has
            // reached its end.
            if (!terminal_) return ENODATA;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP)) return EIO;
            return 0;
        }
        if (errno == EINTR) continue;
        // EAGAIN means the driver is empty for now, which is not an error.
        if (errno == EAGAIN) return 0;
        return errno;
    }
}

// Each pass fills, hands out bytes, then reports a fill error, so bytes read before a hang-up are
// returned first. After that it checks returnWhenAny, then the total deadline and the gap since
// the last byte, and finally polls. The terminator is counted in r.count. The gap timer starts
// only after a first byte has been delivered. For example, with count 10, pending "ab\ncd" and
// terminator '\n', 3 bytes are returned with Terminator and "cd" stays pending.
ReadResult Port::Read(void* buffer, size_t count, const ReadLimits& limits) {
    ReadResult r;
    auto* out = static_cast<char*>(buffer);
    if (count == 0) {
        r.end = ReadEnd::Count;
        return r;
    }
    const auto start = Clock::now();
    std::optional<Clock::time_point> deadline;
    if (limits.total) deadline = start + *limits.total;
    std::optional<Clock::time_point> lastByte;
    for (;;) {
        const int fillError = Fill();
        if (!pending_.empty()) {
            size_t take = std::min(count - r.count, pending_.size());
            bool terminated = false;
            if (limits.terminator >= 0) {
                const auto pos = pending_.find(static_cast<char>(limits.terminator));
                // A terminator beyond what fits in the buffer is not taken; that read ends by
                // count instead.
                if (pos != std::string::npos && pos < take) {
                    take = pos + 1;
                    terminated = true;
                }
            }
            std::memcpy(out + r.count, pending_.data(), take);
            pending_.erase(0, take);
            r.count += take;
            lastByte = Clock::now();
            if (terminated) {
                r.end = ReadEnd::Terminator;
                return r;
            }
            if (r.count == count) {
                r.end = ReadEnd::Count;
                return r;
            }
        }
        if (fillError != 0) {
            // ENODATA, the end of a non-terminal stream, ends as HungUp with no error; EIO ends as
            // HungUp with EIO.
            r.end = (fillError == EIO || fillError == ENODATA) ? ReadEnd::HungUp : ReadEnd::Failed;
            r.error = fillError == ENODATA ? 0 : fillError;
            return r;
        }
        if (limits.returnWhenAny && r.count > 0) {
            r.end = ReadEnd::Available;
            return r;
        }
        const auto now = Clock::now();
        std::optional<Clock::time_point> until = deadline;
        if (limits.interval && lastByte) {
            const auto gapEnd = *lastByte + *limits.interval;
            if (!until || gapEnd < *until) until = gapEnd;
        }
        if (until && now >= *until) {
            // A total of zero is an immediate read, so running out of time ends as Available
            // rather than TimedOut.
            r.end = (limits.total && limits.total->count() == 0) ? ReadEnd::Available : ReadEnd::TimedOut;
            return r;
        }
        short revents = 0;
        const int rc = pollFor(fd_, POLLIN, until, &revents);
        if (rc < 0) {
            r.error = errno;
            r.end = ReadEnd::Failed;
            return r;
        }
        // Counts as a hang-up only when no input is readable; if data is readable, the next Fill
        // reads it first.
        if (rc > 0 && !(revents & POLLIN) && (revents & (POLLHUP | POLLERR | POLLNVAL))) {
            r.end = ReadEnd::HungUp;
            r.error = EIO;
            return r;
        }
    }
}

// Without a timeout it waits for as long as it takes. While DSR is required and dropped, it checks
// every 1 ms. On EAGAIN, or when write returns 0, it polls for room until the deadline. It returns
// the bytes written so far together with timedOut or error.
WriteResult Port::Write(const void* buffer, size_t count, std::optional<Milliseconds> timeout) {
    WriteResult w;
    const auto* p = static_cast<const char*>(buffer);
    std::optional<Clock::time_point> deadline;
    if (timeout) deadline = Clock::now() + *timeout;
    while (w.count < count) {
        if (dsrOutput_ && !DsrAsserted()) {
            if (deadline && Clock::now() >= *deadline) {
                w.timedOut = true;
                return w;
            }
            ::usleep(1000);
            continue;
        }
        const ssize_t n = ::write(fd_, p + w.count, count - w.count);
        if (n > 0) {
            w.count += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            w.error = errno;
            return w;
        }
        if (deadline && Clock::now() >= *deadline) {
            w.timedOut = true;
            return w;
        }
        short revents = 0;
        if (pollFor(fd_, POLLOUT, deadline, &revents) < 0) {
            w.error = errno;
            return w;
        }
        // A hang-up while waiting for room ends the write with EIO.
        if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
            w.error = EIO;
            return w;
        }
    }
    return w;
}

}  // namespace serial
