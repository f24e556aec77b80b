// The PCI and PCI Express boards against emulated boards: opening the n-th
// board through the exports with the creators of types 4 and 11, the pending
// acquisition, the open request, and the channel requests with the
// acquisition-status callback.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "error_box.h"
#include "interface_table.h"
#include "kernel_fixture.h"
#include "pci_device.h"
#include "platform/win/message_box.h"
#include "quorrel/quorrel_lifecycle.h"
#include "recorded_error.h"
#include "test_devices.h"

using namespace quorrel;
using sim::board::code::kAcquire;
using sim::board::code::kChannelRequest;
using sim::board::code::kI2cTransfer;
using sim::board::code::kOpenRequest;

namespace {

// The name labels each instantiation and the type is passed to every open.
struct BoardClass {
    const char* name;
    int type;
};

class PciBoards : public KernelExportTest, public ::testing::WithParamInterface<BoardClass> {
protected:
    // The tests hold the slot lock from LockSlot while they use the returned device.
    CKMDrvDevice& Device(int id) { return *static_cast<CKMDrvDevice*>(InterfaceTable().DeviceAt(id)); }

    win::RecordingMessageSink sink;
};

INSTANTIATE_TEST_SUITE_P(Pci, PciBoards, ::testing::Values(BoardClass{"pci", kTypePci}, BoardClass{"pcie", kTypePciExpress}),
                         [](const auto& info) { return std::string(info.param.name); });

// Id n opens the n-th added board of the type. Opening id 2 first does not move id 1, and id 3
// fails with only two boards present.
TEST_P(PciBoards, InterfaceIdsOpenThePresentBoardsInOrderAndAnAcquisitionPends) {
    const int type = GetParam().type;
    sim::board::Board* first = AddBoard(type, "a");
    sim::board::Board* second = AddBoard(type, "b");
    ASSERT_TRUE(first && second);
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, type, 2), 0) << lastRecorded();
    EXPECT_TRUE(second->IsOpen());
    EXPECT_FALSE(first->IsOpen());
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, type, 1), 0) << lastRecorded();
    EXPECT_TRUE(first->IsOpen());
    EXPECT_EQ(Quorrel_OpenOperationElectronicsDevice(0, type, 3), -1);
    EXPECT_EQ(lastRecorded().code, 301);

    ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, 1), 0) << lastRecorded();
    auto slot = InterfaceTable().LockSlot(1);
    CKMDrvDevice& d = Device(1);
    // Only the first board receives the acquire request, and the wait ends with it; TripleOf
    // prints the error record on failure.
    ASSERT_TRUE(d.StartAcquisition(1));
    ASSERT_TRUE(first->WaitForRequests(kAcquire, 1));
    EXPECT_TRUE(d.WaitForAcquisition()) << TripleOf(*d.GetErrorRecord());
    EXPECT_TRUE(second->Requests(kAcquire).empty());
}

TEST_P(PciBoards, AFailingOpenRequestEndsTheOpenUnlessTheDeviceIsKept) {
    const int type = GetParam().type;
    sim::board::Board* board = AddBoard(type);
    ASSERT_NE(board, nullptr);
    // With first argument 4, the open request is sent and its failure ends the open with the
    // board's 77 and 5 and interface id 1.
    board->SetDriverError(kOpenRequest, 77, 5);
    EXPECT_EQ(Quorrel_OpenOperationElectronicsDevice(4, type, 1), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{1, 77, 5, 1}));
    // The board learns of the closed handle when its connection ends.
    for (int i = 0; i < 2000 && board->IsOpen(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(board->IsOpen());
    // Nothing was read from the closed board after the refused request.
    const std::vector<sim::board::RequestRecord> log = board->Requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().code, kOpenRequest);

    board->SetDriverError(kOpenRequest, 77, 5);
    // With first argument 6, the same failing open request does not end the open, which goes on to
    // I2C transfers.
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(6, type, 1), 0) << lastRecorded();
    EXPECT_TRUE(board->IsOpen());
    EXPECT_FALSE(board->Requests(kI2cTransfer).empty());
    ASSERT_EQ(Quorrel_CloseOperationElectronics(1), 0);

    // Without the flag no open request goes.
    board->ClearRequests();
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, type, 1), 0) << lastRecorded();
    EXPECT_TRUE(board->Requests(kOpenRequest).empty());
}

// What the acquisition-status callback was given.
struct Status {
    std::mutex lock;
    std::condition_variable changed;
    // error starts at -1 so that a callback passing 0 can be told apart from no call.
    int calls = 0;
    int32_t user = 0, word1 = 0, word2 = 0, error = -1;
    std::thread::id thread;
};
// A function-local static, built once and shared by the callback and every test, so SetUp resets
// calls.
Status& status() {
    static Status s;
    return s;
}
void onStatus(int32_t user, int32_t word1, int32_t word2, int32_t error) {
    Status& s = status();
    // Runs on the device's worker thread; the lock and notify_all let WaitForCalls see each call.
    std::lock_guard<std::mutex> g(s.lock);
    ++s.calls;
    s.user = user;
    s.word1 = word1;
    s.word2 = word2;
    s.error = error;
    s.thread = std::this_thread::get_id();
    s.changed.notify_all();
}

// The PCI board with its channel requests and worker open to the cases.
class ChannelBoard : public CPCIDevice {
public:
    // Closes a device that a failing test left open.
    ~ChannelBoard() override {
        if (IsOpen()) Close();
    }
    using CPCIDevice::channelEventCount;
    using CPCIDevice::channelRequestCount;
    using CPCIDevice::channelRequests;
    using CPCIDevice::StopWorkerThread;
    ErrorTriple Error() { return TripleOf(*GetErrorRecord()); }
};

