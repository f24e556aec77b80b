// USB interfaces through the core on emulated boards: every class acquires,
// the notification service with its subscribers, the removal and take-over
// of an unplugged and plugged-back interface, and closes and opens that race
// a replug.
#include <algorithm>
#include <thread>

#include "raw_data.h"
#include "usb_core_fixture.h"

using sim::board::code::kAcquire;
using sim::board::code::kIdentify;
using sim::board::code::kSetLatchMode;
using sim::board::code::kWriteParameters;

namespace {

// Opens a board of class 9 (model 4) and one of class 12 (default model 2), initialises each, maps
// a fresh raw record to channel 1 and acquires; each emulated board must fill the record with 2048
// values whose first is 1234.0.
TEST_F(UsbCoreTest, EveryUsbClassOpensInitialisesAndAcquiresThroughTheCore) {
    AddUsb(9, "1", 1, 4);
    AddUsb(12, "1", 2);
    ASSERT_TRUE(table().OpenInterface(1, 0, 9, 0, 0)) << ErrorText(ErrorOf(1));
    ASSERT_TRUE(table().OpenInterface(2, 0, 12, 0, 0));
    // A board of the second class is no board of the first.
    EXPECT_FALSE(table().OpenInterface(3, 0, 6, 0, 0));
    EXPECT_EQ(pending().code, 301);
    for (int id : {1, 2}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(table().InitializeInterface(id, 0));
        QuorrelRawData* record = NewRawRecord();
        {
            // The slot lock is held only while the device is reached directly; the inner scope
            // lets it go before AcquireSpectrum runs.
            auto slot = table().LockSlot(id);
            ASSERT_TRUE(table().DeviceAt(id)->ParaSetMapping(1, record));
        }
        EXPECT_TRUE(AcquireSpectrum(id)) << ErrorText(ErrorOf(id));
        EXPECT_EQ(record->rawData.count, 2048);
        EXPECT_DOUBLE_EQ(record->rawData.data[0], 1234.0);
        // The mappings are removed before the record is released, so that no mapping is left on a
        // released record.
        table().RemoveMappings(id, record);
        uint32_t error = 0;
        ReleaseRawRecord(record, &error);
    }
}

// The latch mode set before the unplug must reach the board again through the take-over, and the
// notification thread must drop and then watch the handle again.
TEST_F(UsbCoreTest, AnUnpluggedInterfaceIsRefusedThenTakenOverWithItsLatchWordWhenPluggedBack) {
    sim::board::Board* board = AddUsb(6, "2", 2);
    ASSERT_TRUE(table().OpenInterface(2, 0, 6, 0, 0));
    ASSERT_TRUE(table().InitializeInterface(2, 0));
    {
        auto slot = table().LockSlot(2);
        ASSERT_TRUE(table().DeviceAt(2)->ParaSetInputLatchMode(3, 0));
    }
    const int32_t handle = table().RegisterNotification(2, 1, ThisThread());
    // The handle's upper 16 bits must carry 0x0C34; the same check is made wherever a subscription
    // succeeds.
    ASSERT_EQ(static_cast<uint32_t>(handle) >> 16, 0x0C34u);
    ASSERT_EQ(table().NotificationThreadForTesting()->WatchedHandleCount(), 1u);

    // After the unplug the message's wParam is 2 and after the replug it is 1; both carry lParam
    // 0x0102 in this case.
    board->Unplug();
    win::MSG msg{};
    ASSERT_TRUE(NextNotification(&msg));
    EXPECT_EQ(msg.wParam, 2u);
    EXPECT_EQ(msg.lParam, 0x0102);  // the handle closed
    EXPECT_FALSE(table().CheckOpen(2, true));
    EXPECT_EQ(pending(), (PendingError{2, 5, 511, 0}));
    EXPECT_EQ(table().NotificationThreadForTesting()->WatchedHandleCount(), 0u);

    // With the requests cleared, the counts after the plug hold only the take-over's requests: one
    // parameter write and one latch-mode write.
    board->ClearRequests();
    ASSERT_TRUE(board->Plug());
    ASSERT_TRUE(NextNotification(&msg));
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 0x0102);  // taken over
    EXPECT_TRUE(table().CheckOpen(2, true));
    EXPECT_EQ(board->Requests(kWriteParameters).size(), 1u);
    EXPECT_EQ(board->Requests(kSetLatchMode).size(), 1u);
    EXPECT_EQ(board->Latch(), 3);
    EXPECT_EQ(table().NotificationThreadForTesting()->WatchedHandleCount(), 1u);
    // The three waits went through the time source: 500, 1000 and 1500 ms, the first one used.
    const auto pauses = clock.Waits();
    // Only the 500 ms wait has to be among the clock's recorded waits; the full list is printed on
    // failure.
    EXPECT_NE(std::find(pauses.begin(), pauses.end(), 500u), pauses.end()) << ::testing::PrintToString(pauses);
    // It acquires again.
    {
        auto slot = table().LockSlot(2);
        CSpectraDevice* d = table().DeviceAt(2);
        ASSERT_TRUE(d->StartAcquisition(1));
        EXPECT_TRUE(d->WaitForAcquisition()) << ErrorText(*d->GetErrorRecord());
    }
    EXPECT_EQ(board->Requests(kAcquire).size(), 1u);
    // Unregistering succeeds because the interface was taken over and is open again.
    EXPECT_TRUE(table().UnregisterNotification(handle));
}

