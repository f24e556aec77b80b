#pragma once
// The library's application object: start-up when the library is loaded into a
// process, clean-up when it is unloaded. A Linux library cannot refuse to load
// from its constructor, so a failed start-up leaves it refused instead.
#include <cstddef>

#include "platform/win/handle.h"

namespace quorrel {

// What start-up asks of the system; tests replace single entries to make a step fail.
struct StartUpEnvironment {
    bool (*processorHasSse2)();
    win::HANDLE (*getProcessHeap)();
    void* (*allocate)(win::HANDLE heap, win::DWORD flags, size_t bytes);
};
StartUpEnvironment SystemEnvironment();

class CP_Quorrel_2App {
public:
    // Runs the start-up with the system's environment.
    CP_Quorrel_2App();
    // Unload: releases the last-error record.
    ~CP_Quorrel_2App();
    CP_Quorrel_2App(const CP_Quorrel_2App&) = delete;
    CP_Quorrel_2App& operator=(const CP_Quorrel_2App&) = delete;

    // The processor must have SSE2 (else a box says so), then the process heap
    // and the zeroed last-error record must be had. False refuses the library.
    bool InitInstance(const StartUpEnvironment& environment);
    void ExitInstance();
};

// True after a failed start-up: every export then returns -1 without doing anything.
bool LibraryRefused();
// The process heap as start-up found it; raw-data records and transfer buffers come from it.
win::HANDLE LibraryHeap();
// Unloads and starts up again with the environment given; the start-up's result.
bool RestartForTesting(const StartUpEnvironment& environment);

}  // namespace quorrel
