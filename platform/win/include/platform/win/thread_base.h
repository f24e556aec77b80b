#pragma once
// The thread class the libraries derive their worker threads from: one object
// runs at most one thread at a time, over std::thread. The object is never
// deleted by its thread; it outlives the thread, keeps its exit code and
// signals an event when the thread has ended. A thread is only ever asked to
// end (StopThread), never ended by force.
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/win/critical_section.h"
#include "platform/win/export.h"
#include "platform/win/handle.h"

namespace win {

// Exit code of a thread that still runs.
constexpr DWORD STILL_ACTIVE = 259;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;

class STATION_WIN_API CThreadBase {
public:
    // What Run does.
    static constexpr int32_t kModeMessageLoop = 0;
    static constexpr int32_t kModeNoLoop = 1;
    static constexpr int32_t kModeEventLoop = 2;

    // State word.
    static constexpr int32_t kStateConstructed = 0;
    static constexpr int32_t kStateStarting = 1;
    static constexpr int32_t kStateStartRequest = 3;
    static constexpr int32_t kStateIdle = 5;
    static constexpr int32_t kStateExiting = 6;
    static constexpr int32_t kStateExitedStarted = 10;  // startedFlag set
    static constexpr int32_t kStateExited = 11;         // startedFlag clear

    // Polls of WaitUntilIdle: at most kIdlePolls pauses of kIdlePollMs (about 5 s).
    static constexpr int kIdlePolls = 312;
    static constexpr uint32_t kIdlePollMs = 16;

    CThreadBase();
    // A thread that still runs is waited for: its object is never freed under it.
    virtual ~CThreadBase();
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    // Starts the thread, running at once with the default stack. False while a
    // thread started earlier has not been joined, or when none can be made.
    bool CreateThread();
    // A thread was started and has not been joined yet (it may have ended).
    bool HasThread() const;
    // Raising the priority needs privileges here: accepted and ignored.
    bool SetThreadPriority(int priority);
    // Manual-reset event, signalled while no thread runs: before the first start
    // and from the moment the thread has ended.
    HANDLE ThreadEndedEvent() const { return endedEvent_; }
    // The thread's result, STILL_ACTIVE while it runs.
    DWORD GetExitCode() const { return exitCode_.load(); }
    // Waits at most that long (on the time source) for the thread to end, then
    // joins it. True when no thread is left.
    bool JoinThread(uint32_t milliseconds);

    // Asks the thread to end. Modes 0 and 1 have no queue to post the quit
    // message to: true while the thread runs. Mode 2: false (the event loop
    // of a derived class ends on an event of its own).
    virtual bool StopThread();
    // Yields once, then polls the state until it is idle (true); false as soon
    // as it shows an exit or after kIdlePolls pauses.
    bool WaitUntilIdle();
    int32_t GetState();
    void SetState(int32_t value);

protected:
    // State 1; true lets Run follow.
    virtual bool InitInstance();
    // Mode 2: EventLoop; mode 1: 0 at once. The message loop of mode 0 comes
    // with the thread that needs it; until then mode 0 ends like a failed start.
    virtual int Run();
    // State 6, then 10 or 11 by startedFlag; the thread's exit code.
    virtual int ExitInstance();
    virtual int EventLoop();

    uint8_t startedFlag = 0;
    int32_t mode = kModeMessageLoop;
    // Written only under stateLock.
    int32_t state = kStateConstructed;
    CriticalSection stateLock{0};

private:
    void ThreadMain();
    bool Ended() const;

    std::thread thread_;
    HANDLE endedEvent_;
    std::atomic<DWORD> exitCode_{0};
};

}  // namespace win
