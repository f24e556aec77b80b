// Boards that stall or cut their answers, through the exports: every request
// ends within its limit on the time source, a close from another thread ends
// a stalled acquisition at once, and a short answer is never a spectrum.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/kdriver/device_io.h"
#include "platform/win/time.h"
#include "quorrel/quorrel_acquisition.h"
#include "quorrel/quorrel_lifecycle.h"
#include "quorrel/quorrel_parameters.h"
#include "quorrel/quorrel_raw_data.h"
#include "board_light.h"
#include "recorded_error.h"
#include "usb_core_fixture.h"

using sim::board::code::kAcquire;
using sim::board::code::kIdentify;

namespace {

constexpr int32_t kTimedOut = 0x1000000 + 121;  // ERROR_SEM_TIMEOUT
constexpr int32_t kReadFault = 0x1000000 + 30;  // ERROR_READ_FAULT

class StalledBoardTest : public UsbCoreTest {
protected:
    void TearDown() override {
        if (record_) Quorrel_FreeRawData(&record_);
        UsbCoreTest::TearDown();
    }
    // Opened, initialised, 20 ms and a record on channel 1.
    void OnLine(int type, int id) {
        ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, type, id), 0) << lastRecorded();
        ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, id), 0) << lastRecorded();
        ASSERT_EQ(Quorrel_AllocRawData(&record_), 0);
        ASSERT_EQ(Quorrel_ParaSetMapping(&record_, 1, id), 0) << lastRecorded();
        double ms = 20.0;
        ASSERT_EQ(Quorrel_ParaSetIntegrationTime(&ms, id), 0) << lastRecorded();
    }
    std::vector<double> Stored() {
        std::vector<double> values(2048, -1.0);
        EXPECT_EQ(Quorrel_GetStoredRawData(&record_, values.data()), 0);
        return values;
    }
    QuorrelRawDataHandle record_ = nullptr;
};

TEST_F(StalledBoardTest, AnIdentifyRequestWithoutAnswerEndsTheOpenWithinItsLimit) {
    sim::board::Board* board = AddUsb(6, "1", 1);
    board->StallNext(kIdentify);
    // On the case's clock, 20 times faster than real time.
    EXPECT_EQ(Quorrel_OpenOperationElectronicsDevice(0, 6, 1), -1);
    EXPECT_EQ(lastRecorded().code, 301);
    EXPECT_TRUE(board->WaitForCancels(kIdentify, 1));
    EXPECT_FALSE(board->IsOpen());
    // The board answers the next open.
    EXPECT_EQ(Quorrel_OpenOperationElectronicsDevice(0, 6, 1), 0) << lastRecorded();
    EXPECT_EQ(Quorrel_CloseOperationElectronics(1), 0);
}