// Ten rounds of an unplug followed at once by a plug; each must still give the removal message and
// then an arrival with lParam 0x0101.
TEST_F(UsbCoreTest, AnInterfacePluggedBackAtOnceIsTakenOverAfterItsRemoval) {
    sim::board::Board* board = AddUsb(6, "1", 1);
    ASSERT_TRUE(table().OpenInterface(1, 0, 6, 0, 0));
    ASSERT_TRUE(table().InitializeInterface(1, 0));
    ASSERT_NE(table().RegisterNotification(1, 1, ThisThread()), 0);
    // Plugged back before the notification thread has heard of the removal:
    // the arrival must still find the interface without its device.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        board->Unplug();
        ASSERT_TRUE(board->Plug());
        win::MSG msg{};
        ASSERT_TRUE(NextNotification(&msg));
        EXPECT_EQ(msg.wParam, 2u);
        ASSERT_TRUE(NextNotification(&msg));
        EXPECT_EQ(msg.wParam, 1u);
        EXPECT_EQ(msg.lParam, 0x0101);
        EXPECT_TRUE(table().CheckOpen(1, true));
    }
}

// The injected driver error 140 makes the take-over's parameter writes fail; three write requests
// reach the board, and the interface is refused until a later replug without the fault.
TEST_F(UsbCoreTest, ATakeOverWhoseParameterWritesFailRefusesAccessUntilALaterOneSucceeds) {
    sim::board::Board* board = AddUsb(6, "2", 2);
    ASSERT_TRUE(table().OpenInterface(2, 0, 6, 0, 0));
    ASSERT_TRUE(table().InitializeInterface(2, 0));
    // The subscription is made for interface 0, yet the messages for interface 2 still reach this
    // thread.
    ASSERT_NE(table().RegisterNotification(0, 1, ThisThread()), 0);
    win::MSG msg{};
    board->Unplug();
    ASSERT_TRUE(NextNotification(&msg));
    board->SetDriverError(kWriteParameters, 140, 0, 3);
    board->ClearRequests();
    ASSERT_TRUE(board->Plug());
    ASSERT_TRUE(NextNotification(&msg));
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 0x0002);
    EXPECT_EQ(board->Requests(kWriteParameters).size(), 3u);
    EXPECT_FALSE(table().CheckOpen(2, true));
    EXPECT_EQ(pending(), (PendingError{2, 5, 507, 838}));
    // Only the check with true refuses the interface; with false it still counts as open.
    EXPECT_TRUE(table().CheckOpen(2, false));

    // A second replug, with the fault still set up earlier but the board plugged anew, takes the
    // interface over with lParam 0x0102.
    board->Unplug();
    ASSERT_TRUE(NextNotification(&msg));
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_TRUE(board->Plug());
    ASSERT_TRUE(NextNotification(&msg));
    EXPECT_EQ(msg.lParam, 0x0102);
    EXPECT_TRUE(table().CheckOpen(2, true));
}

// RemoveDuringNext unplugs the board inside the next acquire request, so the acquisition fails
// with level 3, code 303 and kDeviceGone.
TEST_F(UsbCoreTest, ARemovalDuringAnAcquisitionFailsItAndLeavesTheInterfaceUnavailable) {
    sim::board::Board* board = AddUsb(6, "1", 1);
    ASSERT_TRUE(table().OpenInterface(1, 0, 6, 0, 0));
    ASSERT_TRUE(table().InitializeInterface(1, 0));
    ASSERT_NE(table().RegisterNotification(1, 1, ThisThread()), 0);
    QuorrelRawData* record = NewRawRecord();
    {
        auto slot = table().LockSlot(1);
        ASSERT_TRUE(table().DeviceAt(1)->ParaSetMapping(1, record));
    }
    board->RemoveDuringNext(kAcquire);
    EXPECT_FALSE(AcquireSpectrum(1));
    const DeviceErrorRecord e = ErrorOf(1);
    EXPECT_EQ(e.level, 3);
    EXPECT_EQ(e.code, 303);
    EXPECT_EQ(e.info, kDeviceGone);
    win::MSG msg{};
    ASSERT_TRUE(NextNotification(&msg));
    EXPECT_EQ(msg.wParam, 2u);
    EXPECT_EQ(msg.lParam, 0x0101);
    EXPECT_FALSE(table().CheckOpen(1, true));
    EXPECT_EQ(pending(), (PendingError{1, 5, 511, 0}));
    // A removed interface is closed all the same.
    EXPECT_TRUE(table().CloseInterface(1, false));
    EXPECT_EQ(table().OpenInterfaceCount(), 0);
    uint32_t error = 0;
    ReleaseRawRecord(record, &error);
}

