#pragma once
// Message queues of threads and message-only windows, in the shapes the
// libraries use. A window is an entry of the handle table (so its handle fits
// the 32-bit window targets the libraries store) with a window procedure and a
// title; it is never shown. Messages posted to a window wait in the queue of
// the thread that created it; a thread gets its queue with its first window,
// GetMessageA or PeekMessageA, and loses it when it ends.
#include <cstdint>
#include <memory>

#include "platform/win/export.h"
#include "platform/win/handle.h"

namespace win {

using HWND = HANDLE;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct POINT {
    int32_t x;
    int32_t y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;  // the tick (milliseconds) when the message was posted
    POINT pt;
};

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Window filter of GetMessageA and PeekMessageA that takes only the thread's
// own messages (those posted with no window).
inline HWND const kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// The one word of a window's own data the libraries use.
constexpr int GWLP_USERDATA = -21;

// The calling thread's identifier: non-zero and unique among running threads.
STATION_WIN_API DWORD GetCurrentThreadId();

// A message-only window of the calling thread. userData starts the window's
// GWLP_USERDATA word. Null (ERROR_INVALID_PARAMETER) without a procedure.
STATION_WIN_API HWND CreateMessageWindowA(const char* title, WNDPROC procedure, LONG_PTR userData);
// Calls the procedure with WM_DESTROY, then removes the window and every
// message still queued for it. False (ERROR_INVALID_WINDOW_HANDLE) for a
// handle that is not a window.
STATION_WIN_API BOOL DestroyWindow(HWND window);
STATION_WIN_API BOOL IsWindow(HWND window);
// Copies the title, cut to size - 1 characters and terminated; its length.
STATION_WIN_API int GetWindowTextA(HWND window, char* buffer, int size);
// Only GWLP_USERDATA; 0 (ERROR_INVALID_WINDOW_HANDLE or ERROR_INVALID_PARAMETER) otherwise.
// The setter returns the previous value.
STATION_WIN_API LONG_PTR GetWindowLongPtrA(HWND window, int index);
STATION_WIN_API LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);

// Queues the message for the window's thread (a null window: for the calling
// thread). False (ERROR_INVALID_WINDOW_HANDLE) for a handle that is not a
// window or whose thread has ended.
STATION_WIN_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Like PostMessageA with lParam pointing to the record, which the queue keeps
// alive until the recipient thread takes its next message after this one, or
// the message is discarded with its window or its thread.
STATION_WIN_API BOOL PostMessageWithRecord(HWND window, UINT message, WPARAM wParam,
                                           std::shared_ptr<const void> record);
// False (ERROR_INVALID_THREAD_ID) when the thread has no queue.
STATION_WIN_API BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Waits for a message of the calling thread that passes the filters (window:
// null for all, kThreadMessagesOnly, or one window; message range: both 0 for
// all) and takes it. WM_QUIT passes every filter and makes the result 0; -1
// (ERROR_INVALID_WINDOW_HANDLE) for a window filter that is not a window.
STATION_WIN_API BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
// Like GetMessageA without waiting: false when no message passes; PM_REMOVE takes it.
STATION_WIN_API BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
// Calls the procedure of the message's window; 0 for a thread message or a
// window that is gone.
STATION_WIN_API LRESULT DispatchMessageA(const MSG* msg);
// Queues WM_QUIT with the exit code for the calling thread.
STATION_WIN_API void PostQuitMessage(int exitCode);

}  // namespace win
