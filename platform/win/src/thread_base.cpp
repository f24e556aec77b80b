/*
 * Runs a worker on std::thread and tracks it with two events. startedEvent_ is set once the thread
 * has its id and queue, and endedEvent_ once its exit code is stored. CreateThread resets both,
 * starts ThreadMain and waits for the start. ThreadMain runs InitInstance and then Run, or
 * ExitInstance if InitInstance fails. Run then works in one of three modes: the event loop, no
 * loop, or a message loop that marks the thread idle between batches of messages. The state value
 * is shared with other threads under stateLock, which GetState, SetState and WaitUntilIdle use.
 */
#include "platform/win/thread_base.h"

#include <mutex>
#include <system_error>

#include "platform/win/events.h"
#include "platform/win/messages.h"
#include "platform/win/time.h"

namespace win {

CThreadBase::CThreadBase() : endedEvent_(CreateEvent(true, true)), startedEvent_(CreateEvent(true, false)) {}

CThreadBase::~CThreadBase() {
    if (thread_.joinable()) {
        // A thread cannot join itself, so an object destroyed on its own thread detaches it
        // instead.
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    CloseHandle(endedEvent_);
    CloseHandle(startedEvent_);
}

bool CThreadBase::CreateThread() {
    if (thread_.joinable() || !endedEvent_ || !startedEvent_) return false;
    exitCode_.store(STILL_ACTIVE);
    ResetEvent(endedEvent_);
    ResetEvent(startedEvent_);
    try {
        thread_ = std::thread(&CThreadBase::ThreadMain, this);
    } catch (const std::system_error&) {
        exitCode_.store(0);
        SetEvent(endedEvent_);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // A stop asked for at once finds the thread's queue to post to.
    WaitForSingleObject(startedEvent_, INFINITE);
    return true;
}

bool CThreadBase::HasThread() const { return thread_.joinable(); }

bool CThreadBase::SetThreadPriority(int) { return true; }

bool CThreadBase::Ended() const { return WaitForSingleObject(endedEvent_, 0) == WAIT_OBJECT_0; }

bool CThreadBase::JoinThread(uint32_t milliseconds) {
    if (!thread_.joinable()) return true;
    // Waiting on the current thread's own end would never finish.
    if (thread_.get_id() == std::this_thread::get_id()) return false;
    // The timed wait on endedEvent_ lets the caller give up. join runs only after ThreadMain has
    // finished its work, so it returns promptly.
    if (WaitForSingleObject(endedEvent_, milliseconds) != WAIT_OBJECT_0) return false;
    thread_.join();
    return true;
}

void CThreadBase::ThreadMain() {
    threadId_.store(GetCurrentThreadId());
    if (mode != kModeEventLoop) {
        MSG msg;
        // A PM_NOREMOVE peek gives the thread its message queue before startedEvent_ is set, so
        // WM_QUIT from StopThread has somewhere to go.
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    SetEvent(startedEvent_);
    const int result = InitInstance() ? Run() : ExitInstance();
    exitCode_.store(static_cast<DWORD>(result));
    SetEvent(endedEvent_);
}

bool CThreadBase::StopThread() {
    // Only threads that run a message loop can be stopped this way. A thread that has already
    // ended gets nothing posted.
    if (mode == kModeEventLoop || !thread_.joinable() || Ended()) return false;
    return PostThreadMessageA(threadId_.load(), WM_QUIT, 0, 0) != 0;
}

bool CThreadBase::WaitUntilIdle() {
    // Yields first, so a thread that was just started or woken can run. The state is then checked
    // up to kIdlePolls more times, kIdlePollMs apart. The wait gives up early once the state
    // reaches kStateExitedStarted or beyond.
    Sleep(0);
    int pauses = 0;
    for (int32_t now = GetState(); now != kStateIdle; now = GetState()) {
        if (now >= kStateExitedStarted || pauses == kIdlePolls) return false;
        Sleep(kIdlePollMs);
        ++pauses;
    }
    return true;
}

int32_t CThreadBase::GetState() {
    std::lock_guard<CriticalSection> g(stateLock);
    return state;
}

void CThreadBase::SetState(int32_t value) {
    std::lock_guard<CriticalSection> g(stateLock);
    state = value;
}

bool CThreadBase::InitInstance() {
    SetState(kStateStarting);
    return true;
}

int CThreadBase::Run() {
    switch (mode) {
        case kModeEventLoop: return EventLoop();
        case kModeNoLoop: return 0;
        default: break;
    }
    MSG msg;
    for (;;) {
        // Idle work repeats while no message is waiting and OnIdle asks for more. The base OnIdle
        // returns false, so one call is made per round.
        long idleCount = 0;
        while (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && OnIdle(idleCount++)) {
        }
        // Every message pumped makes the loop idle again before it waits.
        do {
            if (!PumpMessage()) return ExitInstance();
        } while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
}

bool CThreadBase::PumpMessage() {
    if (mode != kModeMessageLoop) return false;
    MSG msg;
    // A zero result means WM_QUIT and a negative one means an error. Either way the loop ends
    // through ExitInstance.
    if (GetMessageA(&msg, nullptr, 0, 0) <= 0) return false;
    DispatchMessageA(&msg);
    return true;
}

bool CThreadBase::OnIdle(long count) {
    // Only the first idle call of a round, count 0, marks the thread idle.
    if (count <= 0) SetState(kStateIdle);
    return false;
}

int CThreadBase::ExitInstance() {
    SetState(kStateExiting);
    // Passes through kStateExiting before settling on a final state, which depends on startedFlag.
    SetState(startedFlag ? kStateExitedStarted : kStateExited);
    return 0;
}

int CThreadBase::EventLoop() { return ExitInstance(); }

}  // namespace win
