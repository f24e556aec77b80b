// The library, notification, callback, shutter-control and one-interface
// exports, and the saved dark current: on recording devices where the
// simulated electronics cannot show it, on the simulated electronics otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "box_fixture.h"
#include "error_codes.h"
#include "last_error.h"
#include "quorrel/quorrel_library.h"
#include "quorrel/quorrel_parameters.h"
#include "quorrel/quorrel_raw_data.h"
#include "recording_device.h"
#include "simulator_fixture.h"

using namespace quorrel;

namespace {

using Calls = std::vector<std::string>;

// No-op callback, used only to give the callback exports a non-null function.
void statusCallback(int32_t, int32_t, int32_t, int32_t) {}

// A recording device with a device-id block to program.
class IdBlockDevice : public RecordingDevice {
  public:
    // Filled with 0xAB so the test can see which bytes of the block the export changes.
    uint8_t block[256];
    IdBlockDevice() { std::memset(block, 0xAB, sizeof block); }
    // Copies the whole 256-byte block whatever length is passed, then logs the call so refusals
    // and call order are recorded.
    bool ReadDeviceIdBlock(uint8_t* out, int length, int r) override {
        std::memcpy(out, block, sizeof block);
        return Log("ReadDeviceIdBlock", out, length, r);
    }
    // Takes back the full 256 bytes written, so the test can inspect the block that was
    // programmed.
    bool WriteDeviceIdBlock(const uint8_t* data, int length, int r) override {
        std::memcpy(block, data, sizeof block);
        return Log("WriteDeviceIdBlock", data, length, r);
    }
};

// Installs recording devices into chosen slots and collects message boxes for the one-interface
// and all-interface exports.
class LibraryExports : public QuorrelBoxTest {
  protected:
    // Creates a device of the requested type and installs it with kTypeUsb. The raw pointer is
    // returned so the test can read the device's call log and script its refusals.
    template <typename Device = RecordingDevice>
    Device* install(int id) {
        auto* device = new Device;
        EXPECT_TRUE(InterfaceTable().InstallDeviceForTesting(id, kTypeUsb, device));
        return device;
    }
    static bool called(const RecordingDevice& d, const std::string& prefix) {
        return std::any_of(d.calls.begin(), d.calls.end(),
                           [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }
    // Collects the message boxes raised during each test.
    win::RecordingMessageSink sink;
};

// Null outputs are accepted; each non-null output receives the low byte of its version macro.
TEST_F(LibraryExports, TheVersionOfTheProject) {
    EXPECT_EQ(Quorrel_GetDLLVersion(nullptr, nullptr, nullptr, nullptr), 0);
    uint8_t major = 99, minor = 99, build = 99, revision = 99;
    EXPECT_EQ(Quorrel_GetDLLVersion(&major, &minor, &build, &revision), 0);
    EXPECT_EQ(major, QUORREL_VERSION_MAJOR & 0xFF);
    EXPECT_EQ(minor, QUORREL_VERSION_MINOR & 0xFF);
    EXPECT_EQ(build, QUORREL_VERSION_PATCH & 0xFF);
    EXPECT_EQ(revision, QUORREL_VERSION_TWEAK & 0xFF);
    // Setting minor to 77 shows that a null pointer means that part is skipped rather than
    // written.
    minor = 77;
    EXPECT_EQ(Quorrel_GetDLLVersion(&major, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(minor, 77);
    EXPECT_EQ(lastRecorded(), (Recorded{0, 0, 0, 0}));
}

// Without a notification thread, both exports return -1. A null subscription pointer gets a record
// different from the one for a valid pointer. The first argument becomes the recorded interface
// id, and the subscription value stays 5.
TEST_F(LibraryExports, NotificationIsNotAvailableWithoutItsThread) {
    int32_t subscription = 5;
    EXPECT_EQ(Quorrel_RegisterDeviceNotification(3, 1234, nullptr, 0), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 0}));
    EXPECT_EQ(Quorrel_RegisterDeviceNotification(3, 1234, &subscription, 0), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 506, 839, 3}));
    EXPECT_EQ(Quorrel_RegisterDeviceNotification(0, 1234, &subscription, 1), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 506, 839, 0}));
    EXPECT_EQ(subscription, 5);
    EXPECT_EQ(Quorrel_UnregisterDeviceNotification(0x0C340001), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 506, 839, 0}));
    EXPECT_STREQ(CopyLastError().function, "Quorrel_UnregisterDeviceNotification");
}

