// Opening, initialising and closing interfaces through the table, the library's
// own initialisation, and the shared services.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dev_notify.h"
#include "error_codes.h"
#include "interface_table.h"
#include "platform/kdriver/setupapi.h"
#include "quorrel/quorrel_configuration.h"
#include "lifecycle_device.h"

using namespace quorrel;

namespace {

// Gives each case its own run-time folder for the notification service and a LifecycleDevice
// factory for the three interface types named in StartCase; every device made in a case must be
// gone by its end.
class LifecycleTest : public QuorrelTest {
protected:
    void SetUp() override {
        // The notification service registers with the device port: a run-time folder of the case's own.
        char folder[] = "/tmp/qlc_XXXXXX";  // device paths must fit a socket address
        // mkdtemp replaces the six X's in place, so the buffer must be writable and the folder
        // name is read from it afterwards.
        ASSERT_NE(::mkdtemp(folder), nullptr);
        folder_ = folder;
        ::setenv("STATION_KDRIVER_DIR", (folder_ + "/kd").c_str(), 1);
        // The driver folder is set before the base set-up and StartCase run, so any service
        // started during the case uses this case's folder.
        QuorrelTest::SetUp();
        LifecycleDevice::StartCase({kTypeUsb, kTypeUsbSecond, kTypeSimulator});
    }
    void TearDown() override {
        // The base tear-down runs first; alive reaching 0 afterwards means every device object
        // made in the case was destroyed, and the setup hook is dropped so it cannot reach the
        // next case.
        QuorrelTest::TearDown();
        LifecycleDevice::setup = nullptr;
        EXPECT_EQ(LifecycleDevice::alive, 0);
        ::unsetenv("STATION_KDRIVER_DIR");
        // Removes the run-time folder with anything the notification service left in it.
        std::filesystem::remove_all(folder_);
    }
    std::string folder_;
    static CInterfaceTable& table() { return InterfaceTable(); }
    // A copy of the pending error, so later calls cannot change what a check compares.
    static PendingError pending() { return table().SnapshotPendingError(); }
    static LifecycleDevice* deviceAt(int id) {
        // The slot lock is held only while the pointer is read and is released on return, so
        // callers use the pointer after the lock is gone.
        auto slot = table().LockSlot(id);
        return static_cast<LifecycleDevice*>(table().DeviceAt(id));
    }
};

TEST_F(LifecycleTest, RefusedOpensCreateNothing) {
    // Without a creator this USB type is refused like a type the table does not know.
    table().SetDeviceCreatorForTesting(kTypeUsbThird, nullptr);
    struct Case {
        int id, type;
        PendingError expected;
    };
    // Ids 0, 16 and -1 are outside the table and fail with their own id and code 505; types 5, 8,
    // 13 and the creator-less type fail with 310, and no case may leave a device, an open
    // interface or a notification thread behind.
    const Case cases[] = {
        {0, kTypeSimulator, {0, 5, 505, 818}},   {16, kTypeSimulator, {16, 5, 505, 818}},
        {-1, kTypeSimulator, {-1, 5, 505, 818}}, {3, 5, {3, 5, 310, 804}},
        {3, 8, {3, 5, 310, 804}},                {3, 13, {3, 5, 310, 804}},
        {3, kTypeUsbThird, {3, 5, 310, 804}},  // a class not on the table yet
    };
    for (const Case& c : cases) {
        // Adds the id and type to any failure in this iteration.
        SCOPED_TRACE(testing::Message() << "id " << c.id << " type " << c.type);
        EXPECT_FALSE(table().OpenInterface(c.id, 0, c.type, 0, 0));
        EXPECT_EQ(pending(), c.expected);
        EXPECT_EQ(table().OpenInterfaceCount(), 0);
    }
    EXPECT_EQ(LifecycleDevice::alive, 0);
    EXPECT_EQ(table().NotificationThreadForTesting(), nullptr);
}

TEST_F(LifecycleTest, OpenPassesItsValuesAndFindsTheModules) {
    ASSERT_TRUE(table().OpenInterface(3, 4, kTypeSimulator, 7, 8));
    // The device sees the id, a 10 the caller did not pass and the caller's three values, then
    // reads its configuration and scans its modules, in that order.
    EXPECT_EQ(deviceAt(3)->calls, (std::vector<std::string>{"Open 3 10 4 7 8", "ReadConfiguration", "ScanI2CComponents"}));
    // Each open interface counts once for its type.
    EXPECT_EQ(table().TypeUseCount(kTypeSimulator), 1);

    // An interface already open answers 503 and stays as it was.
    LifecycleDevice* first = deviceAt(3);
    // A second open of the same id fails without replacing or closing the device already there.
    EXPECT_FALSE(table().OpenInterface(3, 0, kTypeSimulator, 0, 0));
    EXPECT_EQ(pending(), (PendingError{3, 5, 503, 0}));
    EXPECT_EQ(deviceAt(3), first);
    EXPECT_EQ(LifecycleDevice::alive, 1);
    EXPECT_TRUE(first->IsOpen());

    // Closing frees the slot and the type's use count.
    ASSERT_TRUE(table().CloseInterface(3, false));
    EXPECT_EQ(table().OpenInterfaceCount(), 0);
    EXPECT_EQ(table().TypeUseCount(kTypeSimulator), 0);
}

TEST_F(LifecycleTest, FailedScanLeavesTheInterfaceOpen) {
    // The refusal triple is level, code and info; the module scan is the last step of opening.
    LifecycleDevice::setup = [](LifecycleDevice& d) { d.refusals["ScanI2CComponents"] = {3, 303, 5}; };
    EXPECT_FALSE(table().OpenInterface(2, 0, kTypeSimulator, 0, 0));
    // Opening reports the scan's error with the id, yet the interface counts as open, unlike a
    // refused device open.
    EXPECT_EQ(pending(), (PendingError{2, 3, 303, 5}));
    EXPECT_TRUE(table().CheckOpen(2, false));
}

TEST_F(LifecycleTest, FailedDeviceOpenFreesTheSlotUnlessKept) {
    LifecycleDevice::setup = [](LifecycleDevice& d) { d.refusals["Open"] = {1, 302, 9}; };
    // Without the keep flag a refused device open destroys the object and frees the slot.
    EXPECT_FALSE(table().OpenInterface(4, 0, kTypeSimulator, 0, 0));
    EXPECT_EQ(pending(), (PendingError{4, 1, 302, 9}));
    EXPECT_EQ(table().OpenInterfaceCount(), 0);
    EXPECT_EQ(LifecycleDevice::alive, 0);

    // With kOpenKeepFailedDevice the same failure leaves the object in its slot and counted,
    // though not open.
    EXPECT_FALSE(table().OpenInterface(4, kOpenKeepFailedDevice, kTypeSimulator, 0, 0));
    EXPECT_EQ(pending(), (PendingError{4, 1, 302, 9}));
    EXPECT_EQ(table().OpenInterfaceCount(), 1);
    ASSERT_NE(deviceAt(4), nullptr);
    // Closing the kept device succeeds and leaves it in its slot: it is not open.
    EXPECT_TRUE(table().CloseInterface(4, false));
    EXPECT_NE(deviceAt(4), nullptr);

    // The next open of the id ends the kept object before it makes a new one.
    LifecycleDevice::setup = nullptr;
    ASSERT_TRUE(table().OpenInterface(4, 0, kTypeSimulator, 0, 0));
    // Three objects were made: the one destroyed at the first failure, the kept one and this new
    // one; alive 1 shows the kept one was destroyed when it was replaced.
    EXPECT_EQ(LifecycleDevice::made.size(), 3u);
    EXPECT_EQ(LifecycleDevice::alive, 1);
    EXPECT_EQ(deviceAt(4), LifecycleDevice::made.back());
    EXPECT_EQ(table().TypeUseCount(kTypeSimulator), 1);
    EXPECT_EQ(table().OpenInterfaceCount(), 1);
}

TEST_F(LifecycleTest, CloseAndDeInitializeOfWhatIsNotThere) {
    // Closing a valid id with nothing in it succeeds unless the second argument demands an open
    // interface, which gives 504; an out-of-range id fails either way.
    EXPECT_TRUE(table().CloseInterface(5, false));
    EXPECT_FALSE(table().CloseInterface(0, false));
    EXPECT_EQ(pending(), (PendingError{0, 5, 505, 818}));
    EXPECT_FALSE(table().CloseInterface(5, true));
    EXPECT_EQ(pending(), (PendingError{5, 5, 504, 0}));
    // De-initialising needs neither an open interface nor a valid id.
    EXPECT_TRUE(table().DeInitializeInterface(5));
    EXPECT_TRUE(table().DeInitializeInterface(99));

    ASSERT_TRUE(table().OpenInterface(5, 0, kTypeSimulator, 0, 0));
    // On an open but uninitialised interface it returns true without calling the device, so the
    // last recorded call is still the scan from opening.
    EXPECT_TRUE(table().DeInitializeInterface(5));
    EXPECT_EQ(deviceAt(5)->calls.back(), "ScanI2CComponents");
}

TEST_F(LifecycleTest, InitializeAndDeInitializeReachTheDevice) {
    EXPECT_FALSE(table().InitializeInterface(6, 1));
    // Initialising an id that is not open reports interface 0, not 6.
    EXPECT_EQ(pending(), (PendingError{0, 5, 504, 0}));
    ASSERT_TRUE(table().OpenInterface(6, 0, kTypeSimulator, 0, 0));
    ASSERT_TRUE(table().InitializeInterface(6, 1));
    EXPECT_TRUE(deviceAt(6)->IsInitialized());
    // Device refusals on de-initialise and initialise come back as the pending error with the id
    // attached.
    deviceAt(6)->refusals["DeInitializeOperationElectronics"] = {4, 303, 3};
    EXPECT_FALSE(table().DeInitializeInterface(6));
    EXPECT_EQ(pending(), (PendingError{6, 4, 303, 3}));
    deviceAt(6)->refusals["InitializeOperationElectronics"] = {3, 309, 2};
    EXPECT_FALSE(table().InitializeInterface(6, 0));
    EXPECT_EQ(pending(), (PendingError{6, 3, 309, 2}));
}

TEST_F(LifecycleTest, FailingDeviceCloseKeepsTheInterface) {
    ASSERT_TRUE(table().OpenInterface(7, 0, kTypeSimulator, 0, 0));
    deviceAt(7)->refusals["Close"] = {3, 302, 1};
    // A refused device close keeps the interface open and reports the device's error.
    EXPECT_FALSE(table().CloseInterface(7, false));
    EXPECT_EQ(pending(), (PendingError{7, 3, 302, 1}));
    EXPECT_TRUE(table().CheckOpen(7, false));
    // Cleared so the device no longer refuses Close once the case is over.
    deviceAt(7)->refusals.clear();
}

TEST_F(LifecycleTest, LibraryReleaseCountsItsCalls) {
    // Releasing more often than initialised fails with 517.
    EXPECT_FALSE(table().UnInitLibrary());
    EXPECT_EQ(pending(), (PendingError{0, 5, 517, 0}));

    ASSERT_TRUE(table().InitLibrary(kTypeSimulator));
    ASSERT_TRUE(table().InitLibrary(kTypeSimulator));
    ASSERT_TRUE(table().OpenInterface(1, 0, kTypeSimulator, 0, 0));
    ASSERT_TRUE(table().OpenInterface(9, 0, kTypeSimulator, 0, 0));
    // The library counts its initialisations: the first of two releases leaves both interfaces
    // open, the second closes all of them and destroys their devices.
    EXPECT_TRUE(table().UnInitLibrary());
    EXPECT_EQ(table().OpenInterfaceCount(), 2);
    EXPECT_TRUE(table().UnInitLibrary());
    EXPECT_EQ(table().OpenInterfaceCount(), 0);
    EXPECT_EQ(LifecycleDevice::alive, 0);
    EXPECT_FALSE(table().UnInitLibrary());
    EXPECT_EQ(pending().code, 517);
}

TEST_F(LifecycleTest, TheFirstInterfaceOnTheSharedMultiplexerDrivesIt) {
    // Every device reports multiplexer type 6; controlMode depends on how many devices exist when
    // the hook runs, so it differs between the three opens.
    LifecycleDevice::setup = [](LifecycleDevice& d) {
        d.multiplexerType = 6;
        d.controlMode = LifecycleDevice::made.size() == 2 ? 1 : 0;
    };
    ASSERT_TRUE(table().OpenInterface(2, 0, kTypeSimulator, 0, 0));
    ASSERT_TRUE(table().OpenInterface(5, 0, kTypeSimulator, 0, 0));
    ASSERT_TRUE(table().OpenInterface(8, 0, kTypeSimulator, 0, 0));
    // The first interface opened on the multiplexer becomes the driver; the third call each device
    // receives tells it 1 or 0, here 1 for ids 2 and 8 and 0 for id 5.
    EXPECT_EQ(table().UlvarDriverId(), 2);
    EXPECT_EQ(deviceAt(2)->calls[2], "SetUlvarDriver 1");
    EXPECT_EQ(deviceAt(5)->calls[2], "SetUlvarDriver 0");
    EXPECT_EQ(deviceAt(8)->calls[2], "SetUlvarDriver 1");
    ASSERT_TRUE(table().CloseInterface(5, false));
    EXPECT_EQ(table().UlvarDriverId(), 2);
    ASSERT_TRUE(table().CloseInterface(2, false));
    // Closing another interface keeps the driver; closing the driver clears it to 0 instead of
    // passing it to id 8.
    EXPECT_EQ(table().UlvarDriverId(), 0);
}

TEST_F(LifecycleTest, LinqoManagerLivesWithTheInitialisedLibrary) {
    ASSERT_TRUE(table().InitLibrary(kTypeBox));
    const int32_t version = table().LinqoVersion();
    // A nonzero version shows the manager runs while the library is initialised.
    EXPECT_NE(version, 0);
    EXPECT_TRUE(table().UnInitLibrary());
    // The manager was closed and deleted: the next initialisation makes a new one.
    EXPECT_TRUE(table().StopLinqoManager());
    ASSERT_TRUE(table().InitLibrary(kTypeBox));
    // The new manager reports the same version.
    EXPECT_EQ(table().LinqoVersion(), version);
    EXPECT_TRUE(table().UnInitLibrary());
}

TEST_F(LifecycleTest, SubscriptionsNeedTheNotificationService) {
    // Before the service exists a subscription returns handle 0 with 506/839, except that an
    // out-of-range id reports the range error 505/818 instead.
    EXPECT_EQ(table().RegisterNotification(0, 1, nullptr), 0);
    EXPECT_EQ(pending(), (PendingError{0, 5, 506, 839}));
    EXPECT_EQ(table().RegisterNotification(16, 1, nullptr), 0);
    EXPECT_EQ(pending(), (PendingError{16, 5, 505, 818}));
    EXPECT_FALSE(table().UnregisterNotification(0x0C340001));
    EXPECT_EQ(pending(), (PendingError{0, 5, 506, 839}));
    // Stopping a service that never started returns true.
    EXPECT_TRUE(table().StopDeviceNotification());

    // The library's initialisation for a USB type starts the service without an interface.
    ASSERT_TRUE(table().InitLibrary(kTypeUsb));
    ASSERT_NE(table().NotificationThreadForTesting(), nullptr);
    EXPECT_EQ(table().NotificationThreadForTesting()->GetState(), win::CThreadBase::kStateIdle);
    // The current thread's id is passed as the subscription's context; the handle's upper 16 bits
    // must be 0x0C34.
    const int32_t handle = table().RegisterNotification(0, 1, reinterpret_cast<void*>(uintptr_t{win::GetCurrentThreadId()}));
    EXPECT_EQ(static_cast<uint32_t>(handle) >> 16, 0x0C34u);
    // A second subscription with type 2 on interface 0 is refused with 505/841.
    EXPECT_EQ(table().RegisterNotification(0, 2, nullptr), 0);
    EXPECT_EQ(pending(), (PendingError{0, 5, 505, 841}));
    // A handle whose upper half is not 0x0C34 is refused with 508/842.
    EXPECT_FALSE(table().UnregisterNotification(0x0C350001));
    EXPECT_EQ(pending(), (PendingError{0, 5, 508, 842}));
    EXPECT_TRUE(table().UnregisterNotification(handle));
    ASSERT_TRUE(table().UnInitLibrary());
    // Releasing the library ends the thread and deletes the registry.
    EXPECT_EQ(table().NotificationThreadForTesting(), nullptr);
    EXPECT_EQ(table().NotificationRegistryForTesting(), nullptr);
}

TEST_F(LifecycleTest, NotificationStopsWithTheLastUsbInterfaceOfAnyType) {
    ASSERT_TRUE(table().OpenInterface(1, 0, kTypeUsb, 0, 0));
    CDevNotifyThread* thread = table().NotificationThreadForTesting();
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(table().OpenInterface(2, 0, kTypeUsbSecond, 0, 0));
    ASSERT_TRUE(table().OpenInterface(3, 0, kTypeUsb, 0, 0));
    // One notification thread serves both USB types: later USB opens reuse it, and it ends only
    // when the last USB interface of either type closes.
    EXPECT_EQ(table().NotificationThreadForTesting(), thread);
    ASSERT_TRUE(table().CloseInterface(1, false));
    ASSERT_TRUE(table().CloseInterface(3, false));
    EXPECT_EQ(table().NotificationThreadForTesting(), thread);
    ASSERT_TRUE(table().CloseInterface(2, false));
    EXPECT_EQ(table().NotificationThreadForTesting(), nullptr);

    // With the library initialised the service outlives the interfaces.
    ASSERT_TRUE(table().InitLibrary(kTypeUsbSecond));
    thread = table().NotificationThreadForTesting();
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(table().OpenInterface(1, 0, kTypeUsb, 0, 0));
    ASSERT_TRUE(table().CloseInterface(1, false));
    // With the library initialised the thread is held by it, so closing the only USB interface
    // keeps it until UnInitLibrary.
    EXPECT_EQ(table().NotificationThreadForTesting(), thread);
    ASSERT_TRUE(table().UnInitLibrary());
    EXPECT_EQ(table().NotificationThreadForTesting(), nullptr);
}

TEST_F(LifecycleTest, InterfacesLeftOpenAreClosedWhenTheProcessEnds) {
    // The child process opens and initialises an interface and exits without closing it; exit code
    // 0 needs exactly one live device at exit, and the regex needs the device's close message on
    // stderr, which announceClose makes it print.
    EXPECT_EXIT(
        {
            LifecycleDevice::setup = [](LifecycleDevice& d) { d.announceClose = true; };
            ASSERT_TRUE(table().OpenInterface(3, 0, kTypeSimulator, 0, 0));
            ASSERT_TRUE(table().InitializeInterface(3, 0));
            std::exit(LifecycleDevice::alive == 1 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "closed 3");
}

// The platform layer reports the NT family as 2000.
TEST(WindowsVersion, IsTheNtFamily) { EXPECT_EQ(GetWindowsVersion(), 2000); }

TEST(DeviceInterfaces, EachKernelDriverCodeHasItsClass) {
    // Kernel driver codes that have a device interface class, each with the text form GuidToText
    // must give.
    const std::pair<int, const char*> classes[] = {
        {1, "{CE8DDB87-F962-4C3C-994B-BD5D4862BAA1}"},  {4, "{F60C4F5D-D77E-49D5-A7E8-E731E13E8D79}"},
        {5, "{9957FFA4-5F95-4E79-B938-FF86676C05D4}"},  {6, "{36FC9E60-C465-11CF-8056-444553400000}"},
        {8, "{AEDF4DF0-99A6-419C-BB6B-C704975D8A38}"},  {9, "{727081CF-9F46-4301-80A2-1210EC36552C}"},
        {11, "{B616C379-0EAA-43B2-BE14-2F71FBCF967F}"}, {12, "{1F6DB3F6-D40A-4107-AE0F-FF460BD842C5}"},
    };
    for (const auto& [code, text] : classes) {
        const win::GUID* guid = DeviceInterfaceClass(code);
        ASSERT_NE(guid, nullptr) << code;
        EXPECT_EQ(win::GuidToText(*guid), text);
    }
    // Codes without a class give no GUID, and opening a device interface for them gives
    // INVALID_HANDLE_VALUE.
    for (int code : {0, 2, 3, 7, 10, 13}) {
        EXPECT_EQ(DeviceInterfaceClass(code), nullptr) << code;
        EXPECT_EQ(OpenDeviceInterface(code, 0, nullptr, 0, 0), win::INVALID_HANDLE_VALUE) << code;
    }
}

}  // namespace
