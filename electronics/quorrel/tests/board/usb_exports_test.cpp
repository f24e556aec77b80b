// USB interfaces through the exports on emulated boards, as the sensor
// interface drives them: the main road from the open to the stored counts,
// every USB class, subscriptions to arrivals and removals, the service the
// library's initialisation starts, and a replug between two acquisitions.
#include <algorithm>
#include <deque>
#include <vector>

#include "platform/win/time.h"
#include "quorrel/quorrel_acquisition.h"
#include "quorrel/quorrel_i2c.h"
#include "quorrel/quorrel_library.h"
#include "quorrel/quorrel_lifecycle.h"
#include "quorrel/quorrel_parameters.h"
#include "quorrel/quorrel_raw_data.h"
#include "recorded_error.h"
#include "usb_core_fixture.h"

using sim::board::code::kAcquire;
using sim::board::code::kI2cTransfer;
using sim::board::code::kIdentify;
using sim::board::code::kSetOutputs;
using sim::board::code::kWriteParameters;

namespace {

constexpr int32_t kThreadTarget = 1;  // the subscription's kind: a thread's queue

// Brings units on line the way the sensor interface does and frees every record it allocated when
// the case ends.
class UsbExportsTest : public UsbCoreTest {
protected:
    void TearDown() override {
        for (QuorrelRawDataHandle& record : records_)
            if (record) Quorrel_FreeRawData(&record);
        UsbCoreTest::TearDown();
    }

    // Opened, initialised and a record mapped to channel 1, as the sensor
    // interface brings a unit on line; the record is freed with the case.
    QuorrelRawDataHandle* OnLine(int type, int id) {
        // EXPECT is used instead of ASSERT because gtest's ASSERT macros can only return from
        // functions that return void.
        EXPECT_EQ(Quorrel_OpenOperationElectronicsDevice(0, type, id), 0) << lastRecorded();
        win::Sleep(50);
        EXPECT_EQ(Quorrel_InitializeOperationElectronics(0, id), 0) << lastRecorded();
        records_.push_back(nullptr);
        // The pointer to the new back element stays valid for the rest of the case; TearDown frees
        // the record through it.
        QuorrelRawDataHandle* record = &records_.back();
        EXPECT_EQ(Quorrel_AllocRawData(record), 0);
        EXPECT_EQ(Quorrel_ParaSetMapping(record, 1, id), 0) << lastRecorded();
        return record;
    }

    static std::vector<double> Stored(QuorrelRawDataHandle* record) {
        // Starting at -1 makes any entry that was not written show.
        std::vector<double> values(2048, -1.0);
        EXPECT_EQ(Quorrel_GetStoredRawData(record, values.data()), 0);
        return values;
    }

    static int32_t ThreadId() { return static_cast<int32_t>(win::GetCurrentThreadId()); }

