// Acquisitions, their completion and status words, and the faults a board
// can show during a request, on both ways a request completes.
#include <chrono>

#include "kernel_fixture.h"
#include "platform/win/registry.h"
#include "platform/win/time_source.h"

using namespace quorrel;
using sim::board::code::kAcquire;
using sim::board::code::kWriteParameters;

namespace {

// The info the device records when its board disappears: 0x1000000 plus the system error for a
// disconnected device. The incomplete-I/O case uses the same form.
constexpr int32_t kRemoved = 0x1000000 + static_cast<int32_t>(win::ERROR_DEVICE_NOT_CONNECTED);

// Runs each case once per completion: synchronous on class 6 and overlapped on class 4.
class AcquireOnBothPaths : public KernelBoardTest, public ::testing::WithParamInterface<Completion> {};

INSTANTIATE_TEST_SUITE_P(Kernel, AcquireOnBothPaths, ::testing::Values(kSynchronous, kOverlapped),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts the AroundIoControl calls for one request code that came after the request, one per
// completion the device handled.
size_t afterCalls(TestKernelDevice& d, uint32_t code) {
    size_t n = 0;
    for (const auto& call : d.AroundCalls()) n += call.code == code && call.after;
    return n;
}

TEST_P(AcquireOnBothPaths, AnAcquisitionReleasesTheDoneEventWithTheBoardsCountsInScanData) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(GetParam(), &board);
    // The answer comes a second after the board declared the request pending,
    // on a clock a hundred times faster than real time.
    win::FastTimeSource clock(100);
    board->SetSlow(1000, kAcquire);
    ASSERT_TRUE(d.Acquire()) << ErrorText(d.Error());
    ASSERT_EQ(board->Requests(kAcquire).size(), 1u);
    // spectrumPixels counts of the dark level, in hundredths.
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(d.block.scanData[i], 123400) << i;
    EXPECT_EQ(d.block.scanData[2048], 0);
    EXPECT_EQ(d.Error().level, 0);
    // A synchronous acquisition ends inside the request and once more when the
    // worker sees the transfer event: the repeat gives the same result.
    EXPECT_EQ(afterCalls(d, kAcquire), GetParam().overlapped ? 1u : 2u);

    // The next one runs the same way.
    ASSERT_TRUE(d.Acquire());
    EXPECT_EQ(board->Requests(kAcquire).size(), 2u);
}

// Outside the scan-counting work modes the query fails with 5/506/805. After parameter 21 is set
// to 7, it returns the counters from the block, and either pointer may be null.
TEST_F(KernelBoardTest, ScanCountersComeFromTheLastAcquisitionInTheWorkModesThatCountScans) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(kSynchronous, &board);
    ASSERT_TRUE(d.Acquire());
    ASSERT_TRUE(d.Acquire());
    int a = -1, b = -1;
    EXPECT_FALSE(d.GetScanCounters(&a, &b));
    EXPECT_EQ(ErrorText(d.Error()), "5/506/805");
    ASSERT_TRUE(d.SetParameterInt(21, 7, 0));
    ASSERT_TRUE(d.GetScanCounters(&a, nullptr));
    EXPECT_EQ(a, d.block.scanCounterA);
    EXPECT_NE(a, 0);
    ASSERT_TRUE(d.GetScanCounters(nullptr, &b));
    EXPECT_EQ(b, d.block.scanCounterB);
}

// A status word the board reports, with the error level expected when warnings use mask 7 and when
// they use mask 0. For example, 195 gives 51 with warnings on and 0 with them off, while 194 and
// 197 give 51 and 300 gives 50 either way. A nonzero level carries the status as its code and info
// 0.
struct StatusCase {
    uint16_t status;
    int32_t levelWarningsOn;
    int32_t levelWarningsOff;
};