TEST_F(StalledBoardTest, AStalledAcquisitionFailsWithATimeOutAndTheInterfaceMeasuresOn) {
    const struct {
        const char* name;
        int type;
        int id;
    } cases[] = {{"USB, synchronous", 6, 1}, {"PCI, overlapped", 4, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::board::Board* board = c.type == 4 ? AddBoard(4, "slot") : AddUsb(6, "1", 1);
        OnLine(c.type, c.id);
        ASSERT_EQ(Quorrel_GetSpectra(c.id), 0) << lastRecorded();
        board->StallNext(kAcquire);
        {
            win::FastTimeSource fast(1000);
            EXPECT_EQ(Quorrel_GetSpectra(c.id), -1);
            EXPECT_EQ(lastRecorded(), (Recorded{3, 303, kTimedOut, c.id}));
            // 20 ms, the deleting time and the transfer, and the margin; no external trigger.
            const std::vector<uint32_t> waits = fast.Waits();
            EXPECT_TRUE(std::any_of(waits.begin(), waits.end(), [](uint32_t ms) { return ms >= 5070 && ms < 5200; }));
        }
        EXPECT_TRUE(board->WaitForCancels(kAcquire, 1));
        EXPECT_EQ(Quorrel_GetSpectra(c.id), 0) << lastRecorded();
        EXPECT_EQ(Quorrel_CloseOperationElectronics(c.id), 0);
        Quorrel_FreeRawData(&record_);
    }
}

TEST_F(StalledBoardTest, ACloseFromAnotherThreadEndsAStalledAcquisitionAtOnce) {
    sim::board::Board* board = AddUsb(6, "1", 1);
    OnLine(6, 1);
    // A clock that stands still: the acquisition's own limit never comes.
    win::SteppedTimeSource still;
    board->StallNext(kAcquire);
    std::atomic<int32_t> result{1};
    std::thread acquiring([&] { result = Quorrel_GetSpectra(0); });
    ASSERT_TRUE(board->WaitForRequests(kAcquire, 1));
    EXPECT_EQ(Quorrel_CloseOperationElectronics(1), 0) << lastRecorded();
    acquiring.join();
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(board->IsOpen());
}

TEST_F(StalledBoardTest, AShortAnswerToAnAcquisitionFailsAndLeavesTheSpectrum) {
    sim::board::Board* board = AddUsb(6, "1", 1);
    OnLine(6, 1);
    ASSERT_EQ(Quorrel_GetSpectra(0), 0) << lastRecorded();
    ASSERT_EQ(Stored()[0], 1234.0);
    board->SetSpectrum(LightWithPeak(2000.0, 0.0));
    for (const size_t bytes : {size_t{100}, size_t{0}}) {
        SCOPED_TRACE(bytes);
        board->ShortenNextAnswer(kAcquire, bytes);
        EXPECT_EQ(Quorrel_GetSpectra(0), -1);
        EXPECT_EQ(lastRecorded(), (Recorded{3, 303, kReadFault, 1}));
        const std::vector<double> values = Stored();
        EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](double v) { return v == 1234.0; }));
    }
    ASSERT_EQ(Quorrel_GetSpectra(0), 0) << lastRecorded();
    EXPECT_EQ(Stored()[0], 2000.0);
    EXPECT_EQ(Quorrel_CloseOperationElectronics(1), 0);
}

TEST_F(StalledBoardTest, TheExposureSearchFindsTheLongestTimeWithoutOverflowAboveTheShortest) {
    // The shortest time is 11.1 ms; the counts are 1000 plus the light per ms.
    const struct {
        double countsPerMs;
        int32_t result;
        int lowest, highest;  // the time found
    } cases[] = {
        {2000.0, 0, 14, 15},   // 12 ms gives 25000, 14 ms 29000, 16 ms clips
        {4000.0, -5, 0, 0},    // clips even at the shortest time
        {100.0, -3, 0, 0},     // never clips up to 100 ms
    };
    sim::board::Board* board = AddUsb(6, "1", 1);
    OnLine(6, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.countsPerMs);
        board->SetSpectrum(LightWithPeak(1000.0, c.countsPerMs));
        int32_t time = -1;
        EXPECT_EQ(Quorrel_DetermineMaxIntensity(1, 100, &time, nullptr, 1), c.result) << lastRecorded();
        if (c.result == 0) {
            EXPECT_GE(time, c.lowest);
            EXPECT_LE(time, c.highest);
        }
    }
    EXPECT_EQ(Quorrel_CloseOperationElectronics(1), 0);
}

TEST_F(StalledBoardTest, AcquisitionsOverAllAndOverTheActiveInterfacesFromTwoThreadsBothGoOn) {
    AddUsb(6, "1", 1);
    AddUsb(6, "2", 2);
    QuorrelRawDataHandle second = nullptr;
    OnLine(6, 1);
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, 6, 2), 0) << lastRecorded();
    ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, 2), 0) << lastRecorded();
    ASSERT_EQ(Quorrel_AllocRawData(&second), 0);
    ASSERT_EQ(Quorrel_ParaSetMapping(&second, 1, 2), 0) << lastRecorded();
    // Interface 1 out of the active ones: its shutter still moves with id 0.
    ASSERT_EQ(Quorrel_SetInterfaceInActive(1), 0) << lastRecorded();
    constexpr int kRounds = 30;
    std::atomic<int> failures{0};
    std::thread all([&] {
        for (int i = 0; i < kRounds; ++i)
            if (Quorrel_GetSpectra(-1) != 0) ++failures;
    });
    for (int i = 0; i < kRounds; ++i)
        if (Quorrel_GetSpectra(0) != 0) ++failures;
    all.join();
    EXPECT_EQ(failures, 0) << lastRecorded();
    EXPECT_EQ(Quorrel_FreeRawData(&second), 0);
    for (int id : {1, 2}) EXPECT_EQ(Quorrel_CloseOperationElectronics(id), 0);
}

}  // namespace
