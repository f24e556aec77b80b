#pragma once
// The device port's process-wide state: the connections of the open device
// handles, their running requests, the notification registrations, and the one
// I/O thread that serves them and watches the run-time folder.
//
// Locking: one mutex (Port::mu_) guards every connection, request and
// registration, and every use of a connection's socket: the I/O thread polls
// without it and looks again under it before it reads, since a socket may have
// been closed meanwhile. Events are set and messages posted under the mutex
// (platform/win's own locks never call back here).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/kdriver/device_io.h"
#include "platform/kdriver/device_notify.h"
#include "platform/kdriver/frame_codec.h"

namespace kdriver::detail {

struct Request {
    uint32_t id = 0;
    win::DWORD thread = 0;
    win::OVERLAPPED* overlapped = nullptr;
    win::HANDLE event = nullptr;  // the OVERLAPPED's event, read when the request started
    void* output = nullptr;
    win::DWORD outputSize = 0;
    bool answered = false;  // PENDING or DONE came
    bool declaredPending = false;  // the device answered PENDING
    bool ended = false;
    // When the request must have ended (monotonic nanoseconds of the time
    // source; 0: never). A synchronous call and an unanswered one keep their
    // own watch; the I/O thread watches those the device declared pending.
    uint64_t deadline = 0;
    bool deadlineAfterPending = false;  // the deadline still holds once PENDING came
    win::DWORD error = 0;
    win::DWORD bytes = 0;
};

struct Connection {
    int fd = -1;
    std::string path;
    win::GUID interfaceClass{};
    bool overlapped = false;
    win::HANDLE handle = nullptr;
    bool removed = false;  // the device went: requests fail with ERROR_DEVICE_NOT_CONNECTED
    bool closed = false;   // the handle was closed
    uint32_t nextId = 1;
    std::map<uint32_t, std::shared_ptr<Request>> running;
    // Cancelled requests and their output lengths: their late answers are dropped.
    std::map<uint32_t, win::DWORD> abandoned;
    std::deque<std::vector<uint8_t>> outgoing;
    size_t outgoingOffset = 0;
    FrameDecoder decoder{Direction::kToPort};
};

struct Registration {
    win::HANDLE self = nullptr;
    win::HWND window = nullptr;
    // A handle registration names a connection; a class registration a folder and class.
    std::shared_ptr<Connection> connection;
    std::string folder;
    win::GUID interfaceClass{};
    // The present devices by instance name, each with the watch on its socket
    // file. A device unplugged and plugged back at once leaves a socket of the
    // same name, possibly even of the same inode number, but never the same
    // file: a file's watch lives as long as the file, and watch numbers are
    // not handed out again.
    std::map<std::string, int> present;
};

class Port {
public:
    static Port& Get();
    ~Port();

    win::HANDLE Open(const std::string& path, bool overlapped);
    // limitMs bounds the wait for the answer (DONE, or PENDING on an
    // overlapped handle); with wholeRequest it bounds the request's end.
    win::BOOL Control(win::HANDLE device, win::DWORD code, const void* input, win::DWORD inSize, void* output,
                      win::DWORD outSize, win::DWORD* returned, win::OVERLAPPED* overlapped, win::DWORD limitMs,
                      bool wholeRequest);
    win::BOOL Result(win::HANDLE device, win::OVERLAPPED* overlapped, win::DWORD* transferred, bool wait);
    // Cancels the matching requests of the handle: every one (all), the one of
    // the OVERLAPPED, or the calling thread's (thread != 0). False when none matched.
    win::BOOL Cancel(win::HANDLE device, bool all, win::OVERLAPPED* overlapped, win::DWORD thread, bool* none);
    void Close(const std::shared_ptr<Connection>& connection);

    win::HANDLE RegisterInterfaceClass(win::HWND window, const win::GUID& interfaceClass);
    win::HANDLE RegisterHandle(win::HWND window, win::HANDLE device);
    void Unregister(Registration* registration);

private:
    Port();
    // Counts the open handles and registrations: the I/O thread runs while there are any.
    void Acquire();
    void Release();
    void Loop();

    std::shared_ptr<Connection> ConnectionOf(win::HANDLE device);
    // Takes the request by value: it may be the running map's own entry, which this erases.
    void EndLocked(Connection& c, std::shared_ptr<Request> r, win::DWORD error, win::DWORD bytes);
    // Ends the request as cancelled with the error: the device is told, its late answer dropped.
    void AbandonLocked(Connection& c, std::shared_ptr<Request> r, win::DWORD error);
    // Ends a request past its deadline with ERROR_SEM_TIMEOUT; a device that
    // stopped inside a frame is dropped as broken.
    void TimeOutLocked(Connection& c, std::shared_ptr<Request> r);
    // Ends the pending requests whose deadline has passed; the real time until
    // the next deadline (or -1 when none), for the I/O thread's poll.
    int ExpirePendingLocked();
    void SendLocked(Connection& c, std::vector<uint8_t> frame);
    void FlushLocked(Connection& c);
    void ReadLocked(Connection& c);
    // Handles the whole frames the connection's decoder holds.
    void DrainLocked(Connection& c);
    void HandleFrameLocked(Connection& c, Frame& frame);
    // The device went (REMOVED, a connection that ended, a malformed answer):
    // running requests end with the error, the socket is dropped, the handle's
    // registrations are told.
    void RemoveLocked(Connection& c, win::DWORD error);
    void DropSocketLocked(Connection& c);
    // The watches of the registrations' folders, and of the socket files their
    // present devices are.
    void ArmWatchesLocked();
    // The watch of the socket file at a path; false when none can be had.
    bool FileWatchLocked(const std::string& path, int* watch);
    std::map<std::string, int> PresentLocked(const Registration& r);
    // Takes the folder events waiting on the watch: a known device whose
    // socket file went or was replaced is removed at once.
    void ReadFolderEventsLocked();
    void RescanLocked();
    // Reads, without waiting, the connections that have something to say.
    void ReadWaitingConnectionsLocked();
    void WakeLocked();

    std::mutex life_;  // start and stop of the I/O thread; taken before mu_
    std::mutex mu_;
    std::condition_variable changed_;
    std::thread io_;
    bool running_ = false;
    bool stopping_ = false;
    int users_ = 0;
    int wake_ = -1;     // eventfd that wakes the I/O thread
    int inotify_ = -1;  // the folder watch
    std::map<int, std::string> watches_;      // watch descriptor -> the folder it watches
    std::map<int, std::string> fileWatches_;  // watch descriptor -> the socket file it watches
    bool rescan_ = false;
    std::vector<std::shared_ptr<Connection>> connections_;  // those with a socket
    std::vector<std::shared_ptr<Registration>> registrations_;
};

}  // namespace kdriver::detail
