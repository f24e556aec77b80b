/*
 * Checks how the core entry points pass their calls through the interface table to a
 * RecordingDevice, which logs each device operation as a text line in which a pointer argument
 * appears as * and a null one as null. The kRows table gives, per entry point, a call on interface
 * 2, its gate and the exact operations expected. Four parameterised tests run every row on an
 * initialised device, with every operation refused, on an open but uninitialised device and with
 * nothing installed. The CoreOps tests cover what one row cannot show: warnings against errors in
 * set-and-write sequences, calls that reach every open interface, the digital output mask, record
 * lookup, copied error records, I2C address classes and local time conversion.
 */
#include "interface_ops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "box_fixture.h"
#include "platform/win/message_box.h"
#include "recording_device.h"

using namespace quorrel;
using Calls = std::vector<std::string>;

namespace {

// Every row works on this interface id, so the pending errors the tests expect carry 2.
constexpr int kId = 2;

// Read by CheckTheirGate and WithNothingOpenCallNothing to decide what a row must do without an
// initialised or an installed device.
enum class Gate {
    Open,         // O: runs on an interface that is open and not initialised
    Initialized,  // I: refused there with 507
    Any,          // A: as O, and {id, 5, 504, 808} when nothing is open at all
};

// What a refused device operation leaves behind.
enum class OnRefusal {
    TakesError,  // false, the device's error with the id as the pending error
    NoError,     // a false answer or a neutral value, the pending error untouched
};

// One entry point: call runs it on kId and reports success as a bool; calls is the exact log
// expected when nothing is refused, and its first line is also the operation a fully refused run
// must reach.
struct Row {
    const char* what;
    Gate gate;
    std::function<bool()> call;
    Calls calls;
    OnRefusal onRefusal = OnRefusal::TakesError;
};

std::ostream& operator<<(std::ostream& out, const Row& row) { return out << row.what; }

// Output targets shared by all rows; the tests compare only the operation log, never what is
// written here.
uint8_t g_byte;
int g_int, g_int2, g_int3;
double g_double, g_double2;
int16_t g_warnings;
float g_float, g_float2;
uint8_t g_image[kImageBytes];
uint16_t g_words[kHardwareInfoWords];
char g_text[32];
int g_regions[4] = {16, 0, 0, 0};
// Its address only gives SetMapping a non-null record pointer, logged as *.
auto* const g_record = reinterpret_cast<QuorrelRawData*>(&g_regions);
// Does nothing: only its address is passed to SetAcqStatusCallback.
void callback(int32_t, int32_t, int32_t, int32_t) {}

// Mappings the logs fix: setters write their parameters and then WriteParameters 0 unless told not
// to write; SetAverageNumber writes 15 as 1 for more than one average and 0 for one, before and
// after the number in 16, while SetBurstNumber writes 15 as 2, the number in 16 and the second
// value in 30; nonzero flash and cooling values go as 1, flash polarity 2 as 0, dark-current mode
// 3 as 1; I2C addresses are logged in decimal (0xAC as 172).
const Row kRows[] = {
    {"SetIntegrationTime",
     Gate::Initialized,
     [] { return core::SetIntegrationTime(kId, 2.5); },
     {"SetParameterDouble 11 2.5", "WriteParameters 0"}},
    {"SetIntegrationTimeForDeleting",
     Gate::Initialized,
     [] { return core::SetIntegrationTimeForDeleting(kId, 4); },
     {"SetParameterDouble 14 4", "WriteParameters 0"}},
    {"SetIntegrationTime2",
     Gate::Initialized,
     [] { return core::SetIntegrationTime2(kId, 900); },
     {"SetParameterInt 12 900 0", "WriteParameters 0"}},
    {"SetIntegrationTime3",
     Gate::Initialized,
     [] { return core::SetIntegrationTime3(kId, 901); },
     {"SetParameterInt 13 901 0", "WriteParameters 0"}},
    {"ReadIntegrationTime",
     Gate::Initialized,
     [] { return core::ReadIntegrationTime(kId, &g_double); },
     {"GetParameterDouble 11 * 0"}},
    {"ReadIntegrationTimeForDeleting",
     Gate::Initialized,
     [] { return core::ReadIntegrationTimeForDeleting(kId, &g_double); },
     {"GetParameterDouble 14 * 0"}},
    {"ReadLongIntegrationTime reads 11",
     Gate::Initialized,
     [] { return core::ReadLongIntegrationTime(kId, &g_int); },
     {"GetParameterInt 11 * 0"}},
    {"GetIntegrationTimeLimits",
     Gate::Initialized,
     [] { return core::GetIntegrationTimeLimits(kId, &g_double, &g_double2); },
     {"ParaGetIntegrationTimeLimits * *"}},
    {"GetAverageNumberLimit",
     Gate::Initialized,
     [] { return core::GetAverageNumberLimit(kId, &g_int); },
     {"GetAverageNumberLimit 1 *"}},
    {"GetBurstNumberLimit",
     Gate::Initialized,
     [] { return core::GetBurstNumberLimit(kId, &g_int); },
     {"GetAverageNumberLimit 2 *"}},
    {"SetAverageNumber 5",
     Gate::Initialized,
     [] { return core::SetAverageNumber(kId, 5, true); },
     {"SetParameterInt 15 1 0", "SetParameterInt 16 5 0", "SetParameterInt 15 1 0", "WriteParameters 0"}},
    {"SetAverageNumber 1 without writing",
     Gate::Initialized,
     [] { return core::SetAverageNumber(kId, 1, false); },
     {"SetParameterInt 15 0 0", "SetParameterInt 16 1 0", "SetParameterInt 15 0 0"}},
    {"ReadAverageNumber",
     Gate::Initialized,
     [] { return core::ReadAverageNumber(kId, &g_int); },
     {"GetParameterInt 16 * 0"}},
    {"SetBurstNumber",
     Gate::Initialized,
     [] { return core::SetBurstNumber(kId, 20, 3, true); },
     {"SetParameterInt 15 2 0", "SetParameterInt 16 20 0", "SetParameterInt 30 3 0", "WriteParameters 0"}},
    {"SetROISettings",
     Gate::Initialized,
     [] { return core::SetROISettings(kId, g_regions); },
     {"ParaSetROISettings *", "WriteParameters 0"}},
    {"SetSensorWorkMode",
     Gate::Initialized,
     [] { return core::SetSensorWorkMode(kId, 7, 9); },
     {"IsWorkModeSupported 7 9", "SetParameterInt 21 7 0", "SetParameterInt 22 9 0", "WriteParameters 0"}},
    {"SetMUXMode",
     Gate::Initialized,
     [] { return core::SetMUXMode(kId, 1, 4); },
     {"SetParameterInt 17 1 0", "SetParameterInt 18 4 0", "WriteParameters 0"}},
    {"SetMUXActiveChannel",
     Gate::Initialized,
     [] { return core::SetMUXActiveChannel(kId, 3); },
     {"SetParameterInt 19 3 0", "WriteParameters 0"}},
    {"ReadMUXMode", Gate::Initialized, [] { return core::ReadMUXMode(kId, &g_int); }, {"GetParameterInt 17 * 0"}},
    {"ReadMUXChannelsUsed",
     Gate::Initialized,
     [] { return core::ReadMUXChannelsUsed(kId, &g_int); },
     {"GetParameterInt 18 * 0"}},
    {"ReadMUXActiveChannel",
     Gate::Initialized,
     [] { return core::ReadMUXActiveChannel(kId, &g_int); },
     {"GetParameterInt 19 * 0"}},
    {"SetHardwareFlashMode",
     Gate::Initialized,
     [] { return core::SetHardwareFlashMode(kId, 5, 2); },
     {"SetParameterFlag 24 1 0", "SetParameterFlag 26 1 0", "WriteParameters 0"}},
    {"SetHardwareFlashMode off",
     Gate::Initialized,
     [] { return core::SetHardwareFlashMode(kId, 0, 1); },
     {"SetParameterFlag 24 0 0", "SetParameterFlag 26 0 0", "WriteParameters 0"}},
    {"SetFlashPolarity",
     Gate::Initialized,
     [] { return core::SetFlashPolarity(kId, 2); },
     {"SetParameterFlag 25 0 0", "WriteParameters 0"}},
    {"GetHardwareFlashMode",
     Gate::Initialized,
     [] { return core::GetHardwareFlashMode(kId, &g_byte); },
     {"GetParameterFlag 24 * 0"}},
    {"SetExtTriggTimeout",
     Gate::Open,
     [] { return core::SetExtTriggTimeout(kId, 1000); },
     {"SetParameterInt 29 1000 0", "WriteParameters 0"}},
    {"ReadExtTriggTimeout",
     Gate::Open,
     [] { return core::ReadExtTriggTimeout(kId, &g_int); },
     {"GetParameterInt 29 * 0"}},
    {"SetInterfaceActive",
     Gate::Initialized,
     [] { return core::SetInterfaceActive(kId, false); },
     {"SetInterfaceActive 0"}},
    {"EnableWarnings", Gate::Initialized, [] { return core::EnableWarnings(kId, 6); }, {"EnableWarnings 6"}},
    {"IsWarningSupported",
     Gate::Initialized,
     [] { return core::IsWarningSupported(kId, 4); },
     {"IsWarningSupported 4"}},
    {"GetSupportedWarnings",
     Gate::Initialized,
     [] { return core::GetSupportedWarnings(kId, &g_warnings); },
     {"GetSupportedWarnings *"}},
    {"GetEnabledWarnings",
     Gate::Initialized,
     [] { return core::GetEnabledWarnings(kId, &g_warnings); },
     {"GetEnabledWarnings *"}},
    {"SetInputSource", Gate::Initialized, [] { return core::SetInputSource(kId, 2); }, {"ParaSetInputSource 2"}},
    {"SetInputLatchMode",
     Gate::Initialized,
     [] { return core::SetInputLatchMode(kId, 1, 3); },
     {"ParaSetInputLatchMode 1 3"}},
    {"SetKrestaTriggerPositions",
     Gate::Initialized,
     [] { return core::SetKrestaTriggerPositions(kId, 1, 2, 3); },
     {"ParaSetKrestaTriggerPositions 1 2 3"}},
    {"GetKrestaUnitStatus",
     Gate::Initialized,
     [] { return core::GetKrestaUnitStatus(kId, g_regions); },
     {"ParaGetKrestaUnitStatus *"}},
    {"SetDZABinningMode", Gate::Open, [] { return core::SetDZABinningMode(kId, 2); }, {"ParaSetDZABinningMode 2 2"}},
    {"SetDZACoolingEnable",
     Gate::Open,
     [] { return core::SetDZACoolingEnable(kId, 7); },
     {"ParaSetDZACoolingEnable 2 1"}},
    {"SetAcqStatusCallback",
     Gate::Open,
     [] { return core::SetAcqStatusCallback(kId, callback, 5); },
     {"ParaSet_CallBack_Acq_Status * 5"}},
    {"ParaLock", Gate::Open, [] { return core::ParaLock(kId, 0); }, {"ParaLock 0"}},
    {"ParaUnlock", Gate::Open, [] { return core::ParaUnlock(kId, 0); }, {"ParaUnlock 0"}},
    {"SetSpecBuffer", Gate::Any, [] { return core::SetSpecBuffer(kId, 8); }, {"ParaSetSpecBuffer 8"}},
    {"SetTriggerDelay", Gate::Any, [] { return core::SetTriggerDelay(kId, 70000); }, {"ParaSetTriggerDelay 70000"}},
    {"SetDarkCurrCorrModeOverFirstPixel",
     Gate::Any,
     [] { return core::SetDarkCurrCorrModeOverFirstPixel(kId, 3, 1, 9); },
     {"ParaSetDarkCurrCorrModeOverFirstPixel 1 1 9"}},
    {"SetShutterPolarity of one interface",
     Gate::Any,
     [] { return core::SetShutterPolarity(kId, 1); },
     {"ParaSetShutterPolarity 1"}},
    {"IOSetDigOutput", Gate::Initialized, [] { return core::IOSetDigOutput(kId, 3, true); }, {"IOSetDigOutput 3 1"}},
    {"IOSetDigOutputs", Gate::Initialized, [] { return core::IOSetDigOutputs(kId, 5, 7); }, {"IOSetDigOutputs 5 7"}},
    {"IOGetDigInput", Gate::Initialized, [] { return core::IOGetDigInput(kId, 2, &g_byte); }, {"IOGetDigInput 2 *"}},
    {"IOGetDigInputs", Gate::Initialized, [] { return core::IOGetDigInputs(kId, &g_int, 4); }, {"IOGetDigInputs * 4"}},
    {"IsDigInputAvailable",
     Gate::Initialized,
     [] { return core::IsDigInputAvailable(kId, &g_byte); },
     {"IsDigInputAvailable *"}},
    {"I2CReadByte", Gate::Open, [] { return core::I2CReadByte(kId, 0xAC, 5, &g_byte); }, {"I2C_Read 172 32 5 1 *"}},
    {"I2CRead", Gate::Open, [] { return core::I2CRead(kId, 0xAC, 5, 16, g_image); }, {"I2C_Read 172 33 5 16 *"}},
    {"I2CWriteByte", Gate::Open, [] { return core::I2CWriteByte(kId, 0xAE, 1, 9); }, {"I2C_Write 174 16 1 1 *"}},
    {"I2CWrite", Gate::Open, [] { return core::I2CWrite(kId, 0xAE, 1, 8, g_image); }, {"I2C_Write 174 17 1 8 *"}},
    {"I2CProgram", Gate::Open, [] { return core::I2CProgram(kId, 0xE0, 0, 64, g_image); }, {"I2C_Write 224 64 0 64 *"}},
    {"I2CProbe", Gate::Open, [] { return core::I2CProbe(kId, 0x90); }, {"I2C_Probe 144"}, OnRefusal::NoError},
    {"I2C_SHT21_GetTH",
     Gate::Open,
     [] { return core::I2C_SHT21_GetTH(kId, &g_float, &g_float2, 0); },
     {"I2C_SHT21_GetTH * * 0"}},
    {"I2C_GetTemperature",
     Gate::Initialized,
     [] { return core::I2C_GetTemperature(kId, nullptr, -1, 0); },
     {"I2C_GetTemperature null -1 0"}},
    {"ReadDeviceIdBlock",
     Gate::Open,
     [] { return core::ReadDeviceIdBlock(kId, g_image); },
     {"ReadDeviceIdBlock * 256 0"}},
    {"WriteDeviceIdBlock",
     Gate::Open,
     [] { return core::WriteDeviceIdBlock(kId, g_image); },
     {"WriteDeviceIdBlock * 256 0"}},
    {"GetSerialNumber", Gate::Open, [] { return core::GetSerialNumber(kId, 2, &g_int); }, {"GetSerialNumber 2 *"}},
    {"GetPLDVersion", Gate::Open, [] { return core::GetPLDVersion(kId, 0, &g_int); }, {"ParaGetPLDVersion 0 *"}},
    {"GetModelNo", Gate::Open, [] { return core::GetModelNo(kId, 0, &g_int); }, {"ParaGetModelNo 0 *"}},
    {"ReadConfiguration",
     Gate::Open,
     [] { return core::ReadConfiguration(kId, nullptr); },
     {"ReadConfiguration null 0 0"}},
    {"GetConfigurationFlags",
     Gate::Open,
     [] { return core::GetConfigurationFlags(kId, &g_int); },
     {"GetConfigurationFlags *"}},
    {"GetConfigurationImage",
     Gate::Open,
     [] { return core::GetConfigurationImage(kId, 3, true, g_image); },
     {"GetConfigurationImage 3 1 *"}},
    {"ChangeSensorParamsTemp",
     Gate::Open,
     [] { return core::ChangeSensorParamsTemp(kId, 164, g_image); },
     {"HWConfig_ChangeSensorParamsTemp 164 256 *"}},
    {"GetHWConfigurationEx2",
     Gate::Open,
     [] { return core::GetHWConfigurationEx2(kId) != nullptr; },
     {"HWConfig_ParaGetHWConfigurationEx2"}},
    {"GetSensorTechnology",
     Gate::Open,
     [] { return core::GetSensorTechnology(kId) == 3; },
     {"HWConfig_GetSensorTechnology"},
     OnRefusal::NoError},
    {"ChangeMUXParams",
     Gate::Open,
     [] { return core::ChangeMUXParams(kId, 6, 3, 1); },
     {"HWConfig_ChangeMUXParams 6 3 1"}},
    {"GetMUXParams",
     Gate::Open,
     [] { return core::GetMUXParams(kId, &g_int, &g_int2, &g_int3); },
     {"HWConfig_GetMUXParams * * *"}},
    {"SetRevisionPixel",
     Gate::Open,
     [] { return core::SetRevisionPixel(kId, 1, 511); },
     {"HWConfig_SetRevisionPixel 1 511"}},
    {"EnableRevisionPixel",
     Gate::Open,
     [] { return core::EnableRevisionPixel(kId, 0, true); },
     {"HWConfig_EnableRevisionPixel 0 1"}},
    {"HasRevisionPixels", Gate::Open, [] { return core::HasRevisionPixels(kId); }, {"HasRevisionPixels 0"}},
    {"IsRevisionPixelEnabled",
     Gate::Open,
     [] { return core::IsRevisionPixelEnabled(kId); },
     {"IsRevisionPixelEnabled"}},
    {"GetRevisionPixelText",
     Gate::Open,
     [] { return core::GetRevisionPixelText(kId) == "pixel 1"; },
     {"GetRevisionPixelText *"}},
    {"GetHardwareInfo", Gate::Open, [] { return core::GetHardwareInfo(kId, g_words); }, {"GetHardwareInfo *"}},
    {"DetermineMaxIntensity",
     Gate::Open,
     [] { return core::DetermineMaxIntensity(kId, 100, 200, &g_int, &g_int2, &g_int3); },
     {"DetermineMaxIntensity 100 200 * * *"}},
    {"SetMapping", Gate::Open, [] { return core::SetMapping(kId, 1, g_record); }, {"ParaSetMapping 1 *"}},
    {"ScanI2CComponents", Gate::Any, [] { return core::ScanI2CComponents(kId); }, {"ScanI2CComponents"}},
    {"DeleteI2CComponents", Gate::Any, [] { return core::DeleteI2CComponents(kId); }, {"DeleteI2CComponents"}},
    {"LS_Initialize", Gate::Any, [] { return core::LS_Initialize(kId, 2, 0, &g_int); }, {"LS_Initialize 2 0 *"}},
    {"LS_OpenShutter", Gate::Any, [] { return core::LS_OpenShutter(kId, 1, 500); }, {"LS_OpenShutter 1 500"}},
    {"LS_CloseShutter", Gate::Any, [] { return core::LS_CloseShutter(kId, 1, 500); }, {"LS_CloseShutter 1 500"}},
    {"LS_PowerON", Gate::Any, [] { return core::LS_PowerON(kId, 3, 2, 900); }, {"LS_PowerON 3 2 900"}},
    {"LS_PowerOFF", Gate::Any, [] { return core::LS_PowerOFF(kId, 3, 1, 900); }, {"LS_PowerOFF 3 1 900"}},
    {"LS_GetShutterPosition",
     Gate::Open,
     [] { return core::LS_GetShutterPosition(kId, 1, &g_int); },
     {"LS_GetShutterPosition 1 *"}},
    {"LS_GetStatus", Gate::Open, [] { return core::LS_GetStatus(kId, 2, &g_int); }, {"LS_GetStatus 2 *"}},
    {"LS_GetActualTemperature",
     Gate::Open,
     [] { return core::LS_GetActualTemperature(kId, 3, &g_int); },
     {"LS_GetActualTemperature 3 *"}},
    {"LS_GetRemoteStatus",
     Gate::Open,
     [] { return core::LS_GetRemoteStatus(kId, 4, &g_int); },
     {"LS_GetRemoteStatus 4 *"}},
    {"LS_ReadFlashRate", Gate::Open, [] { return core::LS_ReadFlashRate(kId, 5, &g_int); }, {"LS_ReadFlashRate 5 *"}},
    {"LS_SavePowerStatus", Gate::Open, [] { return core::LS_SavePowerStatus(kId, 6); }, {"LS_SavePowerStatus 6"}},
    {"LS_SetTemperatureAlarm",
     Gate::Open,
     [] { return core::LS_SetTemperatureAlarm(kId, 1, 60, 5); },
     {"LS_SetTemperatureAlarm 1 60 5"}},
    {"LS_GetTemperatureAlarm",
     Gate::Open,
     [] { return core::LS_GetTemperatureAlarm(kId, 1, &g_int, &g_int2); },
     {"LS_GetTemperatureAlarm 1 * *"}},
    {"LS_GetModuleInfo",
     Gate::Open,
     [] { return core::LS_GetModuleInfo(kId, 2, &g_byte, &g_byte, &g_byte); },
     {"LS_GetModuleInfo 2 * * *"}},
    {"LS_SetFlashCounter",
     Gate::Open,
     [] { return core::LS_SetFlashCounter(kId, 2, 100); },
     {"LS_SetFlashCounter 2 100"}},
    {"LS_GetSTRProperty",
     Gate::Open,
     [] { return core::LS_GetSTRProperty(kId, 1, 4, 32, g_text); },
     {"LS_GetSTRProperty 1 4 32 *"}},
    {"LS_GetDBLProperty",
     Gate::Open,
     [] { return core::LS_GetDBLProperty(kId, 1, 5, &g_double); },
     {"LS_GetDBLProperty 1 5 *"}},
    {"LS_SetDBLProperty",
     Gate::Open,
     [] { return core::LS_SetDBLProperty(kId, 1, 5, 0.25); },
     {"LS_SetDBLProperty 1 5 0.25"}},
    {"LS_GetLNGProperty",
     Gate::Open,
     [] { return core::LS_GetLNGProperty(kId, 1, 6, &g_int); },
     {"LS_GetLNGProperty 1 6 *"}},
    {"LS_SetLNGProperty",
     Gate::Open,
     [] { return core::LS_SetLNGProperty(kId, 1, 6, -3); },
     {"LS_SetLNGProperty 1 6 -3"}},
    {"LS_GetTypeText",
     Gate::Open,
     [] { return core::LS_GetTypeText(kId, 1) != nullptr; },
     {"LS_GetTypeText 1"},
     OnRefusal::NoError},
    {"LS_GetLampText",
     Gate::Open,
     [] { return core::LS_GetLampText(kId, 1) != nullptr; },
     {"LS_GetLampText 1"},
     OnRefusal::NoError},
    {"LS_GetModelVariantText",
     Gate::Open,
     [] { return core::LS_GetModelVariantText(kId, 2) != nullptr; },
     {"LS_GetModelVariantText 2"},
     OnRefusal::NoError},
    {"SetLinearization of the interface",
     Gate::Open,
     [] { return core::SetLinearization(kId, nullptr, true, "x"); },
     {"SetLinearization null 1 null"}},
};

// A pending error no real call produces, so comparing against it shows whether a call touched the
// pending error at all.
constexpr PendingError kUntouched{99, 99, 99, 99};
// The pending error a refused TakesError row must leave: kId with the refusal values the recording
// device gives under refuseAll.
constexpr PendingError kRefused{kId, kLevelDevice, 303, 77};

class Rows : public QuorrelTest, public ::testing::WithParamInterface<Row> {
  protected:
    // Installs a fresh device in slot kId with type 6, open and initialised or not, then sets the
    // pending error to kUntouched so only the row's own call can change it; the device is not
    // deleted here.
    RecordingDevice* install(bool initialized) {
        auto* device = new RecordingDevice;
        device->MarkOpen(true, initialized);
        EXPECT_TRUE(InterfaceTable().InstallDeviceForTesting(kId, 6, device));
        InterfaceTable().SetPending(kUntouched);
        return device;
    }
};

TEST_P(Rows, CallTheirOperationsInOrderWithTheirArguments) {
    const Row& row = GetParam();
    RecordingDevice* device = install(true);
    // On success a row must log exactly its operations and leave the pending error untouched.
    EXPECT_TRUE(row.call());
    EXPECT_EQ(device->calls, row.calls);
    EXPECT_EQ(InterfaceTable().SnapshotPendingError(), kUntouched);
}

TEST_P(Rows, ARefusalLeavesTheDevicesErrorWithTheId) {
    const Row& row = GetParam();
    RecordingDevice* device = install(true);
    // With every operation refused the row must fail at its first operation; TakesError rows leave
    // the refusal with the id, NoError rows leave kUntouched.
    device->refuseAll = true;
    EXPECT_FALSE(row.call());
    ASSERT_FALSE(device->calls.empty());
    EXPECT_EQ(device->calls.front(), row.calls.front());
    EXPECT_EQ(InterfaceTable().SnapshotPendingError(), row.onRefusal == OnRefusal::TakesError ? kRefused : kUntouched);
}

TEST_P(Rows, CheckTheirGate) {
    const Row& row = GetParam();
    // Open but not initialised: Initialized rows are refused with not-initialised and info 0
    // before any device call, while Open and Any rows run as usual.
    RecordingDevice* device = install(false);
    if (row.gate == Gate::Initialized) {
        EXPECT_FALSE(row.call());
        EXPECT_TRUE(device->calls.empty());
        EXPECT_EQ(InterfaceTable().SnapshotPendingError(), (PendingError{kId, kLevelIgnored, kCodeNotInitialized, 0}));
    } else {
        EXPECT_TRUE(row.call());
        EXPECT_EQ(device->calls, row.calls);
    }
}

TEST_P(Rows, WithNothingOpenCallNothing) {
    const Row& row = GetParam();
    // No device is installed here.
    InterfaceTable().SetPending(kUntouched);
    EXPECT_FALSE(row.call());
    const PendingError pending = InterfaceTable().SnapshotPendingError();
    // Any rows fail with not-open and info 808; other TakesError rows report not-open on interface
    // 0 with info 0; NoError rows may leave the pending error as they find it.
    if (row.gate == Gate::Any) {
        EXPECT_EQ(pending.code, kCodeNotOpen);
        EXPECT_EQ(pending.info, 808);
    } else if (row.onRefusal == OnRefusal::TakesError) {
        EXPECT_EQ(pending, (PendingError{0, kLevelIgnored, kCodeNotOpen, 0}));
    }
}

// Row names contain spaces, which gtest test names cannot, so instances are named by index.
INSTANTIATE_TEST_SUITE_P(Core, Rows, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return "row" + std::to_string(info.index); });

