/*
 * Serves Windows-style device calls (open, DeviceIoControl, overlapped results, cancel,
 * notifications) from Unix sockets in the run-time folder, through the singleton Port. Open
 * completes the OPEN/OPENED exchange on the caller's thread before adding the connection to
 * connections_. Control sends an IOCTL, records a Request in the connection's running map and
 * waits on changed_ until it ends. On the I/O thread, Loop polls a wake eventfd, inotify and the
 * sockets, handles frames, expires pending requests and posts WM_DEVICECHANGE for folder changes.
 * mu_ guards all shared state, and the thread runs while users_ counts handles and registrations.
 */
#include "port.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "device_folder.h"
#include "platform/kdriver/runtime_folder.h"
#include "platform/kdriver/setupapi.h"
#include "platform/win/events.h"
#include "platform/win/messages.h"
#include "platform/win/time_source.h"

namespace kdriver::detail {
namespace {

// How long an opening waits for the device's OPENED, on the time source.
constexpr uint32_t kOpenTimeoutMs = kRequestTimeoutMs;
// Bytes read from one connection before the others get their turn.
constexpr size_t kReadSlice = 1 << 20;

static_assert(sizeof(win::ULONG_PTR) == 8, "results are kept beside STATUS_PENDING in 64 bits");
// OVERLAPPED::Internal of an ended request: 0 for success, else the error with
// this bit, so that no error can read as STATUS_PENDING.
constexpr win::ULONG_PTR kEndedWithError = win::ULONG_PTR{1} << 32;

// Example: error 5 is stored as 0x1'0000'0005, errorOf keeps the low 32 bits to give back 5, and
// success is stored as 0.
win::ULONG_PTR internalOf(win::DWORD error) { return error == 0 ? 0 : kEndedWithError | error; }
win::DWORD errorOf(win::ULONG_PTR internal) { return static_cast<win::DWORD>(internal); }

// OnClose hands the connection to Port::Close. That aborts its requests, drops its socket and
// releases the use Open took.
struct DeviceFile final : win::KernelObject {
    explicit DeviceFile(std::shared_ptr<Connection> c) : connection(std::move(c)) {}
    void OnClose() override { Port::Get().Close(connection); }
    const std::shared_ptr<Connection> connection;
};

// OnClose drops the registration and releases the use its Register call took.
struct Notification final : win::KernelObject {
    explicit Notification(std::shared_ptr<Registration> r) : registration(std::move(r)) {}
    void OnClose() override { Port::Get().Unregister(registration.get()); }
    const std::shared_ptr<Registration> registration;
};

// How long, in real time, a wait for a deadline this far off on the clock may
// block before it looks at the clock again: a clock that stands still
// (RealTimeFor 0) is looked at every millisecond, a fast one at least every 100.
std::chrono::milliseconds realSlice(win::TimeSource& clock, uint64_t nanoseconds) {
    const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(clock.RealTimeFor(nanoseconds));
    return std::chrono::milliseconds(std::clamp<int64_t>(real.count(), 1, 100));
}

win::BOOL fail(win::DWORD error) {
    win::SetLastError(error);
    return 0;
}

// Waits for the device's OPENED on the fresh connection; the decoder keeps
// what came behind it.
win::DWORD awaitOpened(int fd, FrameDecoder& decoder, uint32_t classCode) {
    win::TimeSource& clock = win::CurrentTimeSource();
    clock.WaitStarting(kOpenTimeoutMs);
    const uint64_t deadline = clock.MonotonicNanoseconds() + uint64_t{kOpenTimeoutMs} * 1'000'000u;
    uint8_t buffer[512];
    for (;;) {
        Frame frame;
        // The decoder is asked before each poll, so a frame it already holds is handled without
        // waiting.
        switch (decoder.Next(&frame)) {
            case FrameDecoder::Result::kMalformed: return win::ERROR_GEN_FAILURE;
            case FrameDecoder::Result::kFrame:
                if (frame.kind == FrameKind::kRemoved) return win::ERROR_FILE_NOT_FOUND;
                // Any other first frame fails, and so does an OPENED whose class code differs from
                // the path's class. A nonzero OPENED status is returned as the error itself.
                if (frame.kind != FrameKind::kOpened) return win::ERROR_GEN_FAILURE;
                if (frame.status != 0) return frame.status;
                return frame.classCode == classCode ? win::ERROR_SUCCESS : win::ERROR_GEN_FAILURE;
            case FrameDecoder::Result::kNeedMore: break;
        }
        const uint64_t now = clock.MonotonicNanoseconds();
        if (now >= deadline) return win::ERROR_SEM_TIMEOUT;
        // Sliced polls recheck the time source's deadline. A poll timeout or EINTR just loops back
        // to the check.
        const int slice = static_cast<int>(realSlice(clock, deadline - now).count());
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, slice);
        if (ready < 0 && errno != EINTR) return win::ERROR_GEN_FAILURE;
        if (ready <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // A connection that closes or fails before OPENED reads as no device at that path.
        if (n == 0) return win::ERROR_FILE_NOT_FOUND;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return win::ERROR_FILE_NOT_FOUND;
        }
        decoder.Feed(buffer, static_cast<size_t>(n));
    }
}

// Sends every byte on a non-blocking socket. When the socket is full it waits up to 100 ms in poll
// and retries. MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of a signal.
bool sendAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A broadcast record of variable length, kept alive by the message that carries it.
template <typename Record>
std::shared_ptr<Record> makeRecord(size_t size) {
    // The aliasing constructor makes the Record pointer share ownership of the zero-filled byte
    // array, so the array lives as long as any copy of the record.
    std::shared_ptr<uint8_t[]> storage(new uint8_t[size]());
    return std::shared_ptr<Record>(storage, reinterpret_cast<Record*>(storage.get()));
}

void postInterface(win::HWND window, win::WPARAM event, const win::GUID& interfaceClass, const std::string& path) {
    // dbcc_size is the true length: the header up to dbcc_name plus the path and its NUL. The
    // allocation is at least the whole struct, so every fixed field stays in bounds even for a
    // short path.
    const size_t size = offsetof(win::DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + path.size() + 1;
    auto record = makeRecord<win::DEV_BROADCAST_DEVICEINTERFACE_A>(std::max(size, sizeof(win::DEV_BROADCAST_DEVICEINTERFACE_A)));
    record->dbcc_size = static_cast<win::DWORD>(size);
    record->dbcc_devicetype = win::DBT_DEVTYP_DEVICEINTERFACE;
    record->dbcc_classguid = interfaceClass;
    std::memcpy(record->dbcc_name, path.c_str(), path.size() + 1);
    // A recipient that is gone misses the message, as on the system.
    win::PostMessageWithRecord(window, win::WM_DEVICECHANGE, event, std::move(record));
}

void postHandleRemoval(const Registration& r, win::HANDLE device) {
    auto record = makeRecord<win::DEV_BROADCAST_HANDLE>(sizeof(win::DEV_BROADCAST_HANDLE));
    record->dbch_size = sizeof(win::DEV_BROADCAST_HANDLE);
    record->dbch_devicetype = win::DBT_DEVTYP_HANDLE;
    record->dbch_handle = device;
    record->dbch_hdevnotify = r.self;
    record->dbch_nameoffset = -1;
    win::PostMessageWithRecord(r.window, win::WM_DEVICECHANGE, win::DBT_DEVICEREMOVECOMPLETE, std::move(record));
}

}  // namespace

Port& Port::Get() {
    static Port port;
    return port;
}

Port::Port() {
    // platform/win's tables are made before this object, so they outlive it
    // and its I/O thread at exit.
    win::CloseHandle(win::CreateEvent(true, false));
    win::PostThreadMessageA(0, win::WM_NULL, 0, 0);
    win::CurrentTimeSource();
}

// Stops the thread if uses remain at exit. life_ is held through the join so no Acquire or Release
// runs meanwhile. mu_ is released first, because Loop needs it to see stopping_.
Port::~Port() {
    std::lock_guard life(life_);
    {
        std::lock_guard lock(mu_);
        if (!running_) return;
        stopping_ = true;
        WakeLocked();
    }
    io_.join();
    running_ = false;
}

// Each handle and registration takes one use. The first use creates the eventfd and inotify
// descriptor and starts Loop; later uses only count.
void Port::Acquire() {
    std::lock_guard life(life_);
    std::lock_guard lock(mu_);
    ++users_;
    if (running_) return;
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    stopping_ = false;
    running_ = true;
    io_ = std::thread([this] { Loop(); });
}

// The last use stops Loop and joins it outside mu_, which Loop must take to notice stopping_. Loop
// closes every descriptor and socket on its way out.
void Port::Release() {
    std::lock_guard life(life_);
    {
        std::lock_guard lock(mu_);
        if (--users_ > 0) return;
        stopping_ = true;
        WakeLocked();
    }
    io_.join();
    running_ = false;
}

// Raises the eventfd counter so Loop's poll returns. It does nothing once Loop has closed the
// descriptor and set it to -1.
void Port::WakeLocked() {
    if (wake_ < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

// Returns null for any handle that is not a device file made by Open.
std::shared_ptr<Connection> Port::ConnectionOf(win::HANDLE device) {
    const auto file = win::LookupHandleAs<DeviceFile>(device);
    return file ? file->connection : nullptr;
}

win::HANDLE Port::Open(const std::string& path, bool overlapped) {
    auto failed = [](win::DWORD error) {
        win::SetLastError(error);
        return win::INVALID_HANDLE_VALUE;
    };
    std::string folder;
    bool missing = false;
    // A refused folder's error is returned as is; missing is not used here.
    if (const win::DWORD refused = ResolveRuntimeFolder(&folder, &missing)) return failed(refused);
    auto connection = std::make_shared<Connection>();
    std::string instance;
    // The path must lie in the folder's class layout, and this fills in
    // connection->interfaceClass.
    if (!SplitDevicePath(folder, path, &connection->interfaceClass, &instance)) return failed(win::ERROR_BAD_PATHNAME);
    const uint32_t classCode = ClassCodeOfGuid(connection->interfaceClass);
    // A class GUID with no class code is refused as a bad path.
    if (classCode == 0) return failed(win::ERROR_BAD_PATHNAME);
    if (CheckFolder(ClassFolder(folder, connection->interfaceClass)) == FolderState::kOpenToOthers)
        return failed(win::ERROR_ACCESS_DENIED);

    win::DWORD error = 0;
    const int fd = ConnectDevice(path, &error);
    if (fd < 0) return failed(error);
    // OPEN carries the overlapped flag and this process's id. No other thread can use the socket
    // until the reply arrives.
    const Frame open = OpenFrame(overlapped ? kOpenOverlapped : 0u, static_cast<uint32_t>(::getpid()));
    // A failed send means the device went away, so it reads as ERROR_FILE_NOT_FOUND.
    error = sendAll(fd, EncodeFrame(open)) ? awaitOpened(fd, connection->decoder, classCode) : win::ERROR_FILE_NOT_FOUND;
    if (error != 0) {
        ::close(fd);
        return failed(error);
    }
    connection->fd = fd;
    connection->path = path;
    connection->overlapped = overlapped;

    // The use is taken only after the device accepted, so a failed open never starts the I/O
    // thread.
    Acquire();
    std::lock_guard lock(mu_);
    connection->handle = win::RegisterHandle(std::make_shared<DeviceFile>(connection));
    connections_.push_back(connection);
    // Frames that came behind OPENED wait in the decoder: the I/O thread takes them first.
    WakeLocked();
    win::SetLastError(win::ERROR_SUCCESS);
    return connection->handle;
}

// Ends a request once and ignores later calls. The result goes to the Request for a synchronous
// waiter and to the OVERLAPPED for Result. Every changed_ waiter wakes to check its own request.
// Erasing the id makes later frames for it unknown unless it was abandoned.
void Port::EndLocked(Connection& c, std::shared_ptr<Request> r, win::DWORD error, win::DWORD bytes) {
    if (r->ended) return;
    r->ended = true;
    r->error = error;
    r->bytes = bytes;
    c.running.erase(r->id);
    if (r->overlapped) {
        r->overlapped->InternalHigh = bytes;
        r->overlapped->Internal = internalOf(error);
    }
    // From here on the request's OVERLAPPED and buffers are the caller's alone.
    if (r->event) win::SetEvent(r->event);
    changed_.notify_all();
}

// Serves cancels and time-outs. The id and output size stay in abandoned until the device's DONE
// for it, so that DONE (if it fits) and any PENDING are dropped. This keeps them from counting as
// protocol errors and keeps the id from being reused meanwhile.
void Port::AbandonLocked(Connection& c, std::shared_ptr<Request> r, win::DWORD error) {
    if (r->ended) return;
    // The device is told, and whatever it still sends for the request is dropped.
    c.abandoned.emplace(r->id, r->outputSize);
    SendLocked(c, EncodeFrame(CancelFrame(r->id)));
    EndLocked(c, std::move(r), error, 0);
}

void Port::TimeOutLocked(Connection& c, std::shared_ptr<Request> r) {
    // What the device sent before the limit counts: its answer, or the frame it stopped in.
    if (c.fd >= 0 && !c.closed) ReadLocked(c);
    if (r->ended) return;
    AbandonLocked(c, std::move(r), win::ERROR_SEM_TIMEOUT);
    // A device that stopped inside a frame can never be understood again.
    if (c.decoder.InsideFrame()) RemoveLocked(c, win::ERROR_GEN_FAILURE);
}

// Only overlapped requests declared pending under a whole-request limit expire here. Requests
// still waited on in Control time out there, and the rest have no limit once pending. Expired ones
// are gathered first, because TimeOutLocked erases from running.
int Port::ExpirePendingLocked() {
    win::TimeSource& clock = win::CurrentTimeSource();
    uint64_t next = 0;
    bool any = false;
    const uint64_t now = clock.MonotonicNanoseconds();
    for (const auto& c : connections_) {
        std::vector<std::shared_ptr<Request>> expired;
        for (const auto& [id, r] : c->running) {
            if (!r->declaredPending || !r->deadlineAfterPending || !r->deadline) continue;
            if (r->deadline <= now) {
                expired.push_back(r);
            } else if (!any || r->deadline < next) {
                next = r->deadline;
                any = true;
            }
        }
        for (const auto& r : expired) TimeOutLocked(*c, r);
    }
    if (!any) return -1;
    // This becomes Loop's poll timeout: -1 when no deadline waits, else a slice toward the
    // nearest. Example: a deadline 40 ms off on a real-time clock gives 40.
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(realSlice(clock, next - now)).count());
}

// Queues the frame behind unsent ones so frames never interleave, and sends what the socket takes
// now. If anything is left, it wakes Loop to poll for POLLOUT.
void Port::SendLocked(Connection& c, std::vector<uint8_t> frame) {
    if (c.fd < 0) return;
    c.outgoing.push_back(std::move(frame));
    FlushLocked(c);
    if (!c.outgoing.empty()) WakeLocked();
}

// outgoingOffset is how much of the front frame is already sent, and a frame is popped only when
// complete. Any send error other than EINTR or EAGAIN removes the connection.
void Port::FlushLocked(Connection& c) {
    while (c.fd >= 0 && !c.outgoing.empty()) {
        const auto& front = c.outgoing.front();
        const ssize_t n = ::send(c.fd, front.data() + c.outgoingOffset, front.size() - c.outgoingOffset,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return;
            RemoveLocked(c, win::ERROR_DEVICE_NOT_CONNECTED);
            return;
        }
        c.outgoingOffset += static_cast<size_t>(n);
        if (c.outgoingOffset == front.size()) {
            c.outgoing.pop_front();
            c.outgoingOffset = 0;
        }
    }
}

win::BOOL Port::Control(win::HANDLE device, win::DWORD code, const void* input, win::DWORD inSize, void* output,
                        win::DWORD outSize, win::DWORD* returned, win::OVERLAPPED* overlapped, win::DWORD limitMs,
                        bool wholeRequest) {
    const auto connection = ConnectionOf(device);
    if (!connection) return fail(win::ERROR_INVALID_HANDLE);
    Connection& c = *connection;
    // An overlapped handle needs an OVERLAPPED on every request, and an input above
    // kMaxRequestBytes is refused before anything is sent.
    if ((c.overlapped && !overlapped) || (inSize && !input) || (outSize && !output) || inSize > kMaxRequestBytes)
        return fail(win::ERROR_INVALID_PARAMETER);
    // The input is taken now: the caller may reuse the buffer (often the output) at once.
    std::vector<uint8_t> ioctl = EncodeIoctl(0, code, outSize, input, inSize);

    std::unique_lock lock(mu_);
    // A handle that is closing takes no new requests.
    if (c.closed) return fail(win::ERROR_INVALID_HANDLE);
    auto r = std::make_shared<Request>();
    r->thread = win::GetCurrentThreadId();
    r->overlapped = overlapped;
    r->output = output;
    r->outputSize = outSize;
    // Internal reads STATUS_PENDING until EndLocked writes the result, and Result polls or waits
    // on exactly that value.
    if (overlapped) {
        overlapped->Internal = win::STATUS_PENDING;
        overlapped->InternalHigh = 0;
        r->event = overlapped->hEvent;
        if (r->event) win::ResetEvent(r->event);
    }
    // A removed device still gets a Request, ended at once, so an OVERLAPPED caller also finds the
    // error in its OVERLAPPED.
    if (c.removed) {
        EndLocked(c, r, win::ERROR_DEVICE_NOT_CONNECTED, 0);
    } else {
        while (c.nextId == 0 || c.running.count(c.nextId) || c.abandoned.count(c.nextId)) ++c.nextId;
        // Ids skip 0 and any id still running or abandoned, so a late DONE is never matched to the
        // wrong request.
        r->id = c.nextId++;
        // The header is rewritten now that the id is known; the payload is unchanged.
        EncodeHeader(FrameKind::kIoctl, r->id, static_cast<uint32_t>(ioctl.size() - kFrameHeaderSize), ioctl.data());
        win::TimeSource& clock = win::CurrentTimeSource();
        // INFINITE sets no deadline. A limit of 0 sets the deadline to now, so the loop below
        // reads what has arrived and then times out. wholeRequest keeps the limit running after
        // PENDING.
        if (limitMs != win::INFINITE) {
            if (limitMs != 0) clock.WaitStarting(limitMs);
            r->deadline = clock.MonotonicNanoseconds() + uint64_t{limitMs} * 1'000'000u;
            r->deadlineAfterPending = wholeRequest;
        }
        c.running.emplace(r->id, r);
        SendLocked(c, std::move(ioctl));
        // On an overlapped handle the device's first answer, PENDING or DONE, lets the call
        // return; otherwise only the end does.
        const auto answered = [&] { return r->ended || (c.overlapped && r->answered); };
        if (limitMs == win::INFINITE) changed_.wait(lock, answered);
        // After an INFINITE wait answered() already holds, so this loop runs only when there is a
        // deadline.
        while (!answered()) {
            const uint64_t now = clock.MonotonicNanoseconds();
            if (now >= r->deadline) {
                TimeOutLocked(c, r);
                break;
            }
            changed_.wait_for(lock, realSlice(clock, r->deadline - now));
        }
    }
    // A request the device declared pending ends through its OVERLAPPED, even
    // when the DONE came right behind the PENDING before this call woke up.
    if (!r->ended || (c.overlapped && r->declaredPending)) return fail(win::ERROR_IO_PENDING);
    // Reached for a synchronous end, or an overlapped one finished without PENDING; the OVERLAPPED
    // then already holds the same result.
    if (returned) *returned = r->bytes;
    if (r->error != 0) return fail(r->error);
    win::SetLastError(win::ERROR_SUCCESS);
    return 1;
}

// Reads only the OVERLAPPED, under mu_ because EndLocked writes it under mu_.
win::BOOL Port::Result(win::HANDLE device, win::OVERLAPPED* overlapped, win::DWORD* transferred, bool wait) {
    if (!ConnectionOf(device)) return fail(win::ERROR_INVALID_HANDLE);
    if (!overlapped) return fail(win::ERROR_INVALID_PARAMETER);
    std::unique_lock lock(mu_);
    if (overlapped->Internal == win::STATUS_PENDING) {
        if (!wait) return fail(win::ERROR_IO_INCOMPLETE);
        changed_.wait(lock, [&] { return overlapped->Internal != win::STATUS_PENDING; });
    }
    if (transferred) *transferred = static_cast<win::DWORD>(overlapped->InternalHigh);
    // errorOf drops the kEndedWithError bit and gives 0 for success.
    if (const win::DWORD error = errorOf(overlapped->Internal)) return fail(error);
    win::SetLastError(win::ERROR_SUCCESS);
    return 1;
}

// Requests match by all, by OVERLAPPED address, or by starting thread, where thread 0 matches
// nothing. They are gathered first because AbandonLocked erases from running. *none reports no
// match, and the call still succeeds.
win::BOOL Port::Cancel(win::HANDLE device, bool all, win::OVERLAPPED* overlapped, win::DWORD thread, bool* none) {
    const auto connection = ConnectionOf(device);
    if (!connection) return fail(win::ERROR_INVALID_HANDLE);
    Connection& c = *connection;
    std::lock_guard lock(mu_);
    std::vector<std::shared_ptr<Request>> matched;
    for (const auto& [id, r] : c.running) {
        if (all || (overlapped && r->overlapped == overlapped) || (thread && r->thread == thread))
            matched.push_back(r);
    }
    *none = matched.empty();
    for (const auto& r : matched) AbandonLocked(c, r, win::ERROR_OPERATION_ABORTED);
    win::SetLastError(win::ERROR_SUCCESS);
    return 1;
}

// Loop later drops the connection because its fd is negative. Release runs after mu_ is let go,
// because the last release joins the thread, which takes mu_.
void Port::Close(const std::shared_ptr<Connection>& connection) {
    {
        std::lock_guard lock(mu_);
        Connection& c = *connection;
        while (!c.running.empty()) EndLocked(c, c.running.begin()->second, win::ERROR_OPERATION_ABORTED, 0);
        c.closed = true;
        DropSocketLocked(c);
        WakeLocked();
    }
    Release();
}

win::HANDLE Port::RegisterInterfaceClass(win::HWND window, const win::GUID& interfaceClass) {
    auto r = std::make_shared<Registration>();
    bool missing = false;
    if (const win::DWORD refused = ResolveRuntimeFolder(&r->folder, &missing)) {
        win::SetLastError(refused);
        return nullptr;
    }
    r->window = window;
    r->interfaceClass = interfaceClass;
    Acquire();
    std::lock_guard lock(mu_);
    // Devices present at this look are not announced; only changes after it are posted.
    r->present = PresentLocked(*r);
    r->self = win::RegisterHandle(std::make_shared<Notification>(r));
    registrations_.push_back(r);
    // A device that came between the look above and the watch is found by a look after it.
    rescan_ = true;
    WakeLocked();
    win::SetLastError(win::ERROR_SUCCESS);
    return r->self;
}

// A handle registration watches no folder. It only receives the removal that RemoveLocked posts
// for its connection.
win::HANDLE Port::RegisterHandle(win::HWND window, win::HANDLE device) {
    auto connection = ConnectionOf(device);
    if (!connection) {
        win::SetLastError(win::ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto r = std::make_shared<Registration>();
    r->window = window;
    r->connection = std::move(connection);
    Acquire();
    std::lock_guard lock(mu_);
    r->self = win::RegisterHandle(std::make_shared<Notification>(r));
    registrations_.push_back(r);
    win::SetLastError(win::ERROR_SUCCESS);
    return r->self;
}

void Port::Unregister(Registration* registration) {
    {
        std::lock_guard lock(mu_);
        std::erase_if(registrations_, [&](const auto& r) { return r.get() == registration; });
        rescan_ = true;  // the watches it needed may go
        WakeLocked();
    }
    Release();
}

// Frames not yet sent are discarded together with the socket.
void Port::DropSocketLocked(Connection& c) {
    if (c.fd < 0) return;
    ::close(c.fd);
    c.fd = -1;
    c.outgoing.clear();
    c.outgoingOffset = 0;
}

// Runs once per connection. Running requests end with the error, and abandoned ids are forgotten
// because no more frames can come. Each handle registration for this connection is posted a
// removal.
void Port::RemoveLocked(Connection& c, win::DWORD error) {
    if (c.removed) return;
    c.removed = true;
    while (!c.running.empty()) EndLocked(c, c.running.begin()->second, error, 0);
    c.abandoned.clear();
    DropSocketLocked(c);
    for (const auto& r : registrations_)
        if (r->connection.get() == &c) postHandleRemoval(*r, c.handle);
    // A device that died leaves its socket behind: the class registrations look again.
    rescan_ = true;
    WakeLocked();
}

// PENDING marks a request answered without ending it. DONE copies the output into the caller's
// buffer before EndLocked, since after that the buffer is the caller's. Frames for abandoned ids
// are dropped, and a DONE frees its id for reuse.
void Port::HandleFrameLocked(Connection& c, Frame& frame) {
    const auto it = c.running.find(frame.id);
    switch (frame.kind) {
        case FrameKind::kPending:
            if (it != c.running.end()) {
                it->second->answered = true;
                it->second->declaredPending = true;
                changed_.notify_all();
                return;
            }
            if (c.abandoned.count(frame.id)) return;
            break;
        case FrameKind::kDone:
            if (it != c.running.end()) {
                const auto r = it->second;
                // A DONE with more output than the request allowed falls through to the failure
                // below.
                if (frame.data.size() > r->outputSize) break;
                if (!frame.data.empty()) std::memcpy(r->output, frame.data.data(), frame.data.size());
                r->answered = true;
                EndLocked(c, r, frame.status, static_cast<win::DWORD>(frame.data.size()));
                return;
            }
            if (const auto a = c.abandoned.find(frame.id); a != c.abandoned.end() && frame.data.size() <= a->second) {
                c.abandoned.erase(a);
                return;
            }
            break;
        case FrameKind::kRemoved: RemoveLocked(c, win::ERROR_DEVICE_NOT_CONNECTED); return;
        default: break;
    }
    // An unknown id, an answer longer than its request's output, a second OPENED.
    RemoveLocked(c, win::ERROR_GEN_FAILURE);
}

void Port::ReadLocked(Connection& c) {
    // One 64 KiB buffer per thread. Each chunk is decoded and handled before the next recv.
    static thread_local std::vector<uint8_t> buffer(64 * 1024);
    size_t taken = 0;
    // kReadSlice caps one call near 1 MiB (the last recv may pass it), so one busy device cannot
    // hold the I/O thread.
    while (c.fd >= 0 && taken < kReadSlice) {
        const ssize_t n = ::recv(c.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n <= 0) {
            // A connection that ends without REMOVED is a device that died;
            // one that ends inside a frame also sent a broken answer.
            RemoveLocked(c, c.decoder.InsideFrame() ? win::ERROR_GEN_FAILURE : win::ERROR_DEVICE_NOT_CONNECTED);
            return;
        }
        taken += static_cast<size_t>(n);
        c.decoder.Feed(buffer.data(), static_cast<size_t>(n));
        DrainLocked(c);
    }
}

void Port::DrainLocked(Connection& c) {
    Frame frame;
    // Stops as soon as a handled frame removed the connection (fd < 0) and leaves the rest unread.
    while (c.fd >= 0) {
        const auto result = c.decoder.Next(&frame);
        if (result == FrameDecoder::Result::kNeedMore) return;
        if (result == FrameDecoder::Result::kMalformed) {
            RemoveLocked(c, win::ERROR_GEN_FAILURE);
            return;
        }
        HandleFrameLocked(c, frame);
    }
}

// Rebuilds the folder watches from class registrations. inotify_add_watch on an already watched
// path returns its existing descriptor, so only watches no longer wanted are removed. File watches
// stay only for sockets still listed as present.
void Port::ArmWatchesLocked() {
    constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF |
                               IN_ATTRIB | IN_ONLYDIR;
    std::map<int, std::string> wanted;
    std::set<int> files;
    for (const auto& r : registrations_) {
        if (r->connection) continue;
        for (const auto& [instance, watch] : r->present) files.insert(watch);
        // The class folder, or while it is missing the nearest folder above it that exists.
        std::string path = ClassFolder(r->folder, r->interfaceClass);
        while (!path.empty()) {
            const int wd = ::inotify_add_watch(inotify_, path.c_str(), kMask);
            if (wd >= 0) {
                wanted[wd] = path;
                break;
            }
            const size_t slash = path.rfind('/');
            // Climbs one folder at a time, for example /a/b/c, /a/b, /a, /, and gives up with an
            // empty path after / fails.
            path = slash == std::string::npos || slash == 0 ? (path == "/" ? "" : "/") : path.substr(0, slash);
        }
    }
    for (const auto& [wd, path] : watches_)
        if (!wanted.count(wd)) ::inotify_rm_watch(inotify_, wd);
    watches_ = std::move(wanted);
    for (auto it = fileWatches_.begin(); it != fileWatches_.end();) {
        if (files.count(it->first)) {
            ++it;
            continue;
        }
        ::inotify_rm_watch(inotify_, it->first);
        it = fileWatches_.erase(it);
    }
}

// The same inode gives the same descriptor, so the number identifies the socket file; a socket
// recreated under the name is a new inode.
bool Port::FileWatchLocked(const std::string& path, int* watch) {
    // The link count changes as the file is unlinked; the file itself goes
    // when its listener closes.
    const int wd = ::inotify_add_watch(inotify_, path.c_str(), IN_ATTRIB | IN_DELETE_SELF | IN_DONT_FOLLOW);
    if (wd < 0) return false;
    fileWatches_[wd] = path;
    *watch = wd;
    return true;
}

// An instance whose file cannot be watched is left out, as if absent.
std::map<std::string, int> Port::PresentLocked(const Registration& r) {
    std::map<std::string, int> present;
    for (auto& instance : PresentInstances(r.folder, r.interfaceClass)) {
        int watch = -1;
        if (FileWatchLocked(DevicePath(r.folder, r.interfaceClass, instance), &watch))
            present.emplace(std::move(instance), watch);
    }
    return present;
}

void Port::ReadFolderEventsLocked() {
    alignas(inotify_event) char events[4096];
    ssize_t n;
    // Reads until the non-blocking descriptor is empty; each record is a fixed header followed by
    // e->len name bytes.
    while ((n = ::read(inotify_, events, sizeof events)) > 0) {
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            // IN_IGNORED reports a watch the kernel dropped, such as for a deleted socket file.
            if (e->mask & IN_IGNORED) {
                fileWatches_.erase(e->wd);
                continue;
            }
            const auto watched = watches_.find(e->wd);
            // Only named create, delete and move events in a watched folder are used. Events on a
            // parent folder, watched while the class folder is missing, match no class folder and
            // only lead to a rescan.
            if (!e->len || watched == watches_.end() || !(e->mask & (IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM)))
                continue;
            const std::string_view name(e->name);
            if (!name.ends_with(kSocketSuffix)) continue;
            const std::string instance(name.substr(0, name.size() - kSocketSuffix.size()));
            for (const auto& r : registrations_) {
                // Only removals of known instances are posted here. Arrivals, and anything these
                // events leave unclear, wait for the rescan requested at the end.
                if (r->connection || ClassFolder(r->folder, r->interfaceClass) != watched->second) continue;
                const auto known = r->present.find(instance);
                if (known == r->present.end()) continue;
                // The event may be older than the socket the last look found there.
                const std::string path = DevicePath(r->folder, r->interfaceClass, instance);
                int now = -1;
                // An unchanged watch descriptor means the file the last look found is still there.
                if (FileWatchLocked(path, &now) && now == known->second) continue;
                postInterface(r->window, win::DBT_DEVICEREMOVECOMPLETE, r->interfaceClass, path);
                r->present.erase(known);
            }
        }
    }
    rescan_ = true;
}

// Polls every open socket without blocking and reads those with data or a hang-up. The fd check
// skips a socket dropped or replaced earlier in this pass.
void Port::ReadWaitingConnectionsLocked() {
    std::vector<pollfd> fds;
    std::vector<Connection*> waiting;
    for (const auto& c : connections_) {
        if (c->fd < 0 || c->closed) continue;
        fds.push_back({c->fd, POLLIN, 0});
        waiting.push_back(c.get());
    }
    if (fds.empty() || ::poll(fds.data(), fds.size(), 0) <= 0) return;
    for (size_t i = 0; i < waiting.size(); ++i)
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && waiting[i]->fd == fds[i].fd) ReadLocked(*waiting[i]);
}

void Port::RescanLocked() {
    std::vector<std::map<std::string, int>> looks;
    // Looks are taken for all registrations first, in registrations_ order, and matched back one
    // by one; handle registrations get an empty look.
    for (const auto& r : registrations_) looks.push_back(r->connection ? std::map<std::string, int>{} : PresentLocked(*r));
    // A device unplugged and plugged back tells its old connection REMOVED
    // before its new socket appears: what the connections hold is read after
    // the look, so that a handle's removal is posted before the arrival that
    // followed it, as the system orders a replug.
    ReadWaitingConnectionsLocked();
    auto look = looks.begin();
    for (const auto& r : registrations_) {
        std::map<std::string, int> now = std::move(*look++);
        if (r->connection) continue;
        // An instance is gone if it is missing now or its watch changed. A changed one is also
        // posted as arriving below, so a replaced socket reads as removal then arrival.
        for (const auto& [gone, watch] : r->present) {
            const auto still = now.find(gone);
            if (still == now.end() || still->second != watch)
                postInterface(r->window, win::DBT_DEVICEREMOVECOMPLETE, r->interfaceClass,
                              DevicePath(r->folder, r->interfaceClass, gone));
        }
        for (const auto& [came, watch] : now) {
            const auto known = r->present.find(came);
            if (known == r->present.end() || known->second != watch)
                postInterface(r->window, win::DBT_DEVICEARRIVAL, r->interfaceClass,
                              DevicePath(r->folder, r->interfaceClass, came));
        }
        r->present = std::move(now);
    }
}

void Port::Loop() {
    std::unique_lock lock(mu_);
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Connection>> polled;
    for (;;) {
        // Connections that were closed or removed leave here, though any holder of the shared_ptr
        // keeps the object alive.
        std::erase_if(connections_, [](const auto& c) { return c->fd < 0; });
        if (stopping_) break;
        if (rescan_) {
            rescan_ = false;
            ArmWatchesLocked();
            // Every look at the folders follows the events before it, so that an
            // event taken later is never older than the look.
            ReadFolderEventsLocked();
            // ReadFolderEventsLocked always sets rescan_, so it is reset again just before the
            // look.
            rescan_ = false;
            RescanLocked();
        }
        // Frames that came with OPENED wait in a new connection's decoder.
        for (const auto& c : connections_) DrainLocked(*c);
        // A drained frame that removed a device asked for a rescan, which runs before sleeping.
        if (rescan_) continue;

        // Slot 0 is the eventfd, slot 1 inotify, and polled[i] is slot i + 2. polled holds
        // references so no connection is freed while the lock is let go.
        fds.assign({{wake_, POLLIN, 0}, {inotify_, POLLIN, 0}});
        polled.clear();
        for (const auto& c : connections_) {
            if (c->fd < 0) continue;
            fds.push_back({c->fd, static_cast<short>(POLLIN | (c->outgoing.empty() ? 0 : POLLOUT)), 0});
            polled.push_back(c);
        }
        // Expiry runs before every poll, and its result is the poll timeout.
        const int timeout = ExpirePendingLocked();
        lock.unlock();
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        lock.lock();
        // On a time-out the loop goes round and ExpirePendingLocked runs again.
        if (ready <= 0) continue;
        if (fds[0].revents) {
            uint64_t count = 0;
            // Reading resets the eventfd counter so the next poll can block again.
            [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
        }
        if (fds[1].revents) ReadFolderEventsLocked();
        for (size_t i = 0; i < polled.size(); ++i) {
            Connection& c = *polled[i];
            const short revents = fds[i + 2].revents;
            // The socket may have been dropped (or its number reused) while the lock was let go.
            if (!revents || c.fd != fds[i + 2].fd || c.closed) continue;
            if (revents & POLLOUT) FlushLocked(c);
            if (revents & (POLLIN | POLLHUP | POLLERR)) ReadLocked(c);
        }
    }
    // On shutdown every socket and watch is closed and the descriptors set to -1, so WakeLocked
    // does nothing until Acquire makes new ones.
    for (const auto& c : connections_) DropSocketLocked(*c);
    connections_.clear();
    for (const auto& [wd, path] : watches_) ::inotify_rm_watch(inotify_, wd);
    for (const auto& [wd, path] : fileWatches_) ::inotify_rm_watch(inotify_, wd);
    watches_.clear();
    fileWatches_.clear();
    ::close(inotify_);
    ::close(wake_);
    inotify_ = wake_ = -1;
}

}  // namespace kdriver::detail

namespace win {

using kdriver::detail::Port;

// Only OPEN_EXISTING is accepted, and access and share modes are ignored. FILE_FLAG_OVERLAPPED
// decides whether every request on the handle needs an OVERLAPPED.
HANDLE CreateDeviceFileA(const char* path, DWORD, DWORD, DWORD creation, DWORD flags) {
    if (!path || creation != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return Port::Get().Open(path, (flags & FILE_FLAG_OVERLAPPED) != 0);
}

BOOL DeviceIoControl(HANDLE device, DWORD controlCode, const void* input, DWORD inSize, void* output, DWORD outSize,
                     DWORD* bytesReturned, OVERLAPPED* overlapped) {
    // The standard limit holds only until the first answer, so a request the device declares
    // pending may then run without limit.
    return Port::Get().Control(device, controlCode, input, inSize, output, outSize, bytesReturned, overlapped,
                               kdriver::kRequestTimeoutMs, false);
}

BOOL DeviceIoControlWithin(HANDLE device, DWORD controlCode, const void* input, DWORD inSize, void* output,
                           DWORD outSize, DWORD* bytesReturned, OVERLAPPED* overlapped, DWORD limitMs) {
    // limitMs covers the whole request, including the time after the device declares it pending.
    return Port::Get().Control(device, controlCode, input, inSize, output, outSize, bytesReturned, overlapped,
                               limitMs, true);
}

BOOL GetOverlappedResult(HANDLE device, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait) {
    return Port::Get().Result(device, overlapped, transferred, wait != 0);
}

BOOL CancelIo(HANDLE device) {
    bool none = false;
    // Cancels only the requests this thread started on the handle, and it succeeds even when none
    // match.
    return Port::Get().Cancel(device, false, nullptr, GetCurrentThreadId(), &none);
}

BOOL CancelIoEx(HANDLE device, OVERLAPPED* overlapped) {
    bool none = false;
    // A null OVERLAPPED cancels every request on the handle; when nothing matched the call fails
    // with ERROR_NOT_FOUND.
    if (!Port::Get().Cancel(device, overlapped == nullptr, overlapped, 0, &none)) return 0;
    if (!none) return 1;
    SetLastError(ERROR_NOT_FOUND);
    return 0;
}

HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, const void* filter, DWORD flags) {
    const auto* header = static_cast<const DEV_BROADCAST_HDR*>(filter);
    // The header size is checked before any field past it is read, and each kind's own size before
    // its fields.
    if (flags != DEVICE_NOTIFY_WINDOW_HANDLE || !header || header->dbch_size < sizeof(DEV_BROADCAST_HDR)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!IsWindow(recipient)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE &&
        header->dbch_size >= offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name)) {
        const auto* f = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(filter);
        return Port::Get().RegisterInterfaceClass(recipient, f->dbcc_classguid);
    }
    if (header->dbch_devicetype == DBT_DEVTYP_HANDLE &&
        header->dbch_size >= offsetof(DEV_BROADCAST_HANDLE, dbch_handle) + sizeof(HANDLE)) {
        const auto* f = static_cast<const DEV_BROADCAST_HANDLE*>(filter);
        return Port::Get().RegisterHandle(recipient, f->dbch_handle);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) {
    // Only handles from the Register calls are closed here, and closing one runs
    // Notification::OnClose, which unregisters and releases its use.
    if (!LookupHandleAs<kdriver::detail::Notification>(notification)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return CloseHandle(notification);
}

}  // namespace win
