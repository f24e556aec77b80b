/*
 * Emulates thread message queues: one locked map holds a queue per thread id, and each message
 * window is a handle-table object tied to the thread that created it. Posting appends to the owner
 * thread's queue and wakes all waiters; GetMessageA blocks until a passing message arrives, while
 * PeekMessageA returns at once. An optional shared record rides with a message and stays alive
 * until the receiver takes its next message. A thread's queue is dropped when the thread exits,
 * and a window's pending messages when it is closed.
 */
#include "platform/win/messages.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/win/time.h"

namespace win {
namespace {

struct Window final : KernelObject {
    Window(DWORD owner, std::string text, WNDPROC proc, LONG_PTR data)
        : thread(owner), title(std::move(text)), procedure(proc), userData(data) {}
    void OnClose() override;

    // The creating thread; every post to the window lands in that thread's queue.
    const DWORD thread;
    const std::string title;
    const WNDPROC procedure;
    std::atomic<LONG_PTR> userData;
    // Set by the first DestroyWindow so a second call fails instead of sending WM_DESTROY again.
    std::atomic<bool> destroying{false};
    HWND self = nullptr;
};

struct Queued {
    MSG msg;
    // Keeps the data behind a PostMessageWithRecord lParam alive while the message waits.
    std::shared_ptr<const void> record;
};

struct Queue {
    std::deque<Queued> messages;
    // The record of the message taken last, kept until the next one is taken.
    std::shared_ptr<const void> taken;
};

struct Queues {
    std::mutex lock;
    std::condition_variable changed;
    std::unordered_map<DWORD, Queue> byThread;
};

Queues& queues() {
    static Queues q;
    return q;
}

// Removes the thread's queue, with the records it keeps, when the thread ends.
struct QueueOwner {
    DWORD thread = 0;
    // thread stays 0 on a thread that never touched a queue. Moving the queue into gone lets the
    // records' destructors run after the lock is released.
    ~QueueOwner() {
        if (thread == 0) return;
        Queue gone;
        {
            auto& q = queues();
            std::lock_guard g(q.lock);
            const auto it = q.byThread.find(thread);
            if (it == q.byThread.end()) return;
            gone = std::move(it->second);
            q.byThread.erase(it);
        }
    }
};

thread_local QueueOwner t_queueOwner;

// Under the lock: the calling thread's queue, made on first use.
Queue& ownQueueLocked(Queues& q) {
    const DWORD id = GetCurrentThreadId();
    // Registers the thread for cleanup at exit; operator[] makes an empty queue the first time.
    t_queueOwner.thread = id;
    return q.byThread[id];
}

void Window::OnClose() {
    // Messages still queued for the window go with it.
    std::deque<Queued> dropped;
    auto& q = queues();
    std::lock_guard g(q.lock);
    const auto it = q.byThread.find(thread);
    // If the owner thread has ended, its queue and messages are already gone.
    if (it == q.byThread.end()) return;
    auto& messages = it->second.messages;
    for (auto m = messages.begin(); m != messages.end();) {
        if (m->msg.hwnd == self) {
            dropped.push_back(std::move(*m));
            m = messages.erase(m);
        } else {
            ++m;
        }
    }
}

std::shared_ptr<Window> asWindow(HWND window) { return LookupHandleAs<Window>(window); }

BOOL post(DWORD thread, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
          std::shared_ptr<const void> record, DWORD failure) {
    auto& q = queues();
    {
        std::lock_guard g(q.lock);
        const auto it = q.byThread.find(thread);
        // Only threads that created a window or called GetMessageA, PeekMessageA or
        // PostQuitMessage have a queue; posting to any other thread fails with the caller's error
        // code.
        if (it == q.byThread.end()) {
            SetLastError(failure);
            return 0;
        }
        // The time field is the tick count truncated to 32 bits; the point is left at zero.
        MSG msg{window, message, wParam, lParam, static_cast<DWORD>(GetTickCount64()), {0, 0}};
        it->second.messages.push_back({msg, std::move(record)});
    }
    q.changed.notify_all();
    return 1;
}

BOOL postToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::shared_ptr<const void> record) {
    // A null window posts a thread message to the calling thread's own queue.
    if (!window) return post(GetCurrentThreadId(), nullptr, message, wParam, lParam, std::move(record), ERROR_INVALID_THREAD_ID);
    const auto w = asWindow(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return post(w->thread, window, message, wParam, lParam, std::move(record), ERROR_INVALID_WINDOW_HANDLE);
}

bool passes(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
    // WM_QUIT passes every filter, so a filtered GetMessageA still sees a quit request.
    if (msg.message == WM_QUIT) return true;
    if (window == kThreadMessagesOnly) {
        if (msg.hwnd) return false;
    } else if (window && msg.hwnd != window) {
        return false;
    }
    // A 0, 0 range means no message filter; otherwise both bounds are inclusive, so WM_USER to
    // WM_USER+1 accepts two messages.
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

bool validFilter(HWND window) {
    if (!window || window == kThreadMessagesOnly || asWindow(window)) return true;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

// Under the lock: finds a passing message, copies it out and, when asked, takes it.
bool takeLocked(Queue& queue, MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove,
                std::shared_ptr<const void>* released) {
    // The oldest passing message is chosen; non-passing ones ahead of it stay queued in order.
    const auto it = std::find_if(queue.messages.begin(), queue.messages.end(),
                                 [&](const Queued& m) { return passes(m.msg, window, filterMin, filterMax); });
    if (it == queue.messages.end()) return false;
    *msg = it->msg;
    if (remove) {
        *released = std::move(queue.taken);
        queue.taken = std::move(it->record);
        queue.messages.erase(it);
    }
    return true;
}

}  // namespace

DWORD GetCurrentThreadId() {
    // The kernel thread id is read once per thread and cached.
    thread_local const DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
    return id;
}

HWND CreateMessageWindowA(const char* title, WNDPROC procedure, LONG_PTR userData) {
    if (!procedure) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto window = std::make_shared<Window>(GetCurrentThreadId(), title ? title : "", procedure, userData);
    {
        auto& q = queues();
        std::lock_guard g(q.lock);
        // The queue exists before the handle is returned, so posts to the new window cannot fail
        // for lack of one.
        ownQueueLocked(q);
    }
    window->self = RegisterHandle(window);
    return window->self;
}

BOOL DestroyWindow(HWND window) {
    const auto w = asWindow(window);
    if (!w || w->destroying.exchange(true)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // WM_DESTROY reaches the procedure directly, on the calling thread, while the handle is still
    // valid.
    w->procedure(window, WM_DESTROY, 0, 0);
    return CloseHandle(window);
}

BOOL IsWindow(HWND window) { return asWindow(window) ? 1 : 0; }

int GetWindowTextA(HWND window, char* buffer, int size) {
    const auto w = asWindow(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!buffer || size <= 0) return 0;
    // Truncates to size - 1 characters: title "hello" with size 4 yields "hel" and returns 3.
    const size_t copied = std::min(w->title.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, w->title.data(), copied);
    buffer[copied] = '\0';
    return static_cast<int>(copied);
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    const auto w = asWindow(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return w->userData.load();
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    const auto w = asWindow(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return w->userData.exchange(value);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return postToWindow(window, message, wParam, lParam, nullptr);
}

BOOL PostMessageWithRecord(HWND window, UINT message, WPARAM wParam, std::shared_ptr<const void> record) {
    // The receiver can read the record through lParam; the queue holds it until that thread takes
    // its next message.
    const auto lParam = reinterpret_cast<LPARAM>(record.get());
    return postToWindow(window, message, wParam, lParam, std::move(record));
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    return post(threadId, nullptr, message, wParam, lParam, nullptr, ERROR_INVALID_THREAD_ID);
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!validFilter(window)) return -1;
    std::shared_ptr<const void> released;  // freed outside the lock
    auto& q = queues();
    std::unique_lock lock(q.lock);
    Queue* queue = &ownQueueLocked(q);
    // The map may move the queue while the lock is let go in the wait.
    while (!takeLocked(*queue, msg, window, filterMin, filterMax, true, &released)) {
        // Every post wakes all waiting threads; each re-checks its own queue.
        q.changed.wait(lock);
        queue = &ownQueueLocked(q);
    }
    // 0 marks WM_QUIT so a GetMessageA loop ends; errors above return -1.
    return msg->message == WM_QUIT ? 0 : 1;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!validFilter(window)) return 0;
    std::shared_ptr<const void> released;
    auto& q = queues();
    std::lock_guard lock(q.lock);
    return takeLocked(ownQueueLocked(q), msg, window, filterMin, filterMax, (removeMessage & PM_REMOVE) != 0,
                      &released)
               ? 1
               : 0;
}

LRESULT DispatchMessageA(const MSG* msg) {
    // Thread messages and messages for closed windows give 0 without a call; the procedure runs on
    // the calling thread.
    if (!msg || !msg->hwnd) return 0;
    const auto w = asWindow(msg->hwnd);
    if (!w) return 0;
    return w->procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
    auto& q = queues();
    {
        std::lock_guard g(q.lock);
        MSG msg{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, static_cast<DWORD>(GetTickCount64()), {0, 0}};
        // Makes the calling thread's queue if needed; the exit code travels in wParam.
        ownQueueLocked(q).messages.push_back({msg, nullptr});
    }
    q.changed.notify_all();
}

}  // namespace win