class CoreOps : public QuorrelBoxTest {
  protected:
    // Here open also means initialised, and the pending error is left as the fixture set it.
    RecordingDevice* install(int id, bool open = true) {
        auto* device = new RecordingDevice;
        device->MarkOpen(open, open);
        EXPECT_TRUE(InterfaceTable().InstallDeviceForTesting(id, 6, device));
        return device;
    }
    PendingError pending() { return InterfaceTable().SnapshotPendingError(); }
};

TEST_F(CoreOps, SetAndWriteGoesOnAfterAWarningAndStopsAtAnError) {
    RecordingDevice* device = install(kId);
    // Refusals are keyed either by operation name or by the full logged line, as the two kinds
    // below show.
    device->refusals["SetParameterDouble"] = {kLevelLimitedValue, kCodeInvalidParameter, 816};
    // A limited-value warning on the set still lets the write go ahead, but the call returns false
    // and keeps the warning as the pending error.
    EXPECT_FALSE(core::SetIntegrationTime(kId, 99999));
    EXPECT_EQ(device->calls, (Calls{"SetParameterDouble 11 99999", "WriteParameters 0"}));
    EXPECT_EQ(pending(), (PendingError{kId, kLevelLimitedValue, kCodeInvalidParameter, 816}));

    device->calls.clear();
    // An error-level refusal on the first set stops the sequence: neither parameter 18 nor the
    // write is reached.
    device->refusals["SetParameterInt 17 9 0"] = {kLevelIgnored, kCodeInvalidParameter, 807};
    EXPECT_FALSE(core::SetMUXMode(kId, 9, 2));
    EXPECT_EQ(device->calls, (Calls{"SetParameterInt 17 9 0"}));
    EXPECT_EQ(pending(), (PendingError{kId, kLevelIgnored, kCodeInvalidParameter, 807}));

    device->calls.clear();
    // A write failure is reported with its hardware level and code.
    device->refusals["WriteParameters"] = {kLevelHardware, 140, 0};
    EXPECT_FALSE(core::SetMUXActiveChannel(kId, 2));
    EXPECT_EQ(pending(), (PendingError{kId, kLevelHardware, 140, 0}));
}