// The identify request fails with 140 and 7, which reach the pending error; the slot must be free
// again so that a second open succeeds.
TEST_F(UsbCoreTest, AnOpenThatEndsInADriverErrorStillFreesItsSlot) {
    sim::board::Board* board = AddUsb(6, "1", 1);
    board->SetDriverError(kIdentify, 140, 7);
    // The handle was never registered for its removal: the close goes on all the same.
    EXPECT_FALSE(table().OpenInterface(1, 0, 6, 0, 0));
    EXPECT_EQ(pending(), (PendingError{1, 1, 140, 7}));
    EXPECT_EQ(table().OpenInterfaceCount(), 0);
    // The board is closed on its own time, so the check polls for up to ten seconds.
    EXPECT_TRUE(Eventually([&] { return !board->IsOpen(); }));
    EXPECT_EQ(table().NotificationThreadForTesting(), nullptr);
    ASSERT_TRUE(table().OpenInterface(1, 0, 6, 0, 0));
}

// EXPECT_EXIT runs the block in a child process, which exits with 0 only if the open and the
// initialisation both succeed; this process then waits for the board to be closed.
TEST_F(UsbCoreTest, AUsbInterfaceLeftOpenIsClosedThroughThePortWhenTheProcessEnds) {
    sim::board::Board* board = AddUsb(6, "1", 1);
    // A child process of this one opens the board, which this process serves, and ends.
    EXPECT_EXIT(
        {
            if (!InterfaceTable().OpenInterface(1, 0, 6, 0, 0) || !InterfaceTable().InitializeInterface(1, 0))
                std::exit(2);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(Eventually([&] { return !board->IsOpen(); }));
}

// A subscription before any open fails with 504 in the pending error; after the last close the
// handle is gone and unregistering fails with 506 and 839.
TEST_F(UsbCoreTest, SubscriptionsThroughTheCoreNeedAnOpenInterfaceOrTheInitialisedLibrary) {
    AddUsb(6, "1", 1);
    EXPECT_EQ(table().RegisterNotification(1, 1, ThisThread()), 0);
    EXPECT_EQ(pending(), (PendingError{0, 5, 504, 0}));
    ASSERT_TRUE(table().OpenInterface(1, 0, 6, 0, 0));
    const int32_t handle = table().RegisterNotification(1, 1, ThisThread());
    EXPECT_EQ(static_cast<uint32_t>(handle) >> 16, 0x0C34u);
    ASSERT_TRUE(table().CloseInterface(1, false));
    // The last USB interface took the service and its subscriptions along.
    EXPECT_EQ(table().NotificationThreadForTesting(), nullptr);
    EXPECT_FALSE(table().UnregisterNotification(handle));
    EXPECT_EQ(pending(), (PendingError{0, 5, 506, 839}));
}

// Twenty rounds in which a second thread closes the only interface while the board is unplugged;
// the join must return and no notification thread may remain.
TEST_F(UsbCoreTest, ClosingTheLastInterfaceWhileItsBoardIsUnpluggedDoesNotDeadlock) {
    sim::board::Board* board = AddUsb(6, "1", 1);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(table().OpenInterface(1, 0, 6, 0, 0)) << round;
        ASSERT_TRUE(table().InitializeInterface(1, 0));
        std::thread closer([] { EXPECT_TRUE(InterfaceTable().CloseInterface(1, false)); });
        board->Unplug();
        closer.join();
        EXPECT_EQ(table().NotificationThreadForTesting(), nullptr);
        ASSERT_TRUE(board->Plug());
    }
}

// Twenty rounds in which an open of id 5, which no board stores, races an unplug and plug; the
// open must fail and leave no notification thread behind.
TEST_F(UsbCoreTest, AFailedFirstOpenThatRacesAnArrivalDoesNotDeadlock) {
    sim::board::Board* board = AddUsb(6, "1", 1);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // No board stores id 5: the open fails and takes the service it started along.
        std::thread opener([] { EXPECT_FALSE(InterfaceTable().OpenInterface(5, 0, 6, 0, 0)); });
        board->Unplug();
        ASSERT_TRUE(board->Plug());
        opener.join();
        EXPECT_EQ(table().NotificationThreadForTesting(), nullptr);
    }
}

}  // namespace