// With no interface installed the call fails at once. With slots 2 and 4 open, each device
// receives the shutter delay before the mode, and the error record names the export.
TEST_F(LibraryExports, ShutterControlOnEveryOpenInterfaceDelayFirst) {
    EXPECT_EQ(Quorrel_ParaSetShutterControlMode(1, 100), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 504, 808, 0}));
    RecordingDevice* second = install(2);
    RecordingDevice* fourth = install(4);
    ASSERT_EQ(Quorrel_ParaSetShutterControlMode(1, 100), 0);
    EXPECT_EQ(second->calls, (Calls{"ParaSetShutterDelay 100", "ParaSetShutterControlMode 1"}));
    EXPECT_EQ(fourth->calls, (Calls{"ParaSetShutterDelay 100", "ParaSetShutterControlMode 1"}));
    EXPECT_STREQ(fourth->GetErrorRecord()->function, "Quorrel_ParaSetShutterControlMode");

    // The first refusal stops the pass before any mode changes.
    second->calls.clear();
    fourth->calls.clear();
    second->refusals = {{"ParaSetShutterDelay -5", {5, 505, 0}}};
    EXPECT_EQ(Quorrel_ParaSetShutterControlMode(2, -5), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 0}));
    EXPECT_EQ(second->calls, (Calls{"ParaSetShutterDelay -5"}));
    EXPECT_TRUE(fourth->calls.empty());
}

// Only bit 0 of the polarity is passed on: 2 becomes 0 and 3 becomes 1. Parameter flag 25 is set
// before WriteParameters.
TEST_F(LibraryExports, FlashPolarityTakesBitZero) {
    RecordingDevice* device = install(3);
    for (int32_t polarity : {2, 1, 3, 0}) {
        SCOPED_TRACE(polarity);
        device->calls.clear();
        ASSERT_EQ(Quorrel_ParaSetFlashPolarity(polarity, 3), 0);
        EXPECT_EQ(device->calls,
                  (Calls{"SetParameterFlag 25 " + std::to_string(polarity & 1) + " 0", "WriteParameters 0"}));
    }
    // A refused flag skips WriteParameters, and the device's error is recorded with the interface
    // id 3.
    device->refusals = {{"SetParameterFlag", {5, 505, 0}}};
    device->calls.clear();
    EXPECT_EQ(Quorrel_ParaSetFlashPolarity(1, 3), -1);
    EXPECT_EQ(device->calls, (Calls{"SetParameterFlag 25 1 0"}));
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 3}));
}

// The export reads the whole block, puts the new id into byte 5 with byte 6 zero, and writes the
// block back; bytes 4 and 7 keep 0xAB.
TEST_F(LibraryExports, ADeviceIdIsProgrammedIntoItsBlock) {
    auto* device = install<IdBlockDevice>(3);
    ASSERT_EQ(Quorrel_ProgramDeviceID(0, 3, 3), 0);
    EXPECT_EQ(device->calls, (Calls{"ReadDeviceIdBlock * 256 0", "WriteDeviceIdBlock * 256 0"}));
    EXPECT_EQ(device->block[5], 3);
    EXPECT_EQ(device->block[6], 0);
    EXPECT_EQ(device->block[4], 0xAB);
    EXPECT_EQ(device->block[7], 0xAB);

    device->calls.clear();
    // New ids 5 and 0, and flags 1, are refused before any device call, with interface id 0 in the
    // record.
    for (auto [flags, newId] : {std::pair{0, 5}, std::pair{0, 0}, std::pair{1, 2}}) {
        EXPECT_EQ(Quorrel_ProgramDeviceID(flags, newId, 3), -1);
        EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 0}));
    }
    // Interface 16 is refused with its own info value, and that id is recorded.
    EXPECT_EQ(Quorrel_ProgramDeviceID(0, 2, 16), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 818, 16}));
    EXPECT_TRUE(device->calls.empty());
    // A refused block read stops the export before any write.
    device->refusals = {{"ReadDeviceIdBlock", {5, 506, 819}}};
    EXPECT_EQ(Quorrel_ProgramDeviceID(0, 2, 3), -1);
    EXPECT_EQ(device->calls, (Calls{"ReadDeviceIdBlock * 256 0"}));
    EXPECT_EQ(lastRecorded(), (Recorded{5, 506, 819, 3}));
}

