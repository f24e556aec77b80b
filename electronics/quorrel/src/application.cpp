/*
 * Keeps the library's single application object as a function-local static and creates it at load
 * time through a namespace-scope reference, so start-up runs before any export can be called. The
 * constructor runs InitInstance with the real system environment and stores a failure in an atomic
 * flag that LibraryRefused reports. The heap found at start-up sits in a second atomic that
 * LibraryHeap reads. ExitInstance, reached from the destructor or RestartForTesting, releases the
 * last-error record and clears the heap.
 */
#include "application.h"

#include <atomic>

#include "configuration_index.h"
#include "interface_table.h"
#include "last_error.h"
#include "platform/win/heap.h"
#include "platform/win/message_box.h"

namespace quorrel {
namespace {

std::atomic<bool> g_refused{false};
std::atomic<win::HANDLE> g_heap{nullptr};

bool processorHasSse2() {
#if defined(__x86_64__) || defined(__i386__)
    // __builtin_cpu_init must run before __builtin_cpu_supports can report features. On other
    // architectures the check always passes.
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
#else
    return true;
#endif
}

CP_Quorrel_2App& theApp() {
    static CP_Quorrel_2App app;
    return app;
}

// Loading the library constructs the application object.
[[maybe_unused]] CP_Quorrel_2App& g_loaded = theApp();

}  // namespace

StartUpEnvironment SystemEnvironment() { return {processorHasSse2, win::GetProcessHeap, win::HeapAlloc}; }

CP_Quorrel_2App::CP_Quorrel_2App() {
    // The interface table exists before the application starts up and outlives it.
    InterfaceTable();
    g_refused.store(!InitInstance(SystemEnvironment()));
}

CP_Quorrel_2App::~CP_Quorrel_2App() { ExitInstance(); }

bool CP_Quorrel_2App::InitInstance(const StartUpEnvironment& environment) {
    ErrorLock();
    if (!environment.processorHasSse2()) {
        win::MessageBoxA(nullptr, "CPU is not supported", "Quorrel", win::MB_ICONERROR | win::MB_OK);
        return false;
    }
    const win::HANDLE heap = environment.getProcessHeap();
    // A null process heap refuses the library before anything is stored, so LibraryHeap keeps its
    // earlier value.
    if (!heap) return false;
    g_heap.store(heap);
    // The heap is stored before the record is allocated, so a failed allocation leaves LibraryHeap
    // set while the library is refused.
    if (!AllocateLastError(heap, environment.allocate)) return false;
    // The index is built only after every check has passed.
    BuildConfigurationIndex();
    return true;
}

void CP_Quorrel_2App::ExitInstance() {
    ReleaseLastError();
    g_heap.store(nullptr);
}

bool LibraryRefused() { return g_refused.load(); }

win::HANDLE LibraryHeap() { return g_heap.load(); }

bool RestartForTesting(const StartUpEnvironment& environment) {
    CP_Quorrel_2App& app = theApp();
    // The earlier start-up's record is released and the heap cleared before the new environment is
    // tried.
    app.ExitInstance();
    const bool started = app.InitInstance(environment);
    g_refused.store(!started);
    return started;
}

}  // namespace quorrel