TEST_P(AcquireOnBothPaths, StatusWordsGiveTheirWarningsAsTheWarningsAreEnabled) {
    const StatusCase cases[] = {
        {0, 0, 0},      {194, 51, 51}, {195, 51, 0}, {196, 51, 0}, {197, 51, 51},
        {198, 50, 0},   {199, 50, 0},  {300, 50, 50}, {1, 50, 50},
    };
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(GetParam(), &board);
    for (const bool on : {true, false}) {
        ASSERT_TRUE(d.EnableWarnings(on ? 7 : 0));
        for (const StatusCase& c : cases) {
            board->SetAcquisitionStatus(c.status, 1);
            // A warning still counts as an acquisition that worked.
            EXPECT_TRUE(d.Acquire());
            const int32_t level = on ? c.levelWarningsOn : c.levelWarningsOff;
            EXPECT_EQ(d.Error().level, level) << c.status << (on ? " on" : " off");
            EXPECT_EQ(d.Error().code, level ? c.status : 0) << c.status;
            EXPECT_EQ(d.Error().info, 0) << c.status;
        }
    }
}

// Board code 113 and info 7 come back as a level 1 error. The following acquisition succeeds and
// leaves level 0.
TEST_P(AcquireOnBothPaths, ADriverErrorIsALevelOneErrorWithTheBoardsCodeAndInfo) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(GetParam(), &board);
    board->SetDriverError(kAcquire, 113, 7);
    EXPECT_FALSE(d.Acquire());
    EXPECT_EQ(ErrorText(d.Error()), "1/113/7");
    // The next acquisition is clean again.
    EXPECT_TRUE(d.Acquire());
    EXPECT_EQ(d.Error().level, 0);
}

// Once the board is gone, both the acquisition and a later parameter write fail with 3/303 and the
// disconnected-device info. Close still succeeds.
TEST_P(AcquireOnBothPaths, ABoardRemovedDuringAnAcquisitionGivesTheDeviceError) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(GetParam(), &board);
    board->RemoveDuringNext(kAcquire);
    EXPECT_FALSE(d.Acquire());
    EXPECT_EQ(ErrorText(d.Error()), "3/303/" + std::to_string(kRemoved));
    EXPECT_FALSE(d.WriteParameters(false));
    EXPECT_EQ(ErrorText(d.Error()), "3/303/" + std::to_string(kRemoved));
    EXPECT_TRUE(d.Close());
}

// StartAcquisition returns while the request is held. Close has to cancel it, let the board see
// the cancel, drop the transfer buffer and let the worker thread exit.
TEST_P(AcquireOnBothPaths, AStalledAcquisitionIsCancelledByTheClose) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(GetParam(), &board);
    board->StallNext(kAcquire);
    ASSERT_TRUE(d.StartAcquisition(1));
    ASSERT_TRUE(board->WaitForRequests(kAcquire, 1));
    // On the synchronous path the worker is blocked inside the request.
    ASSERT_TRUE(d.Close()) << ErrorText(d.Error());
    EXPECT_TRUE(board->WaitForCancels(kAcquire, 1));
    EXPECT_FALSE(d.IsOpen());
    EXPECT_EQ(d.transferBuffer, nullptr);
    EXPECT_EQ(d.GetState(), win::CThreadBase::kStateExited);
}

// On the overlapped path a request that stays pending fails the write with the incomplete-I/O
// info, but only after the board has seen its cancel.
TEST_F(KernelBoardTest, ARequestPendingOutOfTurnIsCancelledAndAwaitedBeforeItFails) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(kOverlapped, &board);
    board->PendOutOfTurn(kWriteParameters);
    // Its answer would come an hour later, into the transfer buffer.
    board->SetSlow(3'600'000, kWriteParameters);
    EXPECT_FALSE(d.WriteParameters(false));
    EXPECT_EQ(ErrorText(d.Error()), "3/303/" + std::to_string(0x1000000 + win::ERROR_IO_INCOMPLETE));
    EXPECT_TRUE(board->WaitForCancels(kWriteParameters, 1));
    // The buffer may move now: nothing writes into the old one any more.
    board->PendOutOfTurn(kWriteParameters, false);
    board->SetSlow(0, kWriteParameters);
    ASSERT_TRUE(d.ResizeTransferBuffer(4000, false));
    EXPECT_TRUE(d.WriteParameters(false)) << ErrorText(d.Error());
    EXPECT_EQ(board->Requests(kWriteParameters).back().length, 33600u + 8000u);
}