// Parameters 17, 18 and 19 are read in this order, one for each output.
TEST_F(LibraryExports, MultiplexerSettingsAreReadInOrderUpToTheFirstFailure) {
    RecordingDevice* device = install(3);
    int32_t mode = 0, used = 0, channel = 0;
    ASSERT_EQ(Quorrel_ParaGetMUXSettings(&mode, &used, &channel, 3), 0);
    EXPECT_EQ(device->calls, (Calls{"GetParameterInt 17 * 0", "GetParameterInt 18 * 0", "GetParameterInt 19 * 0"}));
    EXPECT_EQ(mode, 42);
    device->calls.clear();
    // Refusing parameter 18 stops the reads there, so parameter 19 is never asked for.
    device->refusals = {{"GetParameterInt 18 * 0", {5, 505, 0}}};
    EXPECT_EQ(Quorrel_ParaGetMUXSettings(&mode, &used, &channel, 3), -1);
    EXPECT_EQ(device->calls, (Calls{"GetParameterInt 17 * 0", "GetParameterInt 18 * 0"}));
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 0}));
    device->calls.clear();
    device->refusals.clear();
    // A null used pointer is refused only after the mode has been read, so exactly one device call
    // is logged.
    EXPECT_EQ(Quorrel_ParaGetMUXSettings(&mode, nullptr, &channel, 3), -1);
    EXPECT_EQ(device->calls, (Calls{"GetParameterInt 17 * 0"}));
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 0}));
}

// The device refuses every call with the same error. Each export must record it under
// recordedName, which for the Kresta trigger export is not its own name, and with recordedId,
// which is 0 for three of the exports.
TEST_F(LibraryExports, TheRecordsOfTheOneInterfaceExportsAndTheirNames) {
    RecordingDevice* device = install(3);
    device->refuseAll = true;
    device->refuseAllWith = {5, 506, 819};
    // Size 40 and version 0 are the values ArgumentsAreCheckedBeforeTheInterface shows are
    // accepted, so these calls get past the argument checks.
    QuorrelKrestaUnitStatus status{40, 0, 0.0, {}, 0};
    float temperature = 0, humidity = 0;
    int32_t value = 0;
    struct Call {
        const char* recordedName;
        std::function<int32_t()> call;
        int32_t recordedId;
    };
    const Call calls[] = {
        {"Quorrel_ParaSetKrestaPositions", [] { return Quorrel_ParaSetKrestaTriggerPositions(1, 2, 3, 3); }, 3},
        {"Quorrel_ParaGetKrestaUnitStatus", [&] { return Quorrel_ParaGetKrestaUnitStatus(&status, 3); }, 3},
        {"Quorrel_ParaSetTriggerDelay", [] { return Quorrel_ParaSetTriggerDelay(100, 3); }, 0},
        {"Quorrel_ParaSet_CallBack_Acq_Status",
         [] { return Quorrel_ParaSet_CallBack_Acq_Status(statusCallback, 7, 3); }, 0},
        {"Quorrel_I2C_SHT21_GetTH", [&] { return Quorrel_I2C_SHT21_GetTH(0, &temperature, &humidity, 3); }, 3},
        {"Quorrel_ParaSetDZABinningMode", [] { return Quorrel_ParaSetDZABinningMode(1, 3); }, 3},
        {"Quorrel_ParaSetDZACoolingEnable", [] { return Quorrel_ParaSetDZACoolingEnable(1, 3); }, 3},
        {"Quorrel_ParaGetModelNo", [&] { return Quorrel_ParaGetModelNo(&value, 0, 3); }, 3},
        {"Quorrel_ParaGetPLDVersion", [&] { return Quorrel_ParaGetPLDVersion(&value, 0, 3); }, 3},
        {"Quorrel_GetSerialNumber", [] { return Quorrel_GetSerialNumber(1, 3); }, 3},
        {"Quorrel_IsDigInputAvailable", [] { return Quorrel_IsDigInputAvailable(1, 3); }, 3},
        {"Quorrel_IsDigOutputAvailable", [] { return Quorrel_IsDigOutputAvailable(1, 3); }, 3},
        {"Quorrel_ParaLock", [] { return Quorrel_ParaLock(0, 3); }, 3},
        {"Quorrel_ParaUnlock", [] { return Quorrel_ParaUnlock(0, 3); }, 3},
        {"Quorrel_I2C_GetAllTemperatures",
         [] {
             // The size field is set to 56, the value used wherever this structure is passed in
             // these tests.
             QuorrelI2CTemperatures t{};
             t.size = 56;
             return Quorrel_I2C_GetAllTemperatures(0, &t, 3);
         },
         0},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.recordedName);
        EXPECT_EQ(c.call(), -1);
        EXPECT_STREQ(CopyLastError().function, c.recordedName);
        EXPECT_EQ(lastRecorded(), (Recorded{5, 506, 819, c.recordedId}));
    }
}

