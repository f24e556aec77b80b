/*
 * Tests message windows and per-thread queues. CreateMessageWindowA enters a window with its
 * title, procedure and user data in the handle table, and posted messages go to the owning
 * thread's queue. GetMessageA and PeekMessageA take messages in posting order, filtered by window
 * and message range, and DispatchMessageA calls the window's procedure. A quit message passes
 * every filter. Destroying a window sends WM_DESTROY and drops what was queued for it, and a
 * thread's queue ends with the thread. A record attached to a post lives until the recipient takes
 * its next message.
 */
#include "platform/win/messages.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// One call seen by the window procedure.
struct Seen {
    win::HWND window;
    win::UINT message;
    win::WPARAM wParam;
    win::LPARAM lParam;
};

// Per thread, so each test's dispatches are kept apart.
thread_local std::vector<Seen> t_seen;

win::LRESULT Record(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    t_seen.push_back({window, message, wParam, lParam});
    // A fixed result so the tests can tell that dispatch reached this procedure.
    return 42;
}

class WinMessages : public ::testing::Test {
protected:
    void SetUp() override {
        t_seen.clear();
        // Start from an empty queue: earlier cases of this thread may have left messages.
        win::MSG msg;
        while (win::PeekMessageA(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
        }
    }
};

TEST_F(WinMessages, AWindowIsAHandleTableEntryWithItsTitleAndData) {
    win::HWND window = win::CreateMessageWindowA("Probe Wnd", Record, 7);
    ASSERT_NE(window, nullptr);
    EXPECT_LE(reinterpret_cast<uintptr_t>(window), 0xFFFFFFFFu) << "fits the 32-bit window targets";
    EXPECT_TRUE(win::IsWindow(window));
    char title[5];
    // A 5-byte buffer holds 4 characters and the terminator; the count returned leaves out the
    // terminator.
    EXPECT_EQ(win::GetWindowTextA(window, title, sizeof title), 4);
    EXPECT_STREQ(title, "Prob");
    EXPECT_EQ(win::GetWindowLongPtrA(window, win::GWLP_USERDATA), 7);
    // Setting returns the previous value.
    EXPECT_EQ(win::SetWindowLongPtrA(window, win::GWLP_USERDATA, 9), 7);
    EXPECT_EQ(win::GetWindowLongPtrA(window, win::GWLP_USERDATA), 9);
    // A window without a procedure is refused.
    EXPECT_EQ(win::CreateMessageWindowA("x", nullptr, 0), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);

    EXPECT_TRUE(win::DestroyWindow(window));
    // DestroyWindow calls the procedure with WM_DESTROY before it returns.
    ASSERT_EQ(t_seen.size(), 1u);
    EXPECT_EQ(t_seen[0].message, win::WM_DESTROY);
    EXPECT_FALSE(win::IsWindow(window));
    EXPECT_FALSE(win::DestroyWindow(window));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(win::PostMessageA(window, win::WM_USER, 0, 0));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WinMessages, PostedMessagesComeInOrderAndDispatchReachesTheProcedure) {
    win::HWND window = win::CreateMessageWindowA("w", Record, 0);
    ASSERT_TRUE(win::PostMessageA(window, win::WM_USER + 1, 10, 20));
    ASSERT_TRUE(win::PostThreadMessageA(win::GetCurrentThreadId(), win::WM_APP, 1, 2));
    ASSERT_TRUE(win::PostMessageA(nullptr, win::WM_USER + 2, 3, 4)) << "a null window posts to the thread";

    win::MSG msg{};
    // 1 means an ordinary message, and the first one posted comes out first even though window and
    // thread messages are mixed.
    ASSERT_EQ(win::GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.message, win::WM_USER + 1);
    EXPECT_EQ(win::DispatchMessageA(&msg), 42);
    ASSERT_EQ(t_seen.size(), 1u);
    EXPECT_EQ(t_seen[0].wParam, 10u);
    EXPECT_EQ(t_seen[0].lParam, 20);

    ASSERT_EQ(win::GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, win::WM_APP);
    // A message for no window has no procedure to call, so dispatch gives 0.
    EXPECT_EQ(win::DispatchMessageA(&msg), 0) << "a thread message has no procedure";
    ASSERT_EQ(win::GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, win::WM_USER + 2);
    EXPECT_FALSE(win::PeekMessageA(&msg, nullptr, 0, 0, win::PM_REMOVE));
    win::DestroyWindow(window);
}

TEST_F(WinMessages, FiltersPickByWindowAndRangeAndQuitPassesEveryFilter) {
    win::HWND a = win::CreateMessageWindowA("a", Record, 0);
    win::HWND b = win::CreateMessageWindowA("b", Record, 0);
    win::PostMessageA(a, win::WM_USER + 1, 0, 0);
    win::PostMessageA(b, win::WM_USER + 2, 0, 0);
    win::PostThreadMessageA(win::GetCurrentThreadId(), win::WM_USER + 3, 0, 0);

    win::MSG msg{};
    // PM_NOREMOVE leaves the message queued, and filtering on b skips a's earlier message.
    ASSERT_TRUE(win::PeekMessageA(&msg, b, 0, 0, win::PM_NOREMOVE));
    EXPECT_EQ(msg.message, win::WM_USER + 2);
    // Only messages posted without a window match this filter.
    ASSERT_TRUE(win::PeekMessageA(&msg, win::kThreadMessagesOnly, 0, 0, win::PM_REMOVE));
    EXPECT_EQ(msg.message, win::WM_USER + 3);
    // A range with equal bounds selects a single message id.
    ASSERT_TRUE(win::PeekMessageA(&msg, nullptr, win::WM_USER + 2, win::WM_USER + 2, win::PM_REMOVE));
    EXPECT_EQ(msg.hwnd, b);
    EXPECT_FALSE(win::PeekMessageA(&msg, b, 0, 0, win::PM_REMOVE));
    // A value that is not a window makes GetMessageA return -1 with ERROR_INVALID_WINDOW_HANDLE
    // instead of waiting.
    EXPECT_EQ(win::GetMessageA(&msg, reinterpret_cast<win::HWND>(uintptr_t{0x7FFF0}), 0, 0), -1);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_WINDOW_HANDLE);

