/*
 * Simulates an instrument on the far side of a serial line using a pseudo-terminal. A background
 * thread reads the bytes a driver writes to the slave, splits them into commands at the
 * terminator, and records them. It asks a handler for a Reply and writes that back, with optional
 * delay, chunking, garbling or silence. Timed pauses go through a Clock, so a ManualClock can
 * drive them. A hang-up closes the line from the loop thread, and Replug opens a fresh one and
 * repoints the optional link. lock_ guards settings and records, writeLock_ serialises writes to
 * the master, and an eventfd wakes the loop. Script builds a handler that answers a fixed sequence
 * of exchanges.
 */
#include "sim/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "pty_line.h"

namespace sim {

// A plain reply is a single part with no pause.
Reply::Reply(std::string bytes) : parts{{Milliseconds(0), std::move(bytes)}} {}

Reply::Reply(const char* bytes) : Reply(std::string(bytes)) {}

Reply Reply::After(Milliseconds delay, std::string bytes) {
    Reply r;
    r.parts.push_back({delay, std::move(bytes)});
    return r;
}

// Size 0 means a single part. E.g. "ABCDE" with size 2 and pause 10 ms gives "AB" at once, then
// "CD" and "E" 10 ms apart. An empty string gives no parts.
Reply Reply::Chunked(std::string_view bytes, size_t size, Milliseconds pause) {
    Reply r;
    if (size == 0) size = bytes.size();
    for (size_t at = 0; at < bytes.size(); at += size)
        r.parts.push_back({at == 0 ? Milliseconds(0) : pause, std::string(bytes.substr(at, size))});
    return r;
}

Reply& Reply::Then(Milliseconds pause, std::string bytes) {
    parts.push_back({pause, std::move(bytes)});
    return *this;
}

std::string Reply::Bytes() const {
    std::string all;
    for (const auto& p : parts) all += p.bytes;
    return all;
}

PtyPeer::PtyPeer(std::string terminator) : PtyPeer(PtyOptions{std::move(terminator), {}, nullptr}) {}

PtyPeer::PtyPeer(PtyOptions options)
    : options_(std::move(options)), clock_(options_.clock ? options_.clock : RealClock()) {
    // OpenLine runs before the thread starts, so the descriptors have no other user yet. If it
    // throws, no thread is ever started.
    OpenLine();
    // Writes add to the eventfd counter and one read clears it, so several wakes before the loop
    // runs collapse into one.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { Run(); });
}

PtyPeer::~PtyPeer() {
    // Every place the loop can block is woken: the eventfd for poll, the clock for a pause inside
    // an answer, and the condition variable for waiters.
    stop_ = true;
    Wake();
    clock_->Interrupt();
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    // After a hang-up the loop has already closed the line.
    if (!hungUp_) CloseLine();
    if (wake_ >= 0) ::close(wake_);
}

// Called with no other user of the descriptors: at construction, or under both locks.
void PtyPeer::OpenLine() {
    // A serial line has no echo and no line editing: the slave starts raw.
    termios raw{};
    ::cfmakeraw(&raw);
    // Ignores modem control lines and enables the receiver, as on a local cable.
    raw.c_cflag |= CLOCAL | CREAD;
    char name[128] = {};
    int master = -1, slave = -1;
    // systemTerminalSettings keeps the system's default terminal settings instead of raw ones.
    if (::openpty(&master, &slave, name, options_.systemTerminalSettings ? nullptr : &raw, nullptr) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    // The peer keeps the slave open too, so that the driver closing and
    // reopening the port does not hang the line up.
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    if (!options_.linkPath.empty()) {
        // A link left behind by an earlier peer is replaced; anything else stays.
        struct stat st {};
        // Only a symbolic link may be replaced; a regular file or directory at the path makes
        // opening fail, after the new descriptors are closed.
        if (::lstat(options_.linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            ::close(master);
            ::close(slave);
            throw std::runtime_error("link " + options_.linkPath + ": exists and is not a link");
        }
        // Replaced in one step, so that a driver never finds the path missing or
        // stale; the staged name is this process's own and never overwrites.
        const std::string staged = options_.linkPath + ".new-" + std::to_string(::getpid());
        // The link points at the slave's device name.
        const bool made = ::symlink(name, staged.c_str()) == 0;
        if (!made || ::rename(staged.c_str(), options_.linkPath.c_str()) != 0) {
            // errno is saved first because unlink and close may change it.
            const int error = errno;
            if (made) ::unlink(staged.c_str());
            ::close(master);
            ::close(slave);
            throw std::runtime_error("link " + options_.linkPath + ": " + std::strerror(error));
        }
    }
    // The members are set only once everything has succeeded, so a failed reopen leaves them as
    // they were.
    master_ = master;
    slave_ = slave;
    slavePath_ = name;
}

void PtyPeer::CloseLine() {
    struct stat st {};
    // Removes the link only if it is still a symbolic link, matching what OpenLine is willing to
    // replace.
    if (!options_.linkPath.empty() && ::lstat(options_.linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(options_.linkPath.c_str());
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
}

void PtyPeer::Wake() {
    const uint64_t one = 1;
    // A failed write is ignored; any count already pending wakes the loop anyway.
    [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
}

void PtyPeer::Notify(TapEvent event, std::string_view bytes) {
    // The tap is copied under lock_ and called outside it, so it may call back into the peer (the
    // transcript calls Line and GetClock) without deadlocking.
    Tap tap;
    {
        std::lock_guard<std::mutex> g(lock_);
        tap = tap_;
    }
    if (tap) tap(event, bytes);
}

std::string PtyPeer::SlavePath() const {
    std::lock_guard<std::mutex> g(lock_);
    return slavePath_;
}

// A configured link keeps the same path across re-plugs, while the slave's own path changes.
std::string PtyPeer::Path() const { return options_.linkPath.empty() ? SlavePath() : options_.linkPath; }

void PtyPeer::SetHandler(Handler handler) {
    std::lock_guard<std::mutex> g(lock_);
    handler_ = std::move(handler);
}

void PtyPeer::SetDelay(Milliseconds delay) {
    std::lock_guard<std::mutex> g(lock_);
    delay_ = delay;
}

void PtyPeer::SetChunks(size_t size, Milliseconds pause) {
    std::lock_guard<std::mutex> g(lock_);
    chunkSize_ = size;
    chunkPause_ = pause;
}

void PtyPeer::SetSilent(bool silent) {
    std::lock_guard<std::mutex> g(lock_);
    silent_ = silent;
}

void PtyPeer::SetGarbled(bool garbled) {
    std::lock_guard<std::mutex> g(lock_);
    garbled_ = garbled;
}

void PtyPeer::SetTap(Tap tap) {
    std::lock_guard<std::mutex> g(lock_);
    tap_ = std::move(tap);
}

// A caller on any thread but the loop's wakes the loop and any pause in progress, then blocks
// until the loop sets hungUp_. Waiting on the loop thread itself would never end.
void PtyPeer::HangUp() {
    hangUpRequested_ = true;
    if (std::this_thread::get_id() == thread_.get_id()) return;  // the loop closes the line next
    Wake();
    clock_->Interrupt();
    changed_.notify_all();
    std::unique_lock<std::mutex> g(lock_);
    changed_.wait(g, [this] { return hungUp_.load(); });
}

// Takes writeLock_ then lock_, the same order Run uses. Fails unless the line is hung up and the
// peer is still running, or when no new pty can be opened. partial_ is cleared so half a command
// from before the hang-up is not joined to new bytes.
bool PtyPeer::Replug() {
    std::string path;
    {
        std::lock_guard<std::mutex> w(writeLock_);
        std::lock_guard<std::mutex> g(lock_);
        if (!hungUp_ || stop_) return false;
        try {
            OpenLine();
        } catch (const std::runtime_error&) {
            return false;
        }
        partial_.clear();
        hangUpRequested_ = false;
        hungUp_ = false;
        path = slavePath_;
    }
    // Wakes the loop out of its hung-up wait so it starts polling the new master.
    Wake();
    Notify(TapEvent::Replugged, path);
    return true;
}

serial::LineSettings PtyPeer::Line() const {
    std::lock_guard<std::mutex> g(lock_);
    serial::LineSettings line;
    // Default settings when the line is closed.
    if (slave_ >= 0) ReadLineSettings(slave_, &line);
    return line;
}

bool PtyPeer::LineTermios(termios* t) const {
    std::lock_guard<std::mutex> g(lock_);
    return slave_ >= 0 && ::tcgetattr(slave_, t) == 0;
}

bool PtyPeer::LineIsRaw() const {
    termios t{};
    if (!LineTermios(&t)) return false;
    // Raw here means no software flow control, no CR/NL translation or stripping on input, no
    // output processing, and no echo, canonical mode or signal characters.
    return (t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP)) == 0 && (t.c_oflag & OPOST) == 0 &&
           (t.c_lflag & (ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN)) == 0;
}

// When set, the handler is skipped for any command that arrives while the slave's current settings
// differ from these, so a driver using the wrong rate or framing gets no answer.
void PtyPeer::SetInstrumentLine(std::optional<serial::LineSettings> line) {
    std::lock_guard<std::mutex> g(lock_);
    instrumentLine_ = line;
}

void PtyPeer::Send(std::string_view bytes) { WriteAll(bytes); }

std::vector<std::string> PtyPeer::Commands() const {
    std::lock_guard<std::mutex> g(lock_);
    return commands_;
}

std::string PtyPeer::Received() const {
    std::lock_guard<std::mutex> g(lock_);
    return received_;
}

bool PtyPeer::WaitForCommands(size_t count, Milliseconds timeout) const {
    std::unique_lock<std::mutex> g(lock_);
    // True once at least count commands have been recorded since the last ClearRecord, false on
    // timeout.
    return changed_.wait_for(g, timeout, [&] { return commands_.size() >= count; });
}

void PtyPeer::ClearRecord() {
    std::lock_guard<std::mutex> g(lock_);
    commands_.clear();
    received_.clear();
}

std::string PtyPeer::Garble(std::string_view reply) {
    std::string out(reply);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        // Rotates the 94 printable characters from '!' to '~' by 47, leaving space and control
        // bytes alone. E.g. 'A' (0x41) becomes 'p' (0x70). Applying it twice gives back the input.
        if (u > 0x20 && u < 0x7F) c = static_cast<char>(0x21 + (u - 0x21 + 47) % 94);
    }
    return out;
}

// Writes until everything is out, or until a hang-up or stop is asked. When the master is full
// (EAGAIN), it waits up to 20 ms for room and retries. The tap sees only the bytes actually
// written.
void PtyPeer::WriteAll(std::string_view bytes) {
    std::lock_guard<std::mutex> g(writeLock_);
    size_t done = 0;
    while (done < bytes.size() && !hangUpRequested_ && !stop_ && master_ >= 0) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 20);
    }
    if (done > 0) Notify(TapEvent::Sent, bytes.substr(0, done));
}

bool PtyPeer::Pause(Milliseconds pause) {
    const auto abandon = [this] { return stop_ || hangUpRequested_; };
    // A zero or negative pause does not sleep but still reports whether to carry on.
    if (pause.count() <= 0) return !abandon();
    // True only when the pause ran its full length.
    return clock_->SleepUntil(clock_->Now() + pause, abandon);
}

void PtyPeer::Answer(const Reply& reply) {
    Milliseconds delay, chunkPause;
    size_t chunkSize;
    bool garbled;
    {
        // The settings are read once, so a change made during a reply applies from the next reply.
        std::lock_guard<std::mutex> g(lock_);
        delay = delay_;
        chunkSize = chunkSize_;
        chunkPause = chunkPause_;
        garbled = garbled_;
    }
    for (size_t i = 0; i < reply.parts.size(); ++i) {
        const auto& part = reply.parts[i];
        // The peer-wide delay is added only before the first part.
        if (!Pause(part.pause + (i == 0 ? delay : Milliseconds(0)))) return;
        const std::string bytes = garbled ? Garble(part.bytes) : part.bytes;
        // Peer-wide chunking splits each part further; e.g. chunk size 4 on a 10-byte part writes
        // 4, 4 and 2 bytes, with chunkPause between writes.
        const size_t size = chunkSize ? chunkSize : bytes.size();
        for (size_t at = 0; at < bytes.size(); at += size) {
            if (at > 0 && !Pause(chunkPause)) return;
            WriteAll(std::string_view(bytes).substr(at, size));
        }
    }
}

void PtyPeer::Run() {
    char chunk[1024];
    while (!stop_) {
        if (hangUpRequested_ && !hungUp_) {
            {
                // writeLock_ is taken first, so no writer is using the master while it is closed.
                std::lock_guard<std::mutex> w(writeLock_);
                std::lock_guard<std::mutex> g(lock_);
                CloseLine();
            }
            // Told before HangUp returns, so that it comes before a re-plug.
            Notify(TapEvent::HungUp, {});
            {
                std::lock_guard<std::mutex> g(lock_);
                // Set under lock_, so HangUp's wait on changed_ cannot miss the change.
                hungUp_ = true;
            }
            changed_.notify_all();
        }
        if (hungUp_) {
            // While hung up, only the eventfd is watched; Replug or the destructor writes to it.
            pollfd p{wake_, POLLIN, 0};
            ::poll(&p, 1, -1);
            uint64_t v;
            [[maybe_unused]] auto r = ::read(wake_, &v, sizeof v);
            continue;
        }
        pollfd p[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
        ::poll(p, 2, -1);
        // Draining the eventfd lets the next poll block again.
        if (p[1].revents & POLLIN) {
            uint64_t v;
            [[maybe_unused]] auto r = ::read(wake_, &v, sizeof v);
        }
        if (!(p[0].revents & POLLIN)) continue;
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        // Nothing was read; the loop polls again.
        if (n <= 0) continue;
        Notify(TapEvent::Received, std::string_view(chunk, static_cast<size_t>(n)));

        std::vector<std::string> complete;
        {
            std::lock_guard<std::mutex> g(lock_);
            received_.append(chunk, static_cast<size_t>(n));
            partial_.append(chunk, static_cast<size_t>(n));
            const std::string& terminator = options_.terminator;
            // Without a terminator, every read is one command, however the driver's bytes happened
            // to be split.
            if (terminator.empty()) {
                complete.push_back(std::move(partial_));
                partial_.clear();
            } else {
                size_t pos;
                // Each command keeps its terminator, and the bytes after the last one wait in
                // partial_ for the next read. E.g. terminator "\r" and partial "A\rB\rC" give
                // "A\r" and "B\r" and keep "C".
                while ((pos = partial_.find(terminator)) != std::string::npos) {
                    complete.push_back(partial_.substr(0, pos + terminator.size()));
                    partial_.erase(0, pos + terminator.size());
                }
            }
        }
        for (const auto& command : complete) {
            Handler handler;
            bool silent;
            {
                std::lock_guard<std::mutex> g(lock_);
                // Recorded before the handler runs, so WaitForCommands can return while the answer
                // is still being made.
                commands_.push_back(command);
                handler = handler_;
                silent = silent_;
                if (instrumentLine_) {
                    serial::LineSettings line;
                    if (!ReadLineSettings(slave_, &line) || line != *instrumentLine_) handler = nullptr;
                }
            }
            changed_.notify_all();
            // Called outside the lock, so the handler may call back into the peer, as
            // HangUpAfter's HangUp does.
            std::optional<Reply> reply = handler ? handler(command) : std::nullopt;
            // A hang-up asked for by the handler drops its reply and any later commands from the
            // same read.
            if (hangUpRequested_ || stop_) break;
            // Silence still records the command and runs the handler; only the answer is held
            // back.
            if (reply && !silent) Answer(*reply);
        }
    }
}

// The state is shared, so every handler made from this script sees the same progress as the Script
// itself.
Script::Script(std::vector<Exchange> exchanges) : state_(std::make_shared<State>()) {
    state_->exchanges = std::move(exchanges);
}

PtyPeer::Handler Script::Handler() {
    auto state = state_;
    return [state](const std::string& command) -> std::optional<Reply> {
        std::lock_guard<std::mutex> g(state->lock);
        // Exchanges must come in order. A command that is not the next expected one is recorded as
        // unexpected, gets no reply, and leaves the position where it was. Once all exchanges are
        // used, every further command is unexpected.
        if (state->next < state->exchanges.size() && state->exchanges[state->next].command == command)
            return state->exchanges[state->next++].reply;
        state->unexpected.push_back(command);
        return std::nullopt;
    };
}

bool Script::Done() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->next == state_->exchanges.size();
}

std::vector<std::string> Script::Unexpected() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->unexpected;
}

}  // namespace sim