// Each bad argument is refused with its own record before the device is reached, so the device's
// log stays empty through all cases.
TEST_F(LibraryExports, ArgumentsAreCheckedBeforeTheInterface) {
    install(3);
    float temperature = 0, humidity = 0;
    int32_t value = 0;
    QuorrelKrestaUnitStatus status{40, 0, 0.0, {}, 0};
    struct Call {
        const char* what;
        std::function<int32_t()> call;
        Recorded recorded;
    };
    const Call calls[] = {
        {"lock flags", [] { return Quorrel_ParaLock(1, 3); }, {5, 505, 0, 0}},
        {"lock id", [] { return Quorrel_ParaLock(0, 16); }, {5, 505, 818, 16}},
        {"unlock flags", [] { return Quorrel_ParaUnlock(2, 3); }, {5, 505, 0, 0}},
        {"unlock id", [] { return Quorrel_ParaUnlock(0, 0); }, {5, 505, 818, 0}},
        {"humidity flags", [&] { return Quorrel_I2C_SHT21_GetTH(1, &temperature, &humidity, 3); }, {5, 505, 0, 0}},
        {"humidity null", [&] { return Quorrel_I2C_SHT21_GetTH(0, &temperature, nullptr, 3); }, {5, 505, 0, 0}},
        {"humidity id", [&] { return Quorrel_I2C_SHT21_GetTH(0, &temperature, &humidity, -1); }, {5, 505, 818, -1}},
        {"model null", [] { return Quorrel_ParaGetModelNo(nullptr, 0, 3); }, {5, 505, 0, 0}},
        {"model flags", [&] { return Quorrel_ParaGetModelNo(&value, 1, 3); }, {5, 505, 0, 0}},
        {"logic flags", [&] { return Quorrel_ParaGetPLDVersion(&value, 4, 3); }, {5, 505, 0, 0}},
        {"kresta null", [] { return Quorrel_ParaGetKrestaUnitStatus(nullptr, 3); }, {5, 505, 0, 0}},
        {"kresta size",
         [&] {
             // The lambda changes the shared status by reference, so the next case restores size
             // 40 before it sets the version to 1.
             status.size = 39;
             return Quorrel_ParaGetKrestaUnitStatus(&status, 3);
         },
         {5, 505, 847, 0}},
        {"kresta version",
         [&] {
             status = {40, 1, 0.0, {}, 0};
             return Quorrel_ParaGetKrestaUnitStatus(&status, 3);
         },
         {5, 505, 846, 0}},
        {"temperatures null", [] { return Quorrel_I2C_GetAllTemperatures(0, nullptr, 3); }, {5, 505, 0, 0}},
        {"temperature null", [] { return Quorrel_I2C_GetTemperature(0, 0, nullptr, 3); }, {5, 505, 0, 0}},
        {"temperature index", [&] { return Quorrel_I2C_GetTemperature(0, 8, &temperature, 3); }, {5, 505, 831, 0}},
        {"callback null", [] { return Quorrel_ParaSet_CallBack_Acq_Status(nullptr, 1, 3); }, {5, 505, 0, 0}},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.what);
        // A stale failure is recorded before each call, so the test can tell a fresh record from
        // one left over.
        RecordFailure("Quorrel_Earlier", 9, 1, 2, 3);
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(lastRecorded(), c.recorded);
    }
    // DeviceAt returns the slot's device, cast back to read the call log.
    const auto* device = static_cast<RecordingDevice*>(InterfaceTable().DeviceAt(3));
    EXPECT_TRUE(device->calls.empty());
}