TEST_F(CoreOps, AveragingAndBurstStayTrueAfterWarningsOnly) {
    RecordingDevice* device = install(kId);
    device->refusals["SetParameterInt 16 5000 0"] = {kLevelLimitedValue, kCodeInvalidParameter, 836};
    // Unlike SetIntegrationTime, averaging and burst return true when the only refusal is a
    // warning, and still write.
    EXPECT_TRUE(core::SetAverageNumber(kId, 5000, true));
    EXPECT_EQ(device->calls.back(), "WriteParameters 0");
    EXPECT_TRUE(core::SetBurstNumber(kId, 5000, 0, true));
    // At an error level the burst stops after parameter 16, so parameter 30 and the write are
    // skipped.
    device->refusals["SetParameterInt 16 5000 0"] = {kLevelIgnored, kCodeInvalidParameter, 0};
    device->calls.clear();
    EXPECT_FALSE(core::SetBurstNumber(kId, 5000, 0, true));
    EXPECT_EQ(device->calls, (Calls{"SetParameterInt 15 2 0", "SetParameterInt 16 5000 0"}));
}

TEST_F(CoreOps, ARefusedWorkModeIsWrittenAndReportedUnlessOnlyAWarning) {
    struct Case {
        int32_t level;
        bool result;
    };
    // Ignored and not-done count as errors and make the call false, limited and default values
    // count as warnings and keep it true; in each case the mode is still written and the refusal
    // becomes the pending error.
    for (const Case c : {Case{kLevelIgnored, false}, Case{kLevelNotDone, false}, Case{kLevelLimitedValue, true},
                         Case{kLevelDefaultValue, true}}) {
        // Each level starts from a clean table so the previous level's pending error cannot carry
        // over.
        InterfaceTable().ResetForTesting();
        RecordingDevice* device = install(kId);
        device->refusals["SetParameterInt 21 48 0"] = {c.level, 151, 805};
        EXPECT_EQ(core::SetSensorWorkMode(kId, 48, 1), c.result) << c.level;
        EXPECT_EQ(device->calls.back(), "WriteParameters 0");
        EXPECT_EQ(pending(), (PendingError{kId, c.level, 151, 805}));
    }
    // The first refusal at an error level is the one reported.
    InterfaceTable().ResetForTesting();
    RecordingDevice* device = install(kId);
    device->refusals["SetParameterInt 21 48 0"] = {kLevelIgnored, 151, 805};
    // With two error-level refusals the first, on parameter 21, is reported; the later one on 22
    // does not replace it.
    device->refusals["SetParameterInt 22 1 0"] = {kLevelIgnored, kCodeInvalidParameter, 0};
    EXPECT_FALSE(core::SetSensorWorkMode(kId, 48, 1));
    EXPECT_EQ(pending(), (PendingError{kId, kLevelIgnored, 151, 805}));
    // An unsupported mode ends it before anything is set.
    device->calls.clear();
    // A refused support check ends the call before any parameter is set.
    device->refusals["IsWorkModeSupported"] = {kLevelIgnored, 150, 0};
    EXPECT_FALSE(core::SetSensorWorkMode(kId, 48, 1));
    EXPECT_EQ(device->calls, (Calls{"IsWorkModeSupported 48 1"}));
}

