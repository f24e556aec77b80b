#pragma once
// The thread class the libraries derive their worker threads from: one object
// runs at most one thread at a time, over std::thread. The object is never
// deleted by its thread; it outlives the thread, keeps its exit code and
// signals an event when the thread has ended. A thread is only ever asked to
// end (StopThread), never ended by force. A thread of mode 0 runs a message
// loop over its queue (platform/win/messages.h), which it has from its start.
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

    // Asks the thread to end. Modes 0 and 1: posts WM_QUIT to the thread's
    // queue; the result of the post (false once the thread has ended). Mode 2:
    // false (the event loop of a derived class ends on an event of its own).
    virtual bool StopThread();
    // The running thread's identifier, 0 before the first start.
    DWORD GetThreadId() const { return threadId_.load(); }
    // Yields once, then polls the state until it is idle (true); false as soon
    // as it shows an exit or after kIdlePolls pauses.
    bool WaitUntilIdle();
    int32_t GetState();
    void SetState(int32_t value);

protected:
    // State 1; true lets Run follow.
    virtual bool InitInstance();
    // Mode 2: EventLoop; mode 1: 0 at once; mode 0: the message loop, which
    // idles (OnIdle) while no message waits and ends with WM_QUIT.
    virtual int Run();
    // Takes one message and dispatches it; false for WM_QUIT, and in any
    // mode but 0, so that no message loop runs.
    virtual bool PumpMessage();
    // Idle handling with the count of idle calls since the last message: the
    // first sets the idle state. True asks for another call before waiting.
    virtual bool OnIdle(long count);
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
    // Set once the thread has its identifier and its queue.
    HANDLE startedEvent_;
    std::atomic<DWORD> threadId_{0};
    std::atomic<DWORD> exitCode_{0};
};

}  // namespace win
