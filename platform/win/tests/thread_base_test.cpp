/*
 * Tests win::CThreadBase through small subclasses, one per run mode: an event loop that waits on
 * the test's own event, no loop at all, and a message loop fed by thread messages. Each test reads
 * the state, exit code, ended event and join result before, during and after a thread runs. It
 * also checks that one object can start a second thread once the first has ended. StopThread posts
 * a quit message, so it only succeeds while a message-loop thread is alive to take it.
 */
#include "platform/win/thread_base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win/events.h"
#include "platform/win/messages.h"

namespace {

// An event-loop thread that ends with a chosen code once the test releases it.
class LoopThread : public win::CThreadBase {
public:
    explicit LoopThread(int code, uint8_t started = 0) : code_(code) {
        mode = kModeEventLoop;
        // A nonzero startedFlag makes the thread end in kStateExitedStarted rather than
        // kStateExited.
        startedFlag = started;
    }
    ~LoopThread() override {
        // Released first so a running EventLoop returns and the join can end; with no thread
        // running, the join returns at once.
        win::SetEvent(release);
        JoinThread(win::INFINITE);
        win::CloseHandle(release);
    }
    // Manual-reset and unset: once set it stays set, so it must be reset before the object runs a
    // second thread.
    win::HANDLE release = win::CreateEvent(true, false);

protected:
    // Blocks until released, then returns code_, which GetExitCode reports once the thread has
    // ended.
    int EventLoop() override {
        win::WaitForSingleObject(release, win::INFINITE);
        ExitInstance();
        return code_;
    }

private:
    const int code_;
};

TEST(ThreadBase, EndedEventExitCodeAndJoinFollowTheThread) {
    LoopThread t(7);
    EXPECT_EQ(t.GetState(), win::CThreadBase::kStateConstructed);
    // Before any thread exists the ended event is already set and a zero-timeout join succeeds, so
    // waiters never block on an object that was never started.
    EXPECT_EQ(win::WaitForSingleObject(t.ThreadEndedEvent(), 0), win::WAIT_OBJECT_0);
    EXPECT_FALSE(t.HasThread());
    EXPECT_TRUE(t.JoinThread(0));

    ASSERT_TRUE(t.CreateThread());
    EXPECT_TRUE(t.HasThread());
    EXPECT_TRUE(t.SetThreadPriority(win::THREAD_PRIORITY_ABOVE_NORMAL));
    // A second start is refused while the first thread still runs.
    EXPECT_FALSE(t.CreateThread());
    EXPECT_EQ(t.GetExitCode(), win::STILL_ACTIVE);
    EXPECT_EQ(win::WaitForSingleObject(t.ThreadEndedEvent(), 0), win::WAIT_TIMEOUT);
    EXPECT_FALSE(t.JoinThread(0));
    // The event loop of a derived class ends on its own event, not on StopThread.
    EXPECT_FALSE(t.StopThread());

    win::SetEvent(t.release);
    EXPECT_TRUE(t.JoinThread(win::INFINITE));
    EXPECT_FALSE(t.HasThread());
    EXPECT_EQ(t.GetExitCode(), 7u);
    EXPECT_EQ(t.GetState(), win::CThreadBase::kStateExited);
    EXPECT_EQ(win::WaitForSingleObject(t.ThreadEndedEvent(), 0), win::WAIT_OBJECT_0);

    // The object outlives its thread and may run another.
    win::ResetEvent(t.release);
    ASSERT_TRUE(t.CreateThread());
    EXPECT_EQ(win::WaitForSingleObject(t.ThreadEndedEvent(), 0), win::WAIT_TIMEOUT);
    win::SetEvent(t.release);
    EXPECT_TRUE(t.JoinThread(win::INFINITE));
}

TEST(ThreadBase, StartedFlagChoosesTheExitState) {
    LoopThread t(0, 1);
    win::SetEvent(t.release);
    ASSERT_TRUE(t.CreateThread());
    EXPECT_TRUE(t.JoinThread(win::INFINITE));
    EXPECT_EQ(t.GetState(), win::CThreadBase::kStateExitedStarted);
    // Once the thread has exited, WaitUntilIdle returns false instead of waiting.
    EXPECT_FALSE(t.WaitUntilIdle());
}

class NoLoopThread : public win::CThreadBase {
public:
    NoLoopThread() { mode = kModeNoLoop; }
};

TEST(ThreadBase, ModeOneReturnsFromRunAtOnce) {
    NoLoopThread t;
    ASSERT_TRUE(t.CreateThread());
    EXPECT_TRUE(t.JoinThread(win::INFINITE));
    EXPECT_EQ(t.GetExitCode(), 0u);
    // With no loop the thread ends without leaving kStateStarting, and its exit code is 0.
    EXPECT_EQ(t.GetState(), win::CThreadBase::kStateStarting);
    // Nothing left to post the quit message to.
    EXPECT_FALSE(t.StopThread());
}

// A message-loop thread that counts the thread messages it is sent.
class MessageThread : public win::CThreadBase {
public:
    MessageThread() { mode = kModeMessageLoop; }
    ~MessageThread() override {
        StopThread();
        JoinThread(win::INFINITE);
    }
    // Atomic because these are written on the loop thread and read by the test thread.
    std::atomic<int> handled{0};
    std::atomic<int32_t> stateWhileHandling{-1};

protected:
    bool PumpMessage() override {
        win::MSG msg;
        // GetMessageA returns 0 for the quit message and -1 on error; either one ends the loop by
        // returning false.
        if (win::GetMessageA(&msg, nullptr, 0, 0) <= 0) return false;
        if (msg.message == win::WM_USER) {
            stateWhileHandling = GetState();
            // Leaves a non-idle state behind, so each later WaitUntilIdle passes only if the base
            // class sets kStateIdle again after the message.
            SetState(kStateStartRequest);
            ++handled;
        }
        return true;
    }
};

TEST(ThreadBase, ModeZeroRunsAMessageLoopThatIdlesAndEndsOnTheQuitMessage) {
    MessageThread t;
    ASSERT_TRUE(t.CreateThread());
    EXPECT_NE(t.GetThreadId(), 0u);
    ASSERT_TRUE(t.WaitUntilIdle());
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(win::PostThreadMessageA(t.GetThreadId(), win::WM_USER, 0, 0));
        // Back to idle once the message is handled.
        while (t.handled < i) std::this_thread::yield();
        ASSERT_TRUE(t.WaitUntilIdle());
    }
    // The state seen while handling was idle, so the loop marks itself idle before it takes the
    // next message.
    EXPECT_EQ(t.stateWhileHandling, win::CThreadBase::kStateIdle);
    EXPECT_TRUE(t.StopThread());
    EXPECT_TRUE(t.JoinThread(win::INFINITE));
    EXPECT_EQ(t.GetState(), win::CThreadBase::kStateExited);
    // The thread and its queue are gone: nothing takes the quit message now.
    EXPECT_FALSE(t.StopThread());
}

TEST(ThreadBase, AStopRightAfterTheStartIsNeverLost) {
    // Repeated 20 times because a stop right after the start races the thread's setup, and every
    // round must still stop and join.
    for (int i = 0; i < 20; ++i) {
        MessageThread t;
        ASSERT_TRUE(t.CreateThread());
        EXPECT_TRUE(t.StopThread());
        EXPECT_TRUE(t.JoinThread(win::INFINITE));
    }
}

}  // namespace