TEST_F(CoreOps, AllInterfaceRowsWithNoneOneAndSeveralOpen) {
    // With nothing open, the all-interface calls report interface 0 and info 808 whatever id they
    // get (4 included), while SetSpecBuffer keeps the id it was given.
    InterfaceTable().SetPending(kUntouched);
    EXPECT_FALSE(core::SetShutterControlMode(1, 50));
    EXPECT_EQ(pending(), (PendingError{0, kLevelIgnored, kCodeNotOpen, 808}));
    EXPECT_FALSE(core::SetShutterPolarity(4, 1));
    EXPECT_EQ(pending(), (PendingError{0, kLevelIgnored, kCodeNotOpen, 808}));
    EXPECT_FALSE(core::SetSpecBuffer(4, 1));
    EXPECT_EQ(pending(), (PendingError{4, kLevelIgnored, kCodeNotOpen, 808}));

    RecordingDevice* first = install(3);
    // With one open interface the shutter delay is set before the control mode.
    EXPECT_TRUE(core::SetShutterControlMode(2, 40));
    EXPECT_EQ(first->calls, (Calls{"ParaSetShutterDelay 40", "ParaSetShutterControlMode 2"}));

    // A closed interface between two open ones must be skipped by calls that go to every
    // interface.
    RecordingDevice* closed = install(5, false);
    RecordingDevice* last = install(9);
    first->calls.clear();
    // Both 0 and -1 address every open interface, here 3 and then 9.
    EXPECT_TRUE(core::SetShutterPolarity(0, 1));
    EXPECT_TRUE(core::SetShutterPolarity(-1, 0));
    EXPECT_EQ(first->calls, (Calls{"ParaSetShutterPolarity 1", "ParaSetShutterPolarity 0"}));
    EXPECT_EQ(last->calls, first->calls);
    EXPECT_TRUE(closed->calls.empty());

    // A refused delay on the second interface: no interface gets the mode.
    first->calls.clear();
    last->calls.clear();
    // The delay goes to every interface before any mode, so a refusal on the last interface means
    // no interface gets the mode, and the pending error names interface 9.
    last->refusals["ParaSetShutterDelay"] = {kLevelIgnored, kCodeInvalidParameter, 0};
    EXPECT_FALSE(core::SetShutterControlMode(1, -5));
    EXPECT_EQ(first->calls, (Calls{"ParaSetShutterDelay -5"}));
    EXPECT_EQ(last->calls, (Calls{"ParaSetShutterDelay -5"}));
    EXPECT_EQ(pending(), (PendingError{9, kLevelIgnored, kCodeInvalidParameter, 0}));
    // A* stops at the first failing interface.
    first->refusals["ParaSetShutterPolarity"] = {kLevelIgnored, kCodeInvalidParameter, 0};
    last->calls.clear();
    EXPECT_FALSE(core::SetShutterPolarity(0, 3));
    EXPECT_TRUE(last->calls.empty());
    EXPECT_EQ(pending().interfaceId, 3);
    // An A row on an id that is not open while another is.
    EXPECT_FALSE(core::SetTriggerDelay(5, 10));
    EXPECT_EQ(pending(), (PendingError{5, kLevelIgnored, kCodeNotOpen, 0}));
}