// With the shutter on digital output 1, that output is not offered; outputs 2 and 3 and inputs 1
// to 8 are. Output 1 comes back once the shutter is no longer on a digital output.
TEST_F(LibraryExports, TheLinesOfferedWithoutTheShuttersOutput) {
    RecordingDevice* device = install(3);
    device->shutterOnDigitalOutput = true;
    device->shutterOutput = 1;
    // The device offers outputs 1-3 and inputs 1-8.
    const std::pair<int32_t, int32_t> outputs[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 0}, {9, 0}};
    for (auto [output, expected] : outputs) EXPECT_EQ(Quorrel_IsDigOutputAvailable(output, 3), expected) << output;
    const std::pair<int32_t, int32_t> inputs[] = {{0, 0}, {1, 1}, {8, 1}, {9, 0}, {-1, 0}};
    for (auto [input, expected] : inputs) EXPECT_EQ(Quorrel_IsDigInputAvailable(input, 3), expected) << input;
    device->shutterOnDigitalOutput = false;
    EXPECT_EQ(Quorrel_IsDigOutputAvailable(1, 3), 1);
}

// Tests run on simulated interfaces opened through OpenSimulator.
class SimulatedLibrary : public SimulatorExportTest {};

// Initialisation is counted: the first release keeps both interfaces open, the second closes them,
// and a third fails with a record naming the export.
TEST_F(SimulatedLibrary, TwoInitialisationsAreUndoneByTwoReleases) {
    OpenSimulator(2);
    OpenSimulator(5, false);
    ASSERT_EQ(Quorrel_InitLibrary(0, kTypeSimulator, 0), 0);
    ASSERT_EQ(Quorrel_InitLibrary(0, kTypeSimulator, 0), 0);
    ASSERT_EQ(Quorrel_UnInitLibrary(0), 0);
    EXPECT_EQ(InterfaceTable().OpenInterfaceCount(), 2);
    ASSERT_EQ(Quorrel_UnInitLibrary(0), 0);
    EXPECT_EQ(InterfaceTable().OpenInterfaceCount(), 0);
    EXPECT_EQ(Quorrel_UnInitLibrary(0), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 517, 0, 0}));
    EXPECT_STREQ(CopyLastError().function, "Quorrel_UnInitLibrary");
    // Without a USB interface or an initialisation there is no notification thread.
    int32_t subscription = 0;
    EXPECT_EQ(Quorrel_RegisterDeviceNotification(0, 1, &subscription, 0), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 506, 839, 0}));
}

// The lock can be taken only once and released only once; interface 3 was never opened and gets a
// different record.
TEST_F(SimulatedLibrary, TheParameterLockIsTakenOnce) {
    OpenSimulator(2, false);
    ASSERT_EQ(Quorrel_ParaLock(0, 2), 0);
    EXPECT_EQ(Quorrel_ParaLock(0, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 508, 808, 2}));
    ASSERT_EQ(Quorrel_ParaUnlock(0, 2), 0);
    EXPECT_EQ(Quorrel_ParaUnlock(0, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 508, 808, 2}));
    EXPECT_EQ(Quorrel_ParaLock(0, 3), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 504, 0, 3}));
}

