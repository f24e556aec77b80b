#pragma once
// The worker thread of one device object. A caller (under the slot lock) hands
// work over by signalling an event; the thread's wait loop runs the transport's
// hook for it and signals back. Work is handed over only through the events:
// the caller prepares everything before it sets an event and reads results
// only after the answering event.
#include <cstdint>

#include "platform/win/handle.h"
#include "platform/win/thread_base.h"

class CDeviceThread : public win::CThreadBase {
public:
    static constexpr int kMaxChannelEvents = 50;
    // Quit, start, transfer, reconfigure, then the channel events: within the
    // platform's 64.
    static constexpr int kFixedWaitHandles = 4;
    static constexpr int kWaitHandleCount = kFixedWaitHandles + kMaxChannelEvents;
    // Pause after the thread is started, and after a failed wait before it ends.
    static constexpr uint32_t kStartPauseMs = 10;
    static constexpr uint32_t kWaitFailedPauseMs = 500;

    CDeviceThread();
    // Stops a thread that still runs and waits for it, then deletes the
    // channel events and the six events.
    ~CDeviceThread() override;

    // Sets the quit event.
    bool StopThread() override;
    // The wait loop; its result is the thread's exit code.
    int EventLoop() override;
    // Rebuilds the channel events for the count the transport asks for (at
    // most 50), after its pending I/O was cancelled, and arms them in
    // ascending order.
    virtual bool OnReconfigure();

    // Set by the loop (or the transport's hook) when an acquisition's transfer
    // is complete; cleared by StartAcquisition. Callers wait on it.
    win::HANDLE AcquisitionDoneEvent() const { return acquisitionDoneEvent; }

    // Transport hooks, run on the worker thread.
    virtual bool OnStartAcquisition() = 0;
    // The loop signals acquisition done afterwards, whatever the hook answered.
    virtual bool OnTransferComplete() = 0;
    virtual bool ArmChannelEvent(int channel) = 0;
    // The loop re-arms the channel afterwards; it never clears channel events.
    virtual bool OnChannelEvent(int channel) = 0;
    virtual bool GetChannelEventCount(uint8_t* count) = 0;
    // Also run by the closing thread, so that a hook waiting for I/O returns.
    virtual bool CancelPendingIo() = 0;

protected:
    // Starts the thread when there is none yet, then pauses 10 ms. The quit
    // event is cleared before the thread runs, so a stop that follows the start
    // at once is never lost.
    bool StartWorkerThread();
    // A pause of a hook on the time source: false when the quit event ended it
    // early. Every hook that pauses uses it, so that a stop is never held up.
    bool PauseUnlessQuit(uint32_t milliseconds);

    win::HANDLE quitEvent;
    win::HANDLE startEvent;
    win::HANDLE acquisitionDoneEvent;
    win::HANDLE transferEvent;
    win::HANDLE reconfigureEvent;
    win::HANDLE reconfigureDoneEvent;
    // Changed only on the worker thread, inside OnReconfigure.
    win::HANDLE channelEvents[kMaxChannelEvents];
    win::HANDLE waitHandles[kWaitHandleCount];
    uint8_t channelEventCount;
    uint8_t createdChannelEventCount;
};
