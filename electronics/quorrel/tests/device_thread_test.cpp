/*
 * Drives DummyTransport's worker thread against QuorrelTest's recording clock: starting and
 * stopping the thread, waiting for acquisitions, rebuilding the per-channel events it waits on,
 * and the failure paths of idle waits, stops and broken waits. The device logs each hook call as a
 * string, so the order of the start, transfer, cancel, arm and event calls is checked directly.
 * The clock records every pause and wait, so timing is checked without sleeping. Errors are read
 * back through the device's error record.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_devices.h"

using namespace quorrel;

namespace {

using Log = std::vector<std::string>;

class Worker : public QuorrelTest {
protected:
    // Started and idle, with the record of the start cleared.
    void Initialize() {
        ASSERT_TRUE(device.InitializeOperationElectronics(0));
        ASSERT_TRUE(device.WaitUntilIdle());
        // Clearing the clock's records after the start keeps the start pause out of each test's
        // expected pauses.
        clock.ClearRecords();
    }
    void ExpectRecord(int32_t level, int32_t code, int32_t info) {
        const DeviceErrorRecord* r = device.GetErrorRecord();
        EXPECT_EQ(r->level, level);
        EXPECT_EQ(r->code, code);
        EXPECT_EQ(r->info, info);
    }

    DummyTransport device;
};

TEST_F(Worker, TransferReleasesTheWaitWithIsAcquisitionOkWhateverTheHookAnswered) {
    Initialize();
    for (bool transferResult : {true, false}) {
        for (bool acquisitionOk : {true, false}) {
            SCOPED_TRACE(testing::Message() << "transfer " << transferResult << ", acquisition ok " << acquisitionOk);
            device.transferResult = transferResult;
            device.acquisitionOk = acquisitionOk;
            device.ClearLog();
            device.Start();
            // The caller's wait returns acquisitionOk for all four combinations; transferResult
            // changes nothing the caller sees.
            EXPECT_EQ(device.WaitForAcquisition(), acquisitionOk);
            EXPECT_EQ(device.Log(), (Log{"start", "transfer"}));
        }
    }
}

TEST_F(Worker, ReconfiguresToFiftyChannelEventsAndBackToNoneAndRefusesFiftyOne) {
    Initialize();
    // Reconfigure returns whether the request was served, while lastReconfigureResult holds
    // whether the new count was accepted.
    ASSERT_TRUE(device.Reconfigure(50));
    EXPECT_TRUE(device.lastReconfigureResult);
    // A rebuild first logs the count, then cancels the old events, then arms each new event in
    // index order.
    Log expected{"count", "cancel"};
    for (int k = 0; k < 50; ++k) expected.push_back("arm " + std::to_string(k));
    EXPECT_EQ(device.Log(), expected);
    EXPECT_EQ(device.ChannelEventCount(), 50);
    EXPECT_EQ(device.CreatedChannelEventCount(), 50);
    std::vector<win::HANDLE> built;
    for (int k = 0; k < 50; ++k) {
        ASSERT_NE(device.ChannelEventHandle(k), nullptr) << k;
        // Channel event k sits at wait slot 4 + k, after the loop's four fixed handles.
        EXPECT_EQ(device.WaitHandle(4 + k), device.ChannelEventHandle(k)) << k;
        built.push_back(device.ChannelEventHandle(k));
    }

    // The last of the 54 handles is waited on: its event runs the hook, then re-arms it.
    device.ClearLog();
    device.SignalChannel(49);
    // The event is served on the worker thread, so WaitForLog blocks until the worker has logged
    // two entries.
    device.WaitForLog(2);
    EXPECT_EQ(device.Log(), (Log{"event 49", "arm 49"}));

    device.ClearLog();
    ASSERT_TRUE(device.Reconfigure(0));
    EXPECT_TRUE(device.lastReconfigureResult);
    EXPECT_EQ(device.Log(), (Log{"count", "cancel"}));
    EXPECT_EQ(device.ChannelEventCount(), 0);
    EXPECT_EQ(device.CreatedChannelEventCount(), 0);
    for (int k = 0; k < 50; ++k) {
        EXPECT_EQ(device.ChannelEventHandle(k), nullptr) << k;
        EXPECT_EQ(device.WaitHandle(4 + k), nullptr) << k;
        // SetEvent fails on every kept handle, which shows the old events were closed and not
        // merely dropped from the table.
        EXPECT_FALSE(win::SetEvent(built[k])) << "event " << k << " still exists";
    }

    // More than 50 is refused before anything is cancelled or built.
    device.ClearLog();
    ASSERT_TRUE(device.Reconfigure(51));
    // The request is still served, so Reconfigure returns true; only the result flag reports the
    // refusal.
    EXPECT_FALSE(device.lastReconfigureResult);
    EXPECT_EQ(device.Log(), (Log{"count"}));
    EXPECT_EQ(device.ChannelEventCount(), 0);

    // The loop goes on waiting on its four fixed events.
    device.ClearLog();
    device.Start();
    EXPECT_TRUE(device.WaitForAcquisition());
    EXPECT_EQ(device.Log(), (Log{"start", "transfer"}));
}

TEST_F(Worker, ChannelEventRunsItsHookThenRearmsIt) {
    Initialize();
    ASSERT_TRUE(device.Reconfigure(3));
    device.ClearLog();
    device.SignalChannel(1);
    device.WaitForLog(2);
    device.SignalChannel(0);
    // Each signal is awaited before the next one is sent, so the log order follows the signal
    // order.
    device.WaitForLog(4);
    EXPECT_EQ(device.Log(), (Log{"event 1", "arm 1", "event 0", "arm 0"}));
}

TEST_F(Worker, StartsWithItsPauseAndEndsInStateElevenWhenStopped) {
    EXPECT_EQ(device.GetState(), win::CThreadBase::kStateConstructed);
    ASSERT_TRUE(device.InitializeOperationElectronics(0));
    // Initialization pauses once, for kStartPauseMs.
    EXPECT_EQ(clock.Pauses(), (std::vector<uint32_t>{CDeviceThread::kStartPauseMs}));
    EXPECT_TRUE(device.WaitUntilIdle());
    EXPECT_TRUE(device.Close());
    EXPECT_FALSE(device.HasThread());
    EXPECT_EQ(device.GetState(), win::CThreadBase::kStateExited);
    EXPECT_EQ(device.GetExitCode(), 0u);
    // Closing cancels the channel events, which is the only hook call logged.
    EXPECT_EQ(device.Log(), (Log{"cancel"}));
}

TEST_F(Worker, StoppingADeviceWhoseThreadNeverStartedDoesNotWait) {
    EXPECT_TRUE(device.Close());
    // With no thread there is nothing to stop: there is no wait, no pause and no hook call.
    EXPECT_TRUE(clock.Waits().empty());
    EXPECT_TRUE(clock.Pauses().empty());
    EXPECT_TRUE(device.Log().empty());
    // Nor does a caller wait for an acquisition that no thread could serve.
    EXPECT_FALSE(device.WaitForAcquisition());
    ExpectRecord(kLevelNotDone, kCodeAcqThread, 0);
}

TEST_F(Worker, AStopRightAfterTheStartIsNeverLost) {
    // Twenty start/stop pairs run back to back, and each stop must reach its thread even when it
    // arrives before the thread has run.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(device.StartWorkerThread());
        ASSERT_TRUE(device.StopWorkerThread()) << i;
    }
}

TEST_F(Worker, WaitUntilIdleOnAThreadThatNeverIdlesYieldsThenPauses312TimesAndFails) {
    Initialize();
    device.startHook = DummyTransport::StartHook::BlockUntilQuit;
    device.Start();
    // The hook sets hookEntered once it blocks, so the state read next is taken while the start
    // request is still running.
    ASSERT_EQ(win::WaitForSingleObject(device.hookEntered, win::INFINITE), win::WAIT_OBJECT_0);
    EXPECT_EQ(device.GetState(), win::CThreadBase::kStateStartRequest);
    clock.ClearRecords();
    EXPECT_FALSE(device.WaitUntilIdle());
    // The expected pauses are one 0 ms yield followed by kIdlePolls pauses of kIdlePollMs, after
    // which WaitUntilIdle gives up.
    std::vector<uint32_t> expected{0};
    expected.insert(expected.end(), win::CThreadBase::kIdlePolls, win::CThreadBase::kIdlePollMs);
    EXPECT_EQ(clock.Pauses(), expected);
    // BlockUntilQuit returns on the quit request, so the close still succeeds.
    EXPECT_TRUE(device.Close());
}

TEST_F(Worker, WaitUntilIdleOnAnExitedThreadGivesUpWithoutAPause) {
    Initialize();
    ASSERT_TRUE(device.Close());
    clock.ClearRecords();
    EXPECT_FALSE(device.WaitUntilIdle());
    // The exited thread is seen after the first 0 ms yield, with no further pause.
    EXPECT_EQ(clock.Pauses(), (std::vector<uint32_t>{0}));
}

// The stop ends the hook's long pause, the thread is joined, and the object
// is deleted only then (AddressSanitizer would see a use after free otherwise).
TEST_F(Worker, ADeviceBlockedInALongHookIsStoppedAndDeletedCleanly) {
    auto blocked = std::make_unique<DummyTransport>();
    ASSERT_TRUE(blocked->InitializeOperationElectronics(0));
    blocked->startHook = DummyTransport::StartHook::BlockUntilQuit;
    blocked->Start();
    ASSERT_EQ(win::WaitForSingleObject(blocked->hookEntered, win::INFINITE), win::WAIT_OBJECT_0);
    EXPECT_TRUE(blocked->Close());
    EXPECT_FALSE(blocked->HasThread());
    EXPECT_EQ(blocked->GetState(), win::CThreadBase::kStateExited);
    // The log is copied before the object is destroyed.
    const auto log = blocked->Log();
    EXPECT_EQ(log, (Log{"start", "cancel"}));
    blocked.reset();
}

TEST_F(Worker, AWorkerThatDoesNotEndFailsTheCloseAndKeepsItsObject) {
    Initialize();
    device.startHook = DummyTransport::StartHook::BlockIgnoringQuit;
    device.Start();
    ASSERT_EQ(win::WaitForSingleObject(device.hookEntered, win::INFINITE), win::WAIT_OBJECT_0);
    {
        // The generous bound passes quickly on a faster clock.
        win::FastTimeSource faster(10000);
        EXPECT_FALSE(device.Close());
        // Close waits once, for kWorkerStopTimeoutMs, and then reports failure.
        EXPECT_EQ(faster.Waits(), (std::vector<uint32_t>{CNorvikDevice::kWorkerStopTimeoutMs}));
    }
    // The failed close leaves a device-level close error and keeps both the thread and the
    // initialized state, so the object can be closed again.
    ExpectRecord(kLevelDevice, kCodeCloseFailed, 0);
    EXPECT_TRUE(device.HasThread());
    EXPECT_TRUE(device.IsInitialized());
    // Once the hook returns, the thread ends on the quit asked for, and a second close succeeds.
    win::SetEvent(device.releaseHook);
    EXPECT_TRUE(device.Close());
    EXPECT_EQ(device.GetState(), win::CThreadBase::kStateExited);
}

TEST_F(Worker, AFailedWaitEndsTheThreadAndTheCallersWaitWithAnAcquisitionThreadError) {
    Initialize();
    // BreakWait makes the worker's wait fail. The worker then pauses for kWaitFailedPauseMs and
    // exits, and the caller's pending wait returns false with a not-done acquisition-thread error.
    device.BreakWait();
    device.Start();
    EXPECT_FALSE(device.WaitForAcquisition());
    ExpectRecord(kLevelNotDone, kCodeAcqThread, 0);
    // JoinThread returns once the worker has exited by itself.
    EXPECT_TRUE(device.JoinThread(win::INFINITE));
    EXPECT_EQ(device.GetState(), win::CThreadBase::kStateExited);
    EXPECT_EQ(clock.Pauses(), (std::vector<uint32_t>{CDeviceThread::kWaitFailedPauseMs}));
    EXPECT_TRUE(device.Close());
}

}  // namespace