// Parameter 16 is set to 100 before work mode 2 and to 300 after it, and the asserts show averages
// kept at 100 and burstCount at 300. Suspending sends 100 scans in mode 1; resuming sends 300 in
// mode 2.
TEST_F(KernelBoardTest, BurstModeIsSuspendedForADarkAcquisitionAndResumedAfterwards) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(kSynchronous, &board);
    ASSERT_TRUE(d.SetParameterInt(16, 100, 0));
    ASSERT_TRUE(d.SetParameterInt(15, 2, 0));
    ASSERT_TRUE(d.SetParameterInt(16, 300, 0));
    ASSERT_EQ(d.burstCount, 300);
    ASSERT_EQ(d.averages, 100);
    // The setters put the values into the block; the write sends them.
    ASSERT_TRUE(d.WriteParameters(false));
    EXPECT_EQ(board->Parameters()->scanCount, 300);
    EXPECT_EQ(board->Parameters()->workMode, 2);

    ASSERT_TRUE(d.SuspendBurstMode());
    EXPECT_EQ(board->Parameters()->scanCount, 100);
    EXPECT_EQ(board->Parameters()->workMode, 1);
    EXPECT_EQ(d.workMode, 1);
    ASSERT_TRUE(d.ResumeBurstMode());
    EXPECT_EQ(board->Parameters()->scanCount, 300);
    EXPECT_EQ(board->Parameters()->workMode, 2);
    // Resuming without a suspended burst sends nothing.
    const size_t writes = board->Requests(kWriteParameters).size();
    EXPECT_TRUE(d.ResumeBurstMode());
    EXPECT_EQ(board->Requests(kWriteParameters).size(), writes);

    // A dark acquisition runs as averaging.
    ASSERT_TRUE(d.Acquire(0)) << ErrorText(d.Error());
    const auto acquisitions = board->Requests(kAcquire);
    ASSERT_EQ(acquisitions.size(), 1u);
    EXPECT_EQ(acquisitions[0].fields.workMode, 1);
    EXPECT_EQ(acquisitions[0].fields.scanCount, 100);
    ASSERT_TRUE(d.ResumeBurstMode());
    EXPECT_EQ(board->Parameters()->workMode, 2);
}

// While locked, the write, the trigger delay and the warning mask all return true but send
// nothing. The unlock sends one write that carries the delay of 5 and the warning-1 flag. A second
// unlock fails with 5/508/808 and sends nothing.
TEST_F(KernelBoardTest, WhileTheParametersAreLockedNothingIsSentAndTheUnlockSendsOneWrite) {
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(kSynchronous, &board);
    ASSERT_TRUE(d.ParaLock(0));
    EXPECT_TRUE(d.WriteParameters(false));
    EXPECT_TRUE(d.ParaSetTriggerDelay(5));
    EXPECT_TRUE(d.EnableWarnings(1));
    EXPECT_TRUE(board->Requests().empty());
    ASSERT_TRUE(d.ParaUnlock(0));
    const auto writes = board->Requests(kWriteParameters);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].fields.triggerDelay, 5);
    EXPECT_EQ(writes[0].fields.flags & kFlagWarning1Check, kFlagWarning1Check);
    EXPECT_FALSE(d.ParaUnlock(0));
    EXPECT_EQ(ErrorText(d.Error()), "5/508/808");
    EXPECT_EQ(board->Requests(kWriteParameters).size(), 1u);
}

TEST_F(KernelBoardTest, InSensorDemoModeAnAcquisitionEndsWithoutARequest) {
    win::HKEY key = nullptr;
    // The demo-mode value is written before the device is built and opened, so the device sees it
    // from the start. An acquisition then succeeds without any acquire request reaching the board.
    ASSERT_EQ(win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, "Software\\Norvik\\Quorrel\\Parameters", 0,
                                  win::KEY_ALL_ACCESS, &key, nullptr),
              win::ERROR_SUCCESS);
    const uint32_t interfaceOne = 1;
    ASSERT_EQ(win::RegSetValueEx(key, "Sensor-Demo-Mode", win::REG_DWORD,
                                 reinterpret_cast<const uint8_t*>(&interfaceOne), 4),
              win::ERROR_SUCCESS);
    win::RegCloseKey(key);
    sim::board::Board* board = nullptr;
    TestKernelDevice& d = Initialised(kSynchronous, &board);
    EXPECT_TRUE(d.Acquire()) << ErrorText(d.Error());
    EXPECT_TRUE(board->Requests(kAcquire).empty());
}

}  // namespace