class PciChannels : public KernelBoardTest {
protected:
    void SetUp() override {
        KernelBoardTest::SetUp();
        board = AddBoard(kTypePci);
        ASSERT_NE(board, nullptr);
        // The device is opened directly, not through the exports, so the tests reach its protected
        // channel members.
        ASSERT_TRUE(device.Open(1, kTypePci, 0, 0, 0, "")) << device.Error();
        ASSERT_TRUE(device.InitializeOperationElectronics(0)) << device.Error();
        std::lock_guard<std::mutex> g(status().lock);
        status().calls = 0;
    }
    void TearDown() override {
        device.Close();
        KernelBoardTest::TearDown();
    }
    // Waits about 2 s at least for the board to hold exactly count pending channel requests.
    bool WaitForPending(size_t count) {
        for (int i = 0; i < 2000; ++i) {
            if (board->PendingChannelRequests().size() == count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    int WaitForCalls(int calls) {
        Status& s = status();
        std::unique_lock<std::mutex> g(s.lock);
        // Gives up after 10 s and returns the count seen, which may be below the one asked for.
        s.changed.wait_for(g, std::chrono::seconds(10), [&] { return s.calls >= calls; });
        return s.calls;
    }

    sim::board::Board* board = nullptr;
    ChannelBoard device;
};

TEST_F(PciChannels, FiftyRequestsStayPendingAndAnEventReachesTheCallbackOnTheWorker) {
    // Parameter 23 sets the channel request count: 51 is refused with this triple, while 50 is
    // accepted and gives every request its own buffer.
    EXPECT_FALSE(device.SetParameterInt(23, 51, 0));
    EXPECT_EQ(device.Error(), (ErrorTriple{5, 505, 849}));
    ASSERT_TRUE(device.SetParameterInt(23, 50, 0)) << device.Error();
    EXPECT_EQ(device.channelRequestCount, 50);
    for (int i = 0; i < 50; ++i) EXPECT_NE(device.channelRequests[i].requestBuffer, nullptr) << i;
    // Quit, start, transfer and reconfigure, then the fifty channel events.
    EXPECT_EQ(CDeviceThread::kFixedWaitHandles + device.channelEventCount, 54);
    ASSERT_TRUE(WaitForPending(50));

    ASSERT_TRUE(device.ParaSet_CallBack_Acq_Status(onStatus, 1234));
    const size_t issued = board->Requests(kChannelRequest).size();
    // The callback gets the user value and both words with error 0, on a thread other than the
    // test's.
    ASSERT_TRUE(board->ChannelEvent(7, 0x11223344u, 0x55667788u));
    ASSERT_EQ(WaitForCalls(1), 1);
    {
        Status& s = status();
        std::lock_guard<std::mutex> g(s.lock);
        EXPECT_EQ(s.user, 1234);
        EXPECT_EQ(static_cast<uint32_t>(s.word1), 0x11223344u);
        EXPECT_EQ(static_cast<uint32_t>(s.word2), 0x55667788u);
        EXPECT_EQ(s.error, 0);
        EXPECT_NE(s.thread, std::this_thread::get_id());
    }
    // The request goes out again and holds channel 7 again.
    ASSERT_TRUE(board->WaitForRequests(kChannelRequest, issued + 1));
    ASSERT_TRUE(WaitForPending(50));
    EXPECT_EQ(board->PendingChannelRequests()[7], 7);
}

TEST_F(PciChannels, WithoutACallbackACompletionIsIssuedAgain) {
    ASSERT_TRUE(device.SetParameterInt(23, 3, 0)) << device.Error();
    ASSERT_TRUE(WaitForPending(3));
    // The error record is cleared first, so a level of 0 afterwards shows that the reissue
    // recorded nothing.
    device.ClearErrorRecord();
    const size_t issued = board->Requests(kChannelRequest).size();
    ASSERT_TRUE(board->ChannelEvent(1, 1, 2));
    ASSERT_TRUE(board->WaitForRequests(kChannelRequest, issued + 1));
    ASSERT_TRUE(WaitForPending(3));
    EXPECT_EQ(board->PendingChannelRequests(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(device.Error().level, 0);
}

TEST_F(PciChannels, AReducedCountKeepsTheBuffersAboveItAndTheCloseFreesThemAll) {
    ASSERT_TRUE(device.SetParameterInt(23, 10, 0)) << device.Error();
    ASSERT_TRUE(WaitForPending(10));
    ASSERT_TRUE(device.SetParameterInt(23, 2, 0)) << device.Error();
    ASSERT_TRUE(WaitForPending(2));
    EXPECT_EQ(device.channelRequestCount, 2);
    EXPECT_EQ(device.channelEventCount, 2);
    // Lowering the count from 10 to 2 keeps all ten buffers; the close frees them and resets the
    // count to 0.
    for (int i = 0; i < 10; ++i) EXPECT_NE(device.channelRequests[i].requestBuffer, nullptr) << i;
    ASSERT_TRUE(device.Close());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(device.channelRequests[i].requestBuffer, nullptr) << i;
    EXPECT_EQ(device.channelRequestCount, 0);
}

TEST_F(PciChannels, AWorkerThatHasEndedFailsTheRebuildInsteadOfHangingIt) {
    // Once the worker has been stopped, the rebuild fails with this triple instead of waiting on
    // it.
    ASSERT_TRUE(device.StopWorkerThread());
    EXPECT_FALSE(device.SetParameterInt(23, 4, 0));
    EXPECT_EQ(device.Error(), (ErrorTriple{4, 309, 0}));
}

}  // namespace