// The simulator refuses device-id programming. It gives serial numbers for kinds 1 to 3 and
// refuses kind 4.
TEST_F(SimulatedLibrary, WhatTheSimulatedElectronicsAnswer) {
    OpenSimulator(2);
    EXPECT_EQ(Quorrel_ProgramDeviceID(0, 2, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 506, 819, 2}));
    // The serial number words of the simulated interface, front-end and multiplexer images.
    EXPECT_EQ(Quorrel_GetSerialNumber(1, 2), 1);
    EXPECT_EQ(Quorrel_GetSerialNumber(2, 2), 1);
    EXPECT_EQ(Quorrel_GetSerialNumber(3, 2), 3);
    EXPECT_EQ(Quorrel_GetSerialNumber(4, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 2}));
    int32_t model = 0, logic = 0;
    ASSERT_EQ(Quorrel_ParaGetModelNo(&model, 0, 2), 0);
    ASSERT_EQ(Quorrel_ParaGetPLDVersion(&logic, 0, 2), 0);
    EXPECT_EQ(model, 1);
    EXPECT_EQ(logic, 10);

    QuorrelI2CTemperatures temperatures{};
    temperatures.size = 56;
    // Temperature reads fail with a record whose interface id is 0, and the output value stays -1;
    // interface 7 is not open.
    EXPECT_EQ(Quorrel_I2C_GetAllTemperatures(0, &temperatures, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{1, 164, 0, 0}));
    EXPECT_EQ(Quorrel_I2C_GetAllTemperatures(0, &temperatures, 7), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 504, 0, 7}));
    float temperature = -1, humidity = -1;
    EXPECT_EQ(Quorrel_I2C_GetTemperature(0, 3, &temperature, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{1, 164, 0, 0}));
    EXPECT_EQ(temperature, -1);
    // Temperature and humidity each fall in the range 0 to 32.767.
    ASSERT_EQ(Quorrel_I2C_SHT21_GetTH(0, &temperature, &humidity, 2), 0);
    EXPECT_GE(temperature, 0);
    EXPECT_LE(temperature, 32.767f);
    EXPECT_GE(humidity, 0);
    EXPECT_LE(humidity, 32.767f);

    // The simulated front end is not the cooled one, and there is no Kresta unit.
    EXPECT_EQ(Quorrel_ParaSetDZABinningMode(1, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 506, 0, 2}));
    EXPECT_EQ(Quorrel_ParaSetDZACoolingEnable(1, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 506, 0, 2}));
    EXPECT_EQ(Quorrel_ParaSetKrestaTriggerPositions(10, 20, 30, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 506, 819, 2}));
    EXPECT_STREQ(CopyLastError().function, "Quorrel_ParaSetKrestaPositions");
    QuorrelKrestaUnitStatus status{40, 0, 0.0, {}, 0};
    EXPECT_EQ(Quorrel_ParaGetKrestaUnitStatus(&status, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 506, 819, 2}));

    // The trigger delay accepts 0 to 65535: 65536 and -1 are refused, with interface id 0 in the
    // record.
    EXPECT_EQ(Quorrel_ParaSetTriggerDelay(65535, 2), 0);
    EXPECT_EQ(Quorrel_ParaSetTriggerDelay(65536, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 0}));
    EXPECT_EQ(Quorrel_ParaSetTriggerDelay(-1, 2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 0}));
    EXPECT_EQ(Quorrel_ParaSet_CallBack_Acq_Status(statusCallback, 3, 2), 0);
    EXPECT_EQ(Quorrel_ParaSet_CallBack_Acq_Status(statusCallback, 3, 9), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 504, 0, 0}));

    // The outputs start at -1 so the test sees that each one is written with the simulator's
    // parameter.
    int32_t mode = -1, used = -1, channel = -1;
    ASSERT_EQ(Quorrel_ParaGetMUXSettings(&mode, &used, &channel, 2), 0);
    EXPECT_EQ(mode, Parameter(2, 17));
    EXPECT_EQ(used, Parameter(2, 18));
    EXPECT_EQ(channel, Parameter(2, 19));
}