    std::deque<QuorrelRawDataHandle> records_;  // a deque keeps the handles' addresses
};

TEST_F(UsbExportsTest, TheMainRoadFromTheOpenToTheStoredCounts) {
    sim::board::Board* board = AddUsb(6, "1", 1);
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, 6, 1), 0) << lastRecorded();
    win::Sleep(50);
    ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, 1), 0) << lastRecorded();
    QuorrelActualConfiguration configuration{};
    // A positive return means the configuration was filled.
    EXPECT_GT(Quorrel_GetActualConfigurationEx(0, &configuration, 1), 0);
    EXPECT_EQ(configuration.interfaceType, 6);
    EXPECT_EQ(configuration.pixelCount[0], 2048);
    QuorrelRawDataHandle record = nullptr;
    ASSERT_EQ(Quorrel_AllocRawData(&record), 0);
    ASSERT_EQ(Quorrel_ParaSetMapping(&record, 1, 1), 0);
    double ms = 20.0;
    ASSERT_EQ(Quorrel_ParaSetIntegrationTime(&ms, 1), 0);
    ASSERT_EQ(Quorrel_GetSpectra(0), 0) << lastRecorded();

    std::vector<double> values(2048), pixels(2048);
    ASSERT_EQ(Quorrel_GetStoredRawData(&record, values.data()), 0);
    ASSERT_EQ(Quorrel_GetStoredPixelnumber(&record, pixels.data()), 0);
    for (int i = 0; i < 2048; ++i) {
        ASSERT_DOUBLE_EQ(values[i], 1234.0) << i;  // the board's hundredths / 100
        // Pixel numbers start at 1.
        ASSERT_EQ(pixels[i], i + 1);
    }
    EXPECT_EQ(Quorrel_DeInitializeOperationElectronics(1), 0);
    EXPECT_EQ(Quorrel_CloseOperationElectronics(1), 0);
    EXPECT_EQ(Quorrel_FreeRawData(&record), 0);
    EXPECT_FALSE(board->IsOpen());

    // Identify, the image reads, the parameter writes, the shutter opened on
    // output 2 (low), then the one acquisition with 20 ms at 8 MHz / 800.
    const auto requests = board->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].code, kIdentify);
    // Each lookup finds the earliest request with a code, and comparing the iterators checks the
    // order the board saw.
    const auto first = [&](uint32_t code) {
        return std::find_if(requests.begin(), requests.end(), [&](const auto& r) { return r.code == code; });
    };
    const auto imageRead = std::find_if(requests.begin(), requests.end(), [](const auto& r) {
        // I2C mode 128 marks the image read.
        return r.code == kI2cTransfer && r.fields.i2cMode == 128;
    });
    ASSERT_NE(imageRead, requests.end());
    ASSERT_NE(first(kWriteParameters), requests.end());
    ASSERT_NE(first(kSetOutputs), requests.end());
    ASSERT_NE(first(kAcquire), requests.end());
    EXPECT_LT(imageRead, first(kWriteParameters));
    EXPECT_LT(first(kWriteParameters), first(kAcquire));
    EXPECT_LT(first(kSetOutputs), first(kAcquire));
    EXPECT_EQ(first(kSetOutputs)->fields.outputWord, 2u);  // output 2 set to 0
    // 20 ms at 8 MHz / 800 is 200 counts.
    EXPECT_EQ(first(kAcquire)->fields.integrationCounter, 200);
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.code == kAcquire; }), 1);
    // Without a subscription or a library initialisation, no notification thread was started.
    EXPECT_EQ(table().NotificationThreadForTesting(), nullptr);
}

TEST_F(UsbExportsTest, EveryUsbClassAcquiresThroughTheExportsAndFindsOnlyItsOwnBoards) {
    AddUsb(9, "1", 1, 4);
    AddUsb(12, "1", 2);
    // The second class's board is no board of the first.
    EXPECT_EQ(Quorrel_OpenOperationElectronicsDevice(0, 6, 1), -1);
    EXPECT_EQ(lastRecorded().level, 3);
    EXPECT_EQ(lastRecorded().code, 301);
    EXPECT_EQ(lastRecorded().interfaceId, 1);

    QuorrelRawDataHandle* second = OnLine(9, 1);
    QuorrelRawDataHandle* third = OnLine(12, 2);
    QuorrelActualConfiguration configuration{};
    ASSERT_GT(Quorrel_GetActualConfigurationEx(0, &configuration, 1), 0);
    EXPECT_EQ(configuration.interfaceType, 9);
    ASSERT_GT(Quorrel_GetActualConfigurationEx(0, &configuration, 2), 0);
    EXPECT_EQ(configuration.interfaceType, 12);
    // One call acquires on both.
    ASSERT_EQ(Quorrel_GetSpectra(0), 0) << lastRecorded();
    for (QuorrelRawDataHandle* record : {second, third}) {
        const std::vector<double> values = Stored(record);
        EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](double v) { return v == 1234.0; }));
    }
    for (int id : {1, 2}) {
        EXPECT_EQ(Quorrel_DeInitializeOperationElectronics(id), 0);
        EXPECT_EQ(Quorrel_CloseOperationElectronics(id), 0);
    }
}

