/*
 * Tests events and waits. Auto-reset events are consumed by a successful wait, while manual-reset
 * events stay signalled until ResetEvent. Waits on several events can be satisfied by any one or
 * only by all, a wait can wake on a set from another thread or time out, and registered hooks run
 * before each poll.
 */
#include "platform/win/events.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Events, AutoResetReleasesOneWaitManualResetStays) {
    // Judged by the tests, the first argument selects manual reset and the second the initial
    // signalled state.
    win::HANDLE autoEv = win::CreateEvent(false, true);
    win::HANDLE manual = win::CreateEvent(true, true);
    ASSERT_TRUE(autoEv && manual);
    // A timeout of 0 polls once without blocking.
    EXPECT_EQ(win::WaitForSingleObject(autoEv, 0), win::WAIT_OBJECT_0);
    EXPECT_EQ(win::WaitForSingleObject(autoEv, 0), win::WAIT_TIMEOUT);
    EXPECT_EQ(win::WaitForSingleObject(manual, 0), win::WAIT_OBJECT_0);
    EXPECT_EQ(win::WaitForSingleObject(manual, 0), win::WAIT_OBJECT_0);
    EXPECT_TRUE(win::ResetEvent(manual));
    EXPECT_EQ(win::WaitForSingleObject(manual, 0), win::WAIT_TIMEOUT);
    EXPECT_TRUE(win::CloseHandle(autoEv));
    EXPECT_TRUE(win::CloseHandle(manual));
    EXPECT_FALSE(win::CloseHandle(nullptr));
    // A null handle makes the wait fail rather than time out.
    EXPECT_EQ(win::WaitForSingleObject(nullptr, 0), win::WAIT_FAILED);
}

TEST(Events, WaitForMultipleAnyAndAll) {
    win::HANDLE ev[3] = {win::CreateEvent(false, false), win::CreateEvent(false, true), win::CreateEvent(false, true)};
    // Any: the first signalled one, and only it is consumed.
    EXPECT_EQ(win::WaitForMultipleObjects(3, ev, false, 0), win::WAIT_OBJECT_0 + 1);
    EXPECT_EQ(win::WaitForMultipleObjects(3, ev, false, 0), win::WAIT_OBJECT_0 + 2);
    EXPECT_EQ(win::WaitForMultipleObjects(3, ev, false, 0), win::WAIT_TIMEOUT);
    // All: nothing is consumed until every one is signalled.
    win::SetEvent(ev[0]);
    win::SetEvent(ev[1]);
    // With one event still unset, the wait for all times out and consumes none, so ev[0] and ev[1]
    // stay set.
    EXPECT_EQ(win::WaitForMultipleObjects(3, ev, true, 0), win::WAIT_TIMEOUT);
    win::SetEvent(ev[2]);
    EXPECT_EQ(win::WaitForMultipleObjects(3, ev, true, 0), win::WAIT_OBJECT_0);
    // The wait for all consumed all three, so nothing is left for a wait on any.
    EXPECT_EQ(win::WaitForMultipleObjects(3, ev, false, 0), win::WAIT_TIMEOUT);
    for (auto h : ev) win::CloseHandle(h);
}

TEST(Events, WaitWakesOnSetFromAnotherThreadAndTimesOut) {
    win::HANDLE ev = win::CreateEvent(false, false);
    EXPECT_EQ(win::WaitForSingleObject(ev, 20), win::WAIT_TIMEOUT);
    std::thread t([ev] { win::SetEvent(ev); });
    // Blocks until the other thread sets the event.
    EXPECT_EQ(win::WaitForSingleObject(ev, win::INFINITE), win::WAIT_OBJECT_0);
    t.join();
    win::CloseHandle(ev);
}

TEST(Events, HooksRunBeforeEveryPoll) {
    win::HANDLE ev = win::CreateEvent(false, false);
    int calls = 0;
    // The hook runs before every poll; on its second call it sets the event, so only the second
    // wait succeeds.
    const int id = win::AddWaitHook([&] {
        if (++calls == 2) win::SetEvent(ev);
    });
    EXPECT_EQ(win::WaitForSingleObject(ev, 0), win::WAIT_TIMEOUT);
    EXPECT_EQ(win::WaitForSingleObject(ev, 0), win::WAIT_OBJECT_0);
    win::RemoveWaitHook(id);
    // After removal the hook no longer runs, so the count stays at 2.
    EXPECT_EQ(win::WaitForSingleObject(ev, 0), win::WAIT_TIMEOUT);
    EXPECT_EQ(calls, 2);
    win::CloseHandle(ev);
}

}  // namespace