TEST_F(CoreOps, TheShuttersDigitalOutputIsNotOffered) {
    RecordingDevice* device = install(kId);
    uint8_t mask = 0;
    // Without a shutter on a digital output all three lines are offered, mask 0x07.
    EXPECT_TRUE(core::IsDigOutputAvailable(kId, &mask));
    EXPECT_EQ(mask, 0x07);
    device->shutterOnDigitalOutput = true;
    device->shutterOutput = 1;
    // With the shutter on output 1, bit 1 is cleared and 0x07 becomes 0x06; the output number
    // comes from GetShutterOutput, logged last.
    EXPECT_TRUE(core::IsDigOutputAvailable(kId, &mask));
    EXPECT_EQ(mask, 0x06);
    EXPECT_EQ(device->calls.back(), "GetShutterOutput * * * *");
    // A shutter output outside the eight lines changes nothing.
    device->shutterOutput = 40;
    EXPECT_TRUE(core::IsDigOutputAvailable(kId, &mask));
    EXPECT_EQ(mask, 0x07);
    InterfaceTable().SetPending(kUntouched);
    device->refusals["GetShutterOutput"] = {kLevelIgnored, kCodeNotAvailable, 0};
    // A refused shutter-output query fails the call without setting a pending error.
    EXPECT_FALSE(core::IsDigOutputAvailable(kId, &mask));
    EXPECT_EQ(pending(), kUntouched);
}