    win::PostQuitMessage(5);
    // The quit message comes back with result 0 even though the filter asks only for b and WM_APP.
    ASSERT_EQ(win::GetMessageA(&msg, b, win::WM_APP, win::WM_APP), 0);
    EXPECT_EQ(msg.message, win::WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);

    // Destroying a window drops what was queued for it.
    win::DestroyWindow(a);
    // a's WM_USER + 1 was still queued; destroying a dropped it.
    EXPECT_FALSE(win::PeekMessageA(&msg, nullptr, 0, 0, win::PM_REMOVE));
    win::DestroyWindow(b);
}

TEST_F(WinMessages, GetMessageWaitsForAPostFromAnotherThreadAndQueuesEndWithTheirThread) {
    win::HWND window = win::CreateMessageWindowA("w", Record, 0);
    std::thread poster([window] { win::PostMessageA(window, win::WM_USER, 77, 0); });
    win::MSG msg{};
    // Blocks until the other thread's post arrives.
    ASSERT_EQ(win::GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.wParam, 77u);
    poster.join();

    win::DWORD other = 0;
    win::HWND foreign = nullptr;
    // This thread creates a window and posts to its own queue, then ends, taking the queue with
    // it.
    std::thread owner([&] {
        other = win::GetCurrentThreadId();
        foreign = win::CreateMessageWindowA("f", Record, 0);
        EXPECT_TRUE(win::PostThreadMessageA(other, win::WM_USER, 0, 0));
    });
    owner.join();
    EXPECT_NE(other, win::GetCurrentThreadId());
    // Posting to a thread that has ended fails with ERROR_INVALID_THREAD_ID.
    EXPECT_FALSE(win::PostThreadMessageA(other, win::WM_USER, 0, 0));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_THREAD_ID);
    EXPECT_FALSE(win::PostMessageA(foreign, win::WM_USER, 0, 0)) << "its thread has ended";
    win::DestroyWindow(foreign);
    win::DestroyWindow(window);
}

TEST_F(WinMessages, ARecordLivesUntilTheRecipientTakesItsNextMessage) {
    win::HWND window = win::CreateMessageWindowA("w", Record, 0);
    // The message's lParam will point at this int.
    auto record = std::make_shared<int>(1234);
    std::weak_ptr<const void> watch = record;
    ASSERT_TRUE(win::PostMessageWithRecord(window, win::WM_USER, 0, std::move(record)));
    win::PostMessageA(window, win::WM_USER + 1, 0, 0);

    win::MSG msg{};
    // A peek that leaves the message queued does not count as taking it.
    ASSERT_TRUE(win::PeekMessageA(&msg, nullptr, 0, 0, win::PM_NOREMOVE));
    ASSERT_EQ(win::GetMessageA(&msg, nullptr, 0, 0), 1);
    // The record outlives GetMessageA, so lParam stays valid while the message is handled.
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(*reinterpret_cast<const int*>(msg.lParam), 1234);
    ASSERT_EQ(win::GetMessageA(&msg, nullptr, 0, 0), 1);
    // Taking the next message releases the previous record.
    EXPECT_TRUE(watch.expired());

    auto dropped = std::make_shared<int>(1);
    std::weak_ptr<const void> watchDropped = dropped;
    win::PostMessageWithRecord(window, win::WM_USER, 0, std::move(dropped));
    // The queued message is dropped with its window, and its record with it.
    win::DestroyWindow(window);
    EXPECT_TRUE(watchDropped.expired()) << "discarded with its window";
}

}  // namespace
