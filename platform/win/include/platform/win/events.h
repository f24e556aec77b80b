#pragma once
// Events and waits on one or several of them, over the standard library.
#include <cstdint>
#include <functional>

#include "platform/win/export.h"
#include "platform/win/handle.h"

namespace win {

constexpr uint32_t INFINITE = 0xFFFFFFFFu;
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_TIMEOUT = 258;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFFu;
// Most handles one wait takes.
constexpr uint32_t MAXIMUM_WAIT_OBJECTS = 64;

// A manual-reset event stays signalled until ResetEvent; an auto-reset event is
// reset by the one wait that it releases. Null when the object cannot be made.
STATION_WIN_API HANDLE CreateEvent(bool manualReset, bool initialState);
STATION_WIN_API bool SetEvent(HANDLE event);
STATION_WIN_API bool ResetEvent(HANDLE event);

// WAIT_OBJECT_0 when signalled, WAIT_TIMEOUT when the time ran out (a zero time-out
// only polls), WAIT_FAILED with the last error set for a handle that is not an event
// (ERROR_INVALID_HANDLE) or for no handles or more than MAXIMUM_WAIT_OBJECTS
// (ERROR_INVALID_PARAMETER). Time-outs run on the process's time source.
STATION_WIN_API uint32_t WaitForSingleObject(HANDLE event, uint32_t milliseconds);
// waitAll false: WAIT_OBJECT_0 + index of the first signalled event (only that one
// is consumed); waitAll true: WAIT_OBJECT_0 once all are signalled together.
STATION_WIN_API uint32_t WaitForMultipleObjects(uint32_t count, const HANDLE* events, bool waitAll,
                                               uint32_t milliseconds);

// Sources that signal events from outside the process (the registry's change
// notification) register a hook that every wait runs before it looks at the
// events, and while it waits. Returns an id for RemoveWaitHook.
STATION_WIN_API int AddWaitHook(std::function<void()> hook);
STATION_WIN_API void RemoveWaitHook(int id);

}  // namespace win