TEST_F(CoreOps, AFalseUnsignedCountsAnswerIsNoFailureButLeavesTheRecord) {
    RecordingDevice* device = install(kId);
    bool unsignedCounts = false;
    EXPECT_TRUE(core::HasUnsignedCounts(kId, &unsignedCounts));
    EXPECT_TRUE(unsignedCounts);
    device->refusals["HasUnsignedCounts"] = {kLevelIgnored, kCodeNotAvailable, 819};
    // A refusal counts as the answer no: the call still returns true, the flag becomes false and
    // the refusal is kept as the pending error.
    EXPECT_TRUE(core::HasUnsignedCounts(kId, &unsignedCounts));
    EXPECT_FALSE(unsignedCounts);
    EXPECT_EQ(pending(), (PendingError{kId, kLevelIgnored, kCodeNotAvailable, 819}));
    // Id 4 has no device, so the call fails.
    EXPECT_FALSE(core::HasUnsignedCounts(4, &unsignedCounts));
}

TEST_F(CoreOps, ModuleTestNeedsADeviceButNoOpenCheck) {
    // No device yet, so false.
    EXPECT_FALSE(core::LS_CheckIndex(kId, 1));
    RecordingDevice* device = install(kId, false);
    // A device that is not open is enough; the check goes straight to the device.
    EXPECT_TRUE(core::LS_CheckIndex(kId, 1));
    EXPECT_EQ(device->calls, (Calls{"LS_CheckIndex 1"}));
    // An id without a device, and the out-of-range 0 and 16, fail.
    EXPECT_FALSE(core::LS_CheckIndex(4, 1));
    EXPECT_FALSE(core::LS_CheckIndex(0, 1));
    EXPECT_FALSE(core::LS_CheckIndex(16, 1));
}