TEST_F(UsbExportsTest, ASubscriberThreadHearsTheRemovalAndTheTakeOverBetweenTwoAcquisitions) {
    sim::board::Board* board = AddUsb(6, "1", 1);
    QuorrelRawDataHandle* record = OnLine(6, 1);
    int32_t subscription = 0;
    ASSERT_EQ(Quorrel_RegisterDeviceNotification(1, ThreadId(), &subscription, kThreadTarget), 0) << lastRecorded();
    // The top 16 bits of the handle carry a tag that is the same in every case here.
    EXPECT_EQ(static_cast<uint32_t>(subscription) >> 16, 0x0C34u);
    ASSERT_EQ(Quorrel_GetSpectra(1), 0) << lastRecorded();

    board->Unplug();
    win::MSG msg{};
    ASSERT_TRUE(NextNotification(&msg));
    EXPECT_EQ(msg.message, kDeviceNotifyMessage);
    // In this sequence wParam 2 comes with the removal and 1 with the arrival, both with lParam
    // 0x0101.
    EXPECT_EQ(msg.wParam, 2u);
    EXPECT_EQ(msg.lParam, 0x0101);
    // After the removal the acquisition fails with 5/511 for interface 1.
    EXPECT_EQ(Quorrel_GetSpectra(1), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 511, 0, 1}));

    ASSERT_TRUE(board->Plug());
    ASSERT_TRUE(NextNotification(&msg));
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 0x0101);
    // After the replug one acquisition is enough: a single acquire request with no retry, and the
    // record holds counts again.
    board->ClearRequests();
    ASSERT_EQ(Quorrel_GetSpectra(1), 0) << lastRecorded();
    EXPECT_EQ(board->Requests(kAcquire).size(), 1u);
    EXPECT_EQ(Stored(record)[0], 1234.0);

    // Unsubscribed, the thread hears no more; a window subscribed meanwhile
    // witnesses that the next replug was announced.
    EXPECT_EQ(Quorrel_UnregisterDeviceNotification(subscription), 0);
    // A second unregister of the same handle fails.
    EXPECT_EQ(Quorrel_UnregisterDeviceNotification(subscription), -1);
    win::HWND window = win::CreateMessageWindowA(
        "witness", [](win::HWND, win::UINT, win::WPARAM, win::LPARAM) -> win::LRESULT { return 0; }, 0);
    ASSERT_NE(window, nullptr);
    // The window handle, cut to 32 bits, is the target, and kind 0 is passed instead of the thread
    // kind.
    const int32_t windowTarget = static_cast<int32_t>(reinterpret_cast<uintptr_t>(window));
    int32_t witness = 0;
    ASSERT_EQ(Quorrel_RegisterDeviceNotification(1, windowTarget, &witness, 0), 0) << lastRecorded();
    const auto onWindow = [&](win::WPARAM event) {
        return Eventually([&] {
            return win::PeekMessageA(&msg, window, kDeviceNotifyMessage, kDeviceNotifyMessage, win::PM_REMOVE) &&
                   msg.wParam == event && msg.lParam == 0x0101;
        });
    };
    board->Unplug();
    ASSERT_TRUE(onWindow(2));
    ASSERT_TRUE(board->Plug());
    EXPECT_TRUE(onWindow(1));
    // The thread's queue stays empty: after unsubscribing it got nothing for this replug.
    EXPECT_FALSE(win::PeekMessageA(&msg, win::kThreadMessagesOnly, kDeviceNotifyMessage, kDeviceNotifyMessage,
                                   win::PM_REMOVE));
    EXPECT_EQ(Quorrel_UnregisterDeviceNotification(witness), 0);
    win::DestroyWindow(window);
}

TEST_F(UsbExportsTest, TheLibrarysInitialisationStartsTheServiceWithoutAnInterface) {
    AddUsb(6, "1", 1);
    int32_t subscription = 0;
    // Before the library is initialised, a subscription on id 0 is refused.
    EXPECT_EQ(Quorrel_RegisterDeviceNotification(0, ThreadId(), &subscription, kThreadTarget), -1);
    ASSERT_EQ(Quorrel_InitLibrary(0, 6, 0), 0) << lastRecorded();
    EXPECT_NE(table().NotificationThreadForTesting(), nullptr);
    // The service runs with no interface open.
    EXPECT_EQ(table().OpenInterfaceCount(), 0);
    ASSERT_EQ(Quorrel_RegisterDeviceNotification(0, ThreadId(), &subscription, kThreadTarget), 0) << lastRecorded();
    EXPECT_EQ(static_cast<uint32_t>(subscription) >> 16, 0x0C34u);

    // An interface opened and closed meanwhile leaves the service running.
    OnLine(6, 1);
    EXPECT_EQ(Quorrel_CloseOperationElectronics(1), 0);
    EXPECT_NE(table().NotificationThreadForTesting(), nullptr);
    EXPECT_EQ(Quorrel_UnregisterDeviceNotification(subscription), 0);
    ASSERT_EQ(Quorrel_UnInitLibrary(0), 0);
    // Uninitialising the library stops the notification thread.
    EXPECT_EQ(table().NotificationThreadForTesting(), nullptr);
}

}  // namespace
