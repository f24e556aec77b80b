/*
 * Runs one worker thread whose wait loop turns signalled events into calls of the transport's
 * hooks. Callers set start, transfer or reconfigure. The loop runs the matching hook and clears
 * that event. For transfer and reconfigure it also sets the answering event. OnReconfigure, run
 * from the loop, puts the channel events into waitHandles after the four fixed ones, so the wait
 * covers more handles as the channel count grows.
 */
#include "device_thread.h"

#include "platform/win/events.h"
#include "platform/win/time.h"

CDeviceThread::CDeviceThread()
    : quitEvent(win::CreateEvent(true, false)),
      startEvent(win::CreateEvent(true, false)),
      acquisitionDoneEvent(win::CreateEvent(true, false)),
      transferEvent(win::CreateEvent(true, false)),
      reconfigureEvent(win::CreateEvent(true, false)),
      reconfigureDoneEvent(win::CreateEvent(true, false)),
      channelEvents{},
      waitHandles{},
      channelEventCount(0),
      createdChannelEventCount(0) {
    mode = kModeEventLoop;
}

CDeviceThread::~CDeviceThread() {
    if (HasThread()) {
        win::SetEvent(quitEvent);
        // The thread is joined before any handle is closed, because its wait loop still waits on
        // them.
        JoinThread(win::INFINITE);
    }
    for (win::HANDLE event : channelEvents) win::CloseHandle(event);
    for (win::HANDLE event :
         {reconfigureDoneEvent, reconfigureEvent, transferEvent, acquisitionDoneEvent, startEvent, quitEvent})
        win::CloseHandle(event);
}

bool CDeviceThread::StopThread() { return win::SetEvent(quitEvent); }

bool CDeviceThread::StartWorkerThread() {
    if (HasThread()) return true;
    // A quit left set by an earlier StopThread would otherwise end the new loop at its first wait.
    win::ResetEvent(quitEvent);
    if (!CreateThread()) return false;
    win::Sleep(kStartPauseMs);
    return true;
}

bool CDeviceThread::PauseUnlessQuit(uint32_t milliseconds) {
    return win::WaitForSingleObject(quitEvent, milliseconds) == win::WAIT_TIMEOUT;
}

int CDeviceThread::EventLoop() {
    waitHandles[0] = quitEvent;
    waitHandles[1] = startEvent;
    waitHandles[2] = transferEvent;
    waitHandles[3] = reconfigureEvent;
    for (;;) {
        SetState(kStateIdle);
        // When several handles are signalled, the wait returns the lowest index, so quit beats
        // every other request. With 3 channel events, 7 handles are waited on and index 5 is
        // channel 1.
        const uint32_t result =
            win::WaitForMultipleObjects(kFixedWaitHandles + channelEventCount, waitHandles, false, win::INFINITE);
        if (result == win::WAIT_FAILED) {
            win::Sleep(kWaitFailedPauseMs);
            return ExitInstance();
        }
        const uint32_t index = result - win::WAIT_OBJECT_0;
        if (index == 0) return ExitInstance();
        if (index == 1) {
            SetState(kStateStartRequest);
            // Start is cleared before its hook runs, so a start set during the hook runs it again.
            // Transfer and reconfigure are cleared only after their hooks.
            win::ResetEvent(startEvent);
            OnStartAcquisition();
        } else if (index == 2) {
            OnTransferComplete();
            win::ResetEvent(transferEvent);
            win::SetEvent(acquisitionDoneEvent);
        } else if (index == 3) {
            OnReconfigure();
            win::ResetEvent(reconfigureEvent);
            win::SetEvent(reconfigureDoneEvent);
        } else if (index < static_cast<uint32_t>(kFixedWaitHandles + channelEventCount)) {
            const int channel = static_cast<int>(index) - kFixedWaitHandles;
            OnChannelEvent(channel);
            ArmChannelEvent(channel);
        }
    }
}

bool CDeviceThread::OnReconfigure() {
    // The count takes effect only with the events built for it, so a failed
    // cancel leaves the loop waiting on the handles it has.
    uint8_t count = 0;
    if (!GetChannelEventCount(&count) || count > kMaxChannelEvents) return false;
    if (!CancelPendingIo()) return false;
    channelEventCount = count;
    // Example: 3 events were built and the count is now 1. Slots 1 and 2 are closed and nulled.
    // All 50 wait slots are copied, though only the first 4 + count are waited on.
    if (channelEventCount != createdChannelEventCount) {
        for (int k = 0; k < kMaxChannelEvents; ++k) {
            if (k < channelEventCount && !channelEvents[k]) {
                channelEvents[k] = win::CreateEvent(true, false);
            } else if (k >= channelEventCount && channelEvents[k]) {
                win::CloseHandle(channelEvents[k]);
                channelEvents[k] = nullptr;
            }
            waitHandles[kFixedWaitHandles + k] = channelEvents[k];
        }
        createdChannelEventCount = channelEventCount;
    }
    // Arming runs even when the count is unchanged. The first failure stops the arming of later
    // channels, and the loop still signals reconfigure done.
    for (int k = 0; k < channelEventCount; ++k)
        if (!ArmChannelEvent(k)) return false;
    return true;
}
