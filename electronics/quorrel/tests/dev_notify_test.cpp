// Client subscriptions to arrivals and removals, the messages they receive,
// and the notification thread's start, states and stop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dev_notify.h"
#include "interface_table.h"
#include "platform/win/messages.h"
#include "test_devices.h"

namespace {

// Subscribing with this thread's id as the target makes the registry post to this test thread's
// own queue, which takeNotifications then drains.
uint32_t ownThread() { return win::GetCurrentThreadId(); }

// The notify messages waiting on this thread's queue, taken.
std::vector<win::MSG> takeNotifications(win::HWND window = nullptr) {
    // PM_REMOVE with the message range narrowed to kDeviceNotifyMessage alone takes only notify
    // messages, in the order they were posted, and leaves every other message queued; the default
    // null window follows PeekMessage and takes both thread messages and messages for any window
    // of this thread.
    std::vector<win::MSG> taken;
    win::MSG msg;
    while (win::PeekMessageA(&msg, window, kDeviceNotifyMessage, kDeviceNotifyMessage, win::PM_REMOVE))
        taken.push_back(msg);
    return taken;
}

class NotifyRegistryTest : public ::testing::Test {
protected:
    // Leftover notify messages from an earlier test are drained first, so the size checks below
    // count only this test's posts.
    void SetUp() override { takeNotifications(); }
    CNotifyRegistry registry;
};

// Handles are 0x0C340000 ORed with a running number that starts at 1, so the seventeen accepted
// subscriptions get 0x0C340001 to 0x0C340011.
TEST_F(NotifyRegistryTest, SeventeenSubscriptionsAtMostAndTheCounterMovesOnRefusedKinds) {
    std::vector<int32_t> handles;
    for (int i = 0; i < 17; ++i) handles.push_back(registry.Subscribe(1, ownThread(), 0));
    for (int i = 0; i < 17; ++i) EXPECT_EQ(handles[i], static_cast<int32_t>(0x0C340000u | (i + 1))) << i;
    EXPECT_EQ(registry.Subscribe(1, ownThread(), 0), CNotifyRegistry::kTooMany);
    ASSERT_TRUE(registry.Unsubscribe(static_cast<uint32_t>(handles[3])));
    // The refusal did not use a number up; the one accepted now takes the next.
    EXPECT_EQ(registry.Subscribe(1, ownThread(), 0), 0x0C340012);
    EXPECT_EQ(registry.Count(), 17u);

    ASSERT_TRUE(registry.RemoveAll());
    // A bad kind, unlike the overflow refusal, does use up a number: 0x12 went to the last
    // accepted subscription, the refusal takes 0x13, and the next accepted one gets 0x14, although
    // RemoveAll had emptied the registry.
    EXPECT_EQ(registry.Subscribe(2, ownThread(), 0), CNotifyRegistry::kBadKind);
    EXPECT_EQ(registry.Subscribe(0, 0, 0), 0x0C340014);
    EXPECT_EQ(registry.Count(), 1u);
}

// Unsubscribe checks the upper half for the 0x0C34 mark and the lower half against a live
// subscription, so an unknown number, a wrong mark and a second removal of the same handle all
// return false.
TEST_F(NotifyRegistryTest, UnsubscribingNeedsTheMarkAndAnExistingNumber) {
    ASSERT_EQ(registry.Subscribe(1, ownThread(), 0), 0x0C340001);
    EXPECT_FALSE(registry.Unsubscribe(0x0C340005));
    EXPECT_FALSE(registry.Unsubscribe(0x0C350001));
    EXPECT_EQ(registry.Count(), 1u);
    EXPECT_TRUE(registry.Unsubscribe(0x0C340001));
    EXPECT_FALSE(registry.Unsubscribe(0x0C340001));
}

// Notify with no subscribers returns false. Kind 1 targets a thread and kind 0 a window, and the
// last argument 3 limits the thread subscriber to interface 3.
TEST_F(NotifyRegistryTest, EachSubscriberHearsItsInterfacesInTheOrderOfSubscription) {
    EXPECT_FALSE(registry.Notify(kNotifyArrival, 3, true));
    win::HWND window = win::CreateMessageWindowA("subscriber", [](win::HWND, win::UINT, win::WPARAM, win::LPARAM) -> win::LRESULT { return 0; }, 0);
    ASSERT_NE(window, nullptr);
    // Subscribe takes the window handle as a 32-bit target.
    const uint32_t windowTarget = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    ASSERT_GT(registry.Subscribe(1, ownThread(), 3), 0);
    ASSERT_GT(registry.Subscribe(0, windowTarget, 0), 0);
    // A target that is gone misses its message; the others still get theirs.
    ASSERT_GT(registry.Subscribe(1, 0x7FFFFFF0, 0), 0);

    EXPECT_TRUE(registry.Notify(kNotifyRemoval, 2, true));
    EXPECT_TRUE(registry.Notify(kNotifyArrival, 3, false));
    // The window and the thread are read apart. wParam gives the event, 2 for the removal and 1
    // for the arrival, and lParam gives the interface in its low byte with the boolean argument as
    // 0x100, for example removal of 2 with true gives 0x0102.
    const auto onThread = takeNotifications(win::kThreadMessagesOnly);
    ASSERT_EQ(onThread.size(), 1u);
    EXPECT_EQ(onThread[0].wParam, 1u);
    EXPECT_EQ(onThread[0].lParam, 0x03);
    const auto onWindow = takeNotifications(window);
    ASSERT_EQ(onWindow.size(), 2u);
    EXPECT_EQ(onWindow[0].wParam, 2u);
    EXPECT_EQ(onWindow[0].lParam, 0x0102);
    EXPECT_EQ(onWindow[1].wParam, 1u);
    EXPECT_EQ(onWindow[1].lParam, 0x0003);
    win::DestroyWindow(window);
}

// STATION_KDRIVER_DIR points at a "kd" folder inside a fresh mkdtemp directory. It is set before
// QuorrelTest::SetUp and unset after its TearDown, and the whole directory is removed at the end.
class NotifyThreadTest : public QuorrelTest {
protected:
    void SetUp() override {
        char folder[] = "/tmp/qnt_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        folder_ = folder;
        ::setenv("STATION_KDRIVER_DIR", (folder_ + "/kd").c_str(), 1);
        QuorrelTest::SetUp();
    }
    void TearDown() override {
        QuorrelTest::TearDown();
        ::unsetenv("STATION_KDRIVER_DIR");
        std::filesystem::remove_all(folder_);
    }
    std::string folder_;
};

// OnDeviceChange returns 1 for an unknown event, a removal no interface holds, and an arrival
// without a header. WatchDeviceHandle refuses an invalid handle, a removal of a handle that was
// never watched, and any request once the thread has exited.
TEST_F(NotifyThreadTest, TheThreadComesUpIdleWithItsWindowAndEndsOnItsQuitMessage) {
    CDevNotifyThread thread;
    EXPECT_EQ(thread.GetState(), win::CThreadBase::kStateConstructed);
    thread.SetInterfaceClass(DeviceInterfaceClass(6));
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_TRUE(thread.WaitUntilIdle());
    // Other events, and a removal of a handle no interface holds, are taken and ignored.
    win::DEV_BROADCAST_HDR header{sizeof header, win::DBT_DEVTYP_DEVICEINTERFACE, 0};
    EXPECT_EQ(thread.OnDeviceChange(0x0007, &header), 1);
    EXPECT_EQ(thread.OnDeviceChange(win::DBT_DEVICEREMOVECOMPLETE, &header), 1);
    EXPECT_EQ(thread.OnDeviceChange(win::DBT_DEVICEARRIVAL, nullptr), 1);
    EXPECT_EQ(thread.GetState(), win::CThreadBase::kStateStartRequest);
    EXPECT_FALSE(thread.WatchDeviceHandle(true, win::INVALID_HANDLE_VALUE));
    EXPECT_FALSE(thread.WatchDeviceHandle(false, reinterpret_cast<win::HANDLE>(0x1234)));
    EXPECT_TRUE(thread.StopThread());
    EXPECT_TRUE(thread.JoinThread(win::INFINITE));
    EXPECT_EQ(thread.GetState(), win::CThreadBase::kStateExited);
    EXPECT_FALSE(thread.WatchDeviceHandle(true, reinterpret_cast<win::HANDLE>(0x1234)));
}

// Without SetInterfaceClass, WaitUntilIdle fails and the joined thread ends in kStateExitedStarted
// instead of kStateExited.
TEST_F(NotifyThreadTest, WithoutAClassTheStartFailsInStateTenAndTheCoreSaysSo) {
    CDevNotifyThread thread;
    ASSERT_TRUE(thread.CreateThread());
    EXPECT_FALSE(thread.WaitUntilIdle());
    EXPECT_TRUE(thread.JoinThread(win::INFINITE));
    EXPECT_EQ(thread.GetState(), win::CThreadBase::kStateExitedStarted);

    // A run-time folder that others may write is refused by the port: no class registration.
    ::setenv("STATION_KDRIVER_DIR", "/tmp", 1);
    // Both failed starts leave a pending error that differs by class, and neither creates a
    // notification thread.
    EXPECT_FALSE(InterfaceTable().StartDeviceNotification(6));
    EXPECT_EQ(InterfaceTable().SnapshotPendingError(), (PendingError{0, 5, 508, 835}));
    EXPECT_EQ(InterfaceTable().NotificationThreadForTesting(), nullptr);
    EXPECT_FALSE(InterfaceTable().StartDeviceNotification(10));
    EXPECT_EQ(InterfaceTable().SnapshotPendingError(), (PendingError{0, 5, 505, 0}));
}

}  // namespace