TEST_F(CoreOps, FindRecordInterfaceAndLinearization) {
    int record = 0;
    auto* raw = reinterpret_cast<QuorrelRawData*>(&record);
    // A null record is an invalid parameter with info 806 and yields 0; a record no interface maps
    // yields -1.
    EXPECT_EQ(InterfaceTable().FindRecordInterface(nullptr), 0);
    EXPECT_EQ(pending(), (PendingError{0, kLevelIgnored, kCodeInvalidParameter, 806}));
    EXPECT_EQ(InterfaceTable().FindRecordInterface(raw), -1);
    install(3);
    RecordingDevice* mapped = install(6);
    RecordingDevice* alsoMapped = install(8);
    mapped->mappedRecord = alsoMapped->mappedRecord = raw;
    // Two interfaces map the same record; the search returns the lower id, 6.
    EXPECT_EQ(InterfaceTable().FindRecordInterface(raw), 6);

    // Id 0 with a record sends the call to the interface that maps it, and only to that one.
    EXPECT_TRUE(core::SetLinearization(0, raw, true, "table.tlc"));
    EXPECT_EQ(mapped->calls, (Calls{"SetLinearization * 1 *"}));
    EXPECT_TRUE(alsoMapped->calls.empty());
    // Giving both an id and a record is refused with the invalid-interface-id info.
    EXPECT_FALSE(core::SetLinearization(6, raw, true, nullptr));
    EXPECT_EQ(pending(), (PendingError{0, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId}));
    // Id 0 needs a record some interface maps; null or an unmapped record gives info 806.
    EXPECT_FALSE(core::SetLinearization(0, nullptr, true, nullptr));
    EXPECT_EQ(pending(), (PendingError{0, kLevelIgnored, kCodeInvalidParameter, 806}));
    int other = 0;
    EXPECT_FALSE(core::SetLinearization(0, reinterpret_cast<QuorrelRawData*>(&other), false, nullptr));
    EXPECT_EQ(pending(), (PendingError{0, kLevelIgnored, kCodeInvalidParameter, 806}));
}

