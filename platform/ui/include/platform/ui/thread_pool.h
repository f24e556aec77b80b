// The run-time's default thread pool: functions `int fn(void *data)` run on
// pool threads beside the user-interface thread. A scheduled function never
// waits for another one to end (when no pool thread is idle the pool starts
// another), so a pool function that schedules another and waits for it cannot
// starve. Its user-interface calls are run on the user-interface thread
// (ui.h); WaitForThreadFunction and EndThreadPool on that thread serve them
// while they wait, and nothing else: no operator input, timer or deferred call
// is dispatched meanwhile. A function that needs several user-interface calls
// to see one consistent state makes them as one CallOnUserInterfaceThread.
#pragma once

#include "platform/ui/export.h"

namespace ui {

using ThreadFunction = int (*)(void *data);

// What GetThreadFunctionStatus gives.
inline constexpr int kThreadFunctionQueued = 1;   // scheduled, not started
inline constexpr int kThreadFunctionRunning = 2;
inline constexpr int kThreadFunctionDone = 3;     // returned; its result is kept

inline constexpr int kErrNoThreadFunction = -15;       // id never given, released or forgotten
inline constexpr int kErrThreadFunctionNotDone = -16;  // the function has not returned yet
inline constexpr int kErrThreadPoolEnded = -17;        // the pool takes no more functions

// Records of functions that returned and that nobody released: the pool keeps
// this many, forgetting the oldest first, so a program that runs for days
// does not grow.
inline constexpr int kThreadFunctionRecordsKept = 1000;

// Runs fn(data) on a pool thread. The id (above 0, never reused) is written to
// *functionId, when given, before fn can start, so a function that clears the
// caller's copy of its id at its end is never overtaken by this write.
// 0, kErrBadValue without fn, kErrThreadPoolEnded once the pool has ended.
STATION_UI_API int ScheduleThreadFunction(ThreadFunction fn, void *data, int *functionId);
STATION_UI_API int GetThreadFunctionStatus(int functionId, int *status);
// Returns once the function has returned: 0, or kErrNoThreadFunction.
STATION_UI_API int WaitForThreadFunction(int functionId);
// The function's result once it has returned: 0, kErrThreadFunctionNotDone
// before, kErrNoThreadFunction for an id the pool does not know.
STATION_UI_API int GetThreadFunctionResult(int functionId, int *result);
// Forgets a function that has returned; kErrThreadFunctionNotDone before.
STATION_UI_API int ReleaseThreadFunctionId(int functionId);

// The end of the program, after its event loop and before its panels go:
// no function is accepted any more, and those scheduled are waited for (their
// user-interface calls served when called on the user-interface thread), so
// no pool thread outlives the state it touches. Calling it again does nothing.
STATION_UI_API void EndThreadPool();

}  // namespace ui