// On the simulator, output 2 and input 4 are not offered, while interface 3, opened with false,
// refuses the query.
TEST_F(SimulatedLibrary, TheShutterOutputIsNotOffered) {
    OpenSimulator(2);
    EXPECT_EQ(Quorrel_IsDigOutputAvailable(1, 2), 1);
    EXPECT_EQ(Quorrel_IsDigOutputAvailable(2, 2), 0);
    EXPECT_EQ(Quorrel_IsDigOutputAvailable(3, 2), 1);
    EXPECT_EQ(Quorrel_IsDigInputAvailable(3, 2), 1);
    EXPECT_EQ(Quorrel_IsDigInputAvailable(4, 2), 0);
    OpenSimulator(3, false);
    EXPECT_EQ(Quorrel_IsDigOutputAvailable(1, 3), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 507, 0, 3}));
}

// A negative delay changes the shutter mode of no interface; a valid delay sets both to closed at
// rest.
TEST_F(SimulatedLibrary, ANegativeShutterDelayChangesNoMode) {
    OpenSimulator(2);
    OpenSimulator(4);
    const auto closedAtRest = [](int32_t id) {
        // slot is kept alive across the DeviceAt call, so the device is read while the slot lock
        // is held.
        auto slot = InterfaceTable().LockSlot(id);
        return InterfaceTable().DeviceAt(id)->IsShutterClosedAtRest();
    };
    EXPECT_EQ(Quorrel_ParaSetShutterControlMode(1, -1), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 0}));
    EXPECT_FALSE(closedAtRest(2));
    EXPECT_FALSE(closedAtRest(4));
    ASSERT_EQ(Quorrel_ParaSetShutterControlMode(1, 50), 0);
    EXPECT_TRUE(closedAtRest(2));
    EXPECT_TRUE(closedAtRest(4));
}

// The handle points at the record mapped for interface 2. A null handle value or a null pointer is
// refused with the same record.
TEST_F(SimulatedLibrary, TheDarkCurrentIsSavedAndRestored) {
    OpenSimulator(2);
    QuorrelRawData* record = MappedRecord(2);
    QuorrelRawDataHandle handle = record;
    EXPECT_EQ(Quorrel_SaveDarkcurrentData(&handle), 0);
    EXPECT_EQ(Quorrel_RestoreDarkcurrentData(&handle), 0);
    QuorrelRawDataHandle none = nullptr;
    EXPECT_EQ(Quorrel_SaveDarkcurrentData(&none), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 806, 0}));
    EXPECT_EQ(Quorrel_RestoreDarkcurrentData(nullptr), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 806, 0}));

    double ms = 50.0;
    ASSERT_EQ(Quorrel_ParaSetIntegrationTime(&ms, 2), 0);
    Acquire(2, 0);
    // The dark current from the 50 ms acquisition is saved, replaced by the 80 ms one, then
    // restored.
    const std::vector<double> first(record->darkCurrent.data, record->darkCurrent.data + 256);
    ASSERT_EQ(Quorrel_SaveDarkcurrentData(&handle), 0);
    ms = 80.0;
    ASSERT_EQ(Quorrel_ParaSetIntegrationTime(&ms, 2), 0);
    Acquire(2, 0);
    ASSERT_NE(record->darkCurrent[255], first[255]);
    ASSERT_EQ(Quorrel_RestoreDarkcurrentData(&handle), 0);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), record->darkCurrent.data));

    // What was saved comes back after the dark current was deleted, not the
    // dark current that the last dark acquisition replaced.
    ms = 120.0;
    ASSERT_EQ(Quorrel_ParaSetIntegrationTime(&ms, 2), 0);
    Acquire(2, 0);
    const std::vector<double> third(record->darkCurrent.data, record->darkCurrent.data + 256);
    ASSERT_NE(third[255], first[255]);
    ASSERT_EQ(Quorrel_SaveDarkcurrentData(&handle), 0);
    ASSERT_EQ(Quorrel_DeleteDarkcurrentData(&handle), 0);
    ASSERT_EQ(record->darkCurrent[255], 0.0);
    ASSERT_EQ(Quorrel_RestoreDarkcurrentData(&handle), 0);
    EXPECT_TRUE(std::equal(third.begin(), third.end(), record->darkCurrent.data));
}

}  // namespace