TEST_F(CoreOps, ReadInterfaceErrorCopiesTheDevicesOwnRecord) {
    RecordingDevice* device = install(kId);
    // The function name is part of the device's own error record, which ReadInterfaceError copies
    // whole.
    device->SetFunctionName("Quorrel_GetSpectra");
    device->refusals["ParaLock"] = {kLevelIgnored, 508, 808};
    EXPECT_FALSE(core::ParaLock(kId, 0));
    DeviceErrorRecord out{};
    EXPECT_TRUE(InterfaceTable().ReadInterfaceError(&out, kId));
    EXPECT_EQ(out.level, kLevelIgnored);
    EXPECT_EQ(out.code, 508);
    EXPECT_EQ(out.info, 808);
    EXPECT_STREQ(out.function, "Quorrel_GetSpectra");
    // Out-of-range ids, id 4 without a device and a null destination all fail.
    for (int id : {0, 4, 16}) EXPECT_FALSE(InterfaceTable().ReadInterfaceError(&out, id)) << id;
    EXPECT_FALSE(InterfaceTable().ReadInterfaceError(nullptr, kId));
}

TEST(I2CAddresses, OpenAddressesAreThoseOfBits110Or111OrHighNibbleE) {
    // Open means bits 3 and 2 both set (low nibble C to F, as 0xAC = 1010 1100) or a high nibble
    // of E; 0xAA has low nibble 1010 and 0xD2 low nibble 0010, so both are closed.
    for (int address : {0xA0, 0xA2, 0xA4, 0xA8, 0xAA, 0x90, 0x00, 0xF0, 0xD2, 0x1B})
        EXPECT_FALSE(IsI2CAddressOpen(address)) << address;
    for (int address : {0xAC, 0xAD, 0xAE, 0xAF, 0x0C, 0x1D, 0xDC, 0xFE, 0xE0, 0xE2, 0xEB})
        EXPECT_TRUE(IsI2CAddressOpen(address)) << address;
}

TEST_F(CoreOps, WithoutAViewTheHardwareDialogIsBuiltAndClosedAtOnce) {
    win::RecordingMessageSink sink;
    // With no view to show it in, the dialog returns 0 at once and no message box reaches the
    // sink.
    EXPECT_EQ(ShowHardwareDialog(), 0);
    EXPECT_TRUE(sink.Boxes().empty());
}

TEST(StoredTime, ToLocalTimeConvertsInPlace) {
    // The caller's TZ is saved and restored because the conversion reads the process time zone.
    const char* saved = std::getenv("TZ");
    const std::string previous = saved ? saved : "";
    // A zone one hour ahead of UTC with summer time, fixed so the expected values do not depend on
    // the machine.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    // Going by the expected values the fields run seconds, minutes, hour, day, month, year; in
    // summer time the zone is two hours ahead, so 23:15:30 becomes 01:15:30 and the day rolls over
    // into the next month.
    uint16_t summer[6] = {30, 15, 23, 30, 6, 2024};
    EXPECT_TRUE(ToLocalTime(summer));
    EXPECT_EQ(std::vector<uint16_t>(summer, summer + 6), (std::vector<uint16_t>{30, 15, 1, 1, 7, 2024}));
    // The 31st of the second month does not exist: the call fails and the day field stays 31.
    uint16_t invalid[6] = {0, 0, 0, 31, 2, 2024};
    EXPECT_FALSE(ToLocalTime(invalid));
    EXPECT_EQ(invalid[3], 31);
    // A null array fails.
    EXPECT_FALSE(ToLocalTime(nullptr));
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    // tzset runs again so the restored TZ takes effect for later tests.
    tzset();
}

}  // namespace
