/*
 * Checks the device class hierarchy at compile time and then runs the common CNorvikDevice logic
 * through a DummyTransport. A parameterized suite calls each body in kBodies on a record preset to
 * 9, 9, 9. It checks both the call's result and the record left afterwards. Further cases check
 * how the function name is cut, which error levels count as warnings, and the open, interface id
 * and activity state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

#include "kmdrv_device.h"
#include "linqo_device.h"
#include "pci_device.h"
#include "simulator_device.h"
#include "test_devices.h"
#include "usb_device.h"

using namespace quorrel;

namespace {

// The chain runs from CThreadBase through CDeviceThread and CSpectraDevice to CNorvikDevice. The
// USB and PCI classes sit under CKMDrvDevice, while CLinqo and CSimulatorDevice sit directly under
// CNorvikDevice. Any broken link stops the build.
static_assert(std::is_base_of_v<win::CThreadBase, CDeviceThread>);
static_assert(std::is_base_of_v<CDeviceThread, CSpectraDevice>);
static_assert(std::is_base_of_v<CSpectraDevice, CNorvikDevice>);
static_assert(std::is_base_of_v<CNorvikDevice, CKMDrvDevice>);
static_assert(std::is_base_of_v<CKMDrvDevice, CUSBDevice>);
static_assert(std::is_base_of_v<CUSBDevice, CVaskoUSB11>);
static_assert(std::is_base_of_v<CVaskoUSB11, CVaskoTrelm>);
static_assert(std::is_base_of_v<CKMDrvDevice, CPCIDevice>);
static_assert(std::is_base_of_v<CPCIDevice, CPCIEDevice>);
static_assert(std::is_base_of_v<CNorvikDevice, CLinqo>);
static_assert(std::is_base_of_v<CNorvikDevice, CSimulatorDevice>);
// A virtual destructor lets a device deleted through a CSpectraDevice pointer run the destructors
// of its derived classes.
static_assert(std::has_virtual_destructor_v<CSpectraDevice>);

using Record = ErrorTriple;

// What the record holds before each call, so that a body which sets nothing shows.
constexpr Record kBefore{9, 9, 9};
constexpr Record kNotAvailable{kLevelIgnored, kCodeNotAvailable, kInfoNotSupported};
// The record that ParaSetROISettings must leave: ignored level with not-supported code and info.
constexpr Record kUnsupported{kLevelIgnored, kCodeNotSupported, kInfoNotSupported};

// One row of the parameterized suite: an operation name, a check of its result, and the record
// expected afterwards.
struct Body {
    const char* operation;
    // The common logic's own body, called past any override of the dummy; true
    // when the result is the one expected.
    std::function<bool(CNorvikDevice&)> expectedResult;
    // kBefore here means the body must leave the record untouched.
    Record record;
};

// Prints the operation name when a parameterized case fails.
std::ostream& operator<<(std::ostream& out, const Body& b) { return out << b.operation; }

// Qualified calls such as d.CNorvikDevice::CheckConnection skip any override in DummyTransport.
// Negated checks expect the call to return false.
const Body kBodies[] = {
    // The fixed bodies of the common logic.
    {"CheckConnection", [](CNorvikDevice& d) { return d.CNorvikDevice::CheckConnection(true); }, kBefore},
    {"IsConnected", [](CNorvikDevice& d) { return d.CNorvikDevice::IsConnected(); }, kBefore},
    {"ReservedQuery107", [](CNorvikDevice& d) { return d.ReservedQuery107(1, 2); }, kBefore},
    {"Reserved131", [](CNorvikDevice& d) { return !d.Reserved131(1, 2, 3); }, kBefore},
    {"Reserved139", [](CNorvikDevice& d) { return !d.Reserved139(1, 2, 3, 4, 5); }, kBefore},
    {"ParaSetROISettings", [](CNorvikDevice& d) { return !d.ParaSetROISettings(nullptr); }, kUnsupported},
    // Without a cooled front end its controller is not there.
    {"InitializeOperationElectronics",
     [](CNorvikDevice& d) { return d.CNorvikDevice::InitializeOperationElectronics(0); }, kBefore},
    {"HWConfig_ParaGetHWConfigurationEx2",
     [](CNorvikDevice& d) { return d.HWConfig_ParaGetHWConfigurationEx2() == nullptr; },
     {kLevelIgnored, kCodeNotOpen, 0}},
    // No light-source module is found on the bus.
    {"LS_GetTypeText", [](CNorvikDevice& d) { return d.LS_GetTypeText(1) == nullptr; },
     {kLevelIgnored, kCodeNotOpen, kInfoInvalidIndex}},
    {"LS_GetCount", [](CNorvikDevice& d) { return d.LS_GetCount() == 0; }, kBefore},
};

// Mixes the common QuorrelTest set-up with the Body parameter.
class NorvikBodies : public QuorrelTest, public ::testing::WithParamInterface<Body> {};

// The record is preset to kBefore, so a body that writes nothing still compares equal to kBefore.
TEST_P(NorvikBodies, GiveTheirResultAndRecord) {
    DummyTransport device;
    DeviceErrorRecord* r = device.GetErrorRecord();
    r->level = kBefore.level;
    r->code = kBefore.code;
    r->info = kBefore.info;
    EXPECT_TRUE(GetParam().expectedResult(device));
    EXPECT_EQ(TripleOf(*r), GetParam().record);
}

// Each instance is named after its operation. gtest needs these names unique and made of letters,
// digits and underscores, which every operation in kBodies is.
INSTANTIATE_TEST_SUITE_P(Device, NorvikBodies, ::testing::ValuesIn(kBodies),
                         [](const ::testing::TestParamInfo<Body>& info) { return std::string(info.param.operation); });

class Norvik : public QuorrelTest {};

// An empty or null name is refused and leaves the field empty. A 70-character name is cut to 49
// characters. The 50-byte memcmp after the shorter name checks that every byte past its terminator
// is zero, so nothing of the earlier 49 y's remains.
TEST_F(Norvik, FunctionNameIsCutTo49CharactersAndAnEmptyOneRefused) {
    DummyTransport device;
    DeviceErrorRecord* r = device.GetErrorRecord();
    EXPECT_FALSE(device.SetFunctionName(""));
    EXPECT_FALSE(device.SetFunctionName(nullptr));
    EXPECT_STREQ(r->function, "");
    EXPECT_TRUE(device.SetFunctionName(std::string(70, 'y').c_str()));
    EXPECT_EQ(std::string(r->function), std::string(49, 'y'));
    EXPECT_TRUE(device.SetFunctionName("Quorrel_GetSpectra"));
    const char expected[50] = "Quorrel_GetSpectra";
    EXPECT_EQ(std::memcmp(r->function, expected, sizeof expected), 0);

    r->level = 5;
    r->code = 506;
    r->info = 819;
    // ClearErrorRecord zeroes the whole record byte for byte, the function name included.
    device.ClearErrorRecord();
    const DeviceErrorRecord zero{};
    EXPECT_EQ(std::memcmp(r, &zero, sizeof zero), 0);
}

TEST_F(Norvik, OnlyLevelsSixSevenFiftyAndFiftyOneAreMereWarnings) {
    DummyTransport device;
    // Each level on either side of 6, 7, 50 and 51 is tried, so a range test that is off by one
    // fails.
    for (int32_t level : {0, 1, 2, 3, 4, 5, 6, 7, 8, 49, 50, 51, 52}) {
        device.GetErrorRecord()->level = level;
        EXPECT_EQ(device.HasOnlyWarning(), level == 6 || level == 7 || level == 50 || level == 51) << level;
    }
}

TEST_F(Norvik, OpenStateInterfaceIdAndActivity) {
    DummyTransport device;
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(device.IsInitialized());
    EXPECT_FALSE(device.IsInterfaceActive());
    EXPECT_EQ(device.GetInterfaceId(), 0);
    // Open's first argument becomes the interface id, and opening makes the interface active.
    ASSERT_TRUE(device.Open(5, 6, 0, 0, 0, nullptr));
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(device.GetInterfaceId(), 5);
    EXPECT_TRUE(device.IsInterfaceActive());
    // Activity follows the value given: 0 turns it off and 2 turns it on again.
    EXPECT_TRUE(device.SetInterfaceActive(0));
    EXPECT_FALSE(device.IsInterfaceActive());
    EXPECT_TRUE(device.SetInterfaceActive(2));
    EXPECT_TRUE(device.IsInterfaceActive());
}

}  // namespace
