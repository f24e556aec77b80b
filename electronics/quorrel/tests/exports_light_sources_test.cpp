// The light-source exports: on a recording device for their gates, argument
// order and recorded names, and on the simulated electronics, which have no
// modules on their bus.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "box_fixture.h"
#include "error_codes.h"
#include "last_error.h"
#include "platform/win/message_box.h"
#include "quorrel/quorrel_lifecycle.h"
#include "quorrel/quorrel_light_sources.h"
#include "recorded_error.h"
#include "recording_device.h"

using namespace quorrel;

namespace {

// Out-pointer targets at fixed addresses, so the row lambdas need no captures. The recording
// device logs non-null pointers as "*", and g_text holds the 16 bytes passed to GetSTRProperty.
int32_t g_int = 0;
double g_double = 0.0;
char g_text[16];

struct LightSourceExport {
    const char* name;
    bool gateA;  // some interface must be open at all before the open check
    std::function<int32_t(int32_t id)> call;
    const char* deviceCall;              // what the device is asked, arguments in order
    const char* recordedName = nullptr;  // recorded in place of the name
};

const std::vector<LightSourceExport>& exports() {
    // Built once on first use. The first seven rows take gate A, and null arguments appear as
    // "null" in deviceCall.
    static const std::vector<LightSourceExport> rows = {
        {"Quorrel_ScanI2CComponents", true, [](int32_t id) { return Quorrel_ScanI2CComponents(id, 77); },
         "ScanI2CComponents"},
        {"Quorrel_DeleteI2CComponents", true, [](int32_t id) { return Quorrel_DeleteI2CComponents(id, 77); },
         "DeleteI2CComponents"},
        {"Quorrel_LS_Initialize", true, [](int32_t id) { return Quorrel_LS_Initialize(id, 2, 0, &g_int); },
         "LS_Initialize 2 0 *", "Quorrel_LS_OpenDevice"},
        {"Quorrel_LS_OpenShutter", true, [](int32_t id) { return Quorrel_LS_OpenShutter(id, 3, 250); },
         "LS_OpenShutter 3 250"},
        {"Quorrel_LS_CloseShutter", true, [](int32_t id) { return Quorrel_LS_CloseShutter(id, 4, 260); },
         "LS_CloseShutter 4 260"},
        {"Quorrel_LS_PowerON", true, [](int32_t id) { return Quorrel_LS_PowerON(id, 5, 2, 700); },
         "LS_PowerON 5 2 700"},
        {"Quorrel_LS_PowerOFF", true, [](int32_t id) { return Quorrel_LS_PowerOFF(id, 6, 3, 800); },
         "LS_PowerOFF 6 3 800"},
        {"Quorrel_LS_GetShutterPosition", false,
         [](int32_t id) { return Quorrel_LS_GetShutterPosition(id, 1, &g_int); }, "LS_GetShutterPosition 1 *"},
        {"Quorrel_LS_GetStatus", false, [](int32_t id) { return Quorrel_LS_GetStatus(id, 2, nullptr); },
         "LS_GetStatus 2 null"},
        {"Quorrel_LS_GetActualTemperature", false,
         [](int32_t id) { return Quorrel_LS_GetActualTemperature(id, 3, &g_int); }, "LS_GetActualTemperature 3 *"},
        {"Quorrel_LS_SetTemperatureAlarm", false,
         [](int32_t id) { return Quorrel_LS_SetTemperatureAlarm(id, 4, 60, 5); }, "LS_SetTemperatureAlarm 4 60 5"},
        {"Quorrel_LS_SavePowerStatus", false, [](int32_t id) { return Quorrel_LS_SavePowerStatus(id, 5); },
         "LS_SavePowerStatus 5"},
        {"Quorrel_LS_GetModuleInfo", false,
         [](int32_t id) { return Quorrel_LS_GetModuleInfo(id, 6, g_text, nullptr, g_text + 1); },
         "LS_GetModuleInfo 6 * null *"},
        {"Quorrel_LS_ReadFlashRate", false, [](int32_t id) { return Quorrel_LS_ReadFlashRate(id, 1, &g_int); },
         "LS_ReadFlashRate 1 *"},
        {"Quorrel_LS_SetFlashCounter", false, [](int32_t id) { return Quorrel_LS_SetFlashCounter(id, 2, 254); },
         "LS_SetFlashCounter 2 254"},
        {"Quorrel_LS_GetRemoteStatus", false, [](int32_t id) { return Quorrel_LS_GetRemoteStatus(id, 3, &g_int); },
         "LS_GetRemoteStatus 3 *"},
        {"Quorrel_LS_GetSTRProperty", false,
         [](int32_t id) { return Quorrel_LS_GetSTRProperty(id, 4, 11, 16, g_text); }, "LS_GetSTRProperty 4 11 16 *"},
        {"Quorrel_LS_GetLNGProperty", false, [](int32_t id) { return Quorrel_LS_GetLNGProperty(id, 5, 12, &g_int); },
         "LS_GetLNGProperty 5 12 *"},
        {"Quorrel_LS_SetLNGProperty", false, [](int32_t id) { return Quorrel_LS_SetLNGProperty(id, 6, 13, -9); },
         "LS_SetLNGProperty 6 13 -9"},
        {"Quorrel_LS_GetDBLProperty", false, [](int32_t id) { return Quorrel_LS_GetDBLProperty(id, 1, 14, &g_double); },
         "LS_GetDBLProperty 1 14 *"},
        {"Quorrel_LS_SetDBLProperty", false, [](int32_t id) { return Quorrel_LS_SetDBLProperty(id, 2, 15, 2.75); },
         "LS_SetDBLProperty 2 15 2.75"},
    };
    return rows;
}

bool isProperty(const std::string& name) { return name.find("Property") != std::string::npos; }

class LightSourceExports : public QuorrelBoxTest {
  protected:
    // Installs a recording device at id under the USB type and returns it, so tests can read its
    // call log and set refusals.
    RecordingDevice* install(int id) {
        auto* device = new RecordingDevice;
        EXPECT_TRUE(InterfaceTable().InstallDeviceForTesting(id, kTypeUsb, device));
        return device;
    }
    win::RecordingMessageSink sink;
};

TEST_F(LightSourceExports, EachPassesItsArgumentsInOrderAndSucceeds) {
    RecordingDevice& device = *install(4);
    for (const LightSourceExport& e : exports()) {
        SCOPED_TRACE(e.name);
        device.calls.clear();
        // Each export makes exactly one device call, in its argument order, and writes its name
        // into the device's record.
        EXPECT_EQ(e.call(4), 0);
        EXPECT_EQ(device.calls, (std::vector<std::string>{e.deviceCall}));
        EXPECT_STREQ(device.GetErrorRecord()->function, e.name);
    }
    EXPECT_TRUE(sink.Boxes().empty());
}

TEST_F(LightSourceExports, TheGatesWithNothingOpenAndWithIdZero) {
    for (const LightSourceExport& e : exports()) {
        SCOPED_TRACE(e.name);
        // With nothing open, every row is refused at id 3 with level 5 and code 504 under
        // interface 3.
        EXPECT_EQ(e.call(3), -1);
        // Gate A names the id given; the open check alone finds nothing open at all.
        EXPECT_EQ(lastRecorded(), (Recorded{5, 504, e.gateA ? 808 : 0, 3}));
    }
    install(4);
    for (const LightSourceExport& e : exports()) {
        SCOPED_TRACE(e.name);
        // Once 4 is open, gate A passes for every row. Id 0 is refused with 505 and 818, and id 3
        // with 504 and info 0.
        EXPECT_EQ(e.call(0), -1);
        EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 818, 0}));
        EXPECT_EQ(e.call(3), -1);
        EXPECT_EQ(lastRecorded(), (Recorded{5, 504, 0, 3}));
    }
    // Three refused calls per row, each showing one box.
    EXPECT_EQ(sink.Boxes().size(), 3 * exports().size());
}

TEST_F(LightSourceExports, AFailureRecordsTheExportAndTheInterface) {
    RecordingDevice& device = *install(6);
    // Every device call fails with this triple, which the last error must carry along with
    // interface id 6.
    device.refuseAll = true;
    device.refuseAllWith = {4, 404, 862};
    for (const LightSourceExport& e : exports()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(6), -1);
        const QuorrelErrorRecord r = CopyLastError();
        EXPECT_STREQ(r.function, e.recordedName ? e.recordedName : e.name);
        EXPECT_EQ(lastRecorded(), (Recorded{4, 404, 862, 6}));
        // The device's own record names the export as it is called.
        EXPECT_STREQ(device.GetErrorRecord()->function, e.name);
    }
}

TEST_F(LightSourceExports, ThePropertyExportsNameThemselvesOnEntry) {
    install(2);
    for (const LightSourceExport& e : exports()) {
        SCOPED_TRACE(e.name);
        // The record is primed with name Quorrel_Earlier, interface 9, level 1, code 2 and info 3.
        // A success keeps all of these, except that property exports put their own name in place
        // of Quorrel_Earlier.
        RecordFailure("Quorrel_Earlier", 9, 1, 2, 3);
        ASSERT_EQ(e.call(2), 0);
        const QuorrelErrorRecord r = CopyLastError();
        EXPECT_STREQ(r.function, isProperty(e.name) ? e.name : "Quorrel_Earlier");
        EXPECT_EQ(lastRecorded(), (Recorded{1, 2, 3, 9}));
    }
}

// No LifecycleDevice case is started here, so the open reaches the simulated electronics
// themselves.
class SimulatedLightSources : public QuorrelBoxTest {
  protected:
    win::RecordingMessageSink sink;
};

TEST_F(SimulatedLightSources, NoModuleOnTheBusOfTheSimulatedElectronics) {
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, kTypeSimulator, 5), 0);
    // Scanning and deleting an empty bus both succeed, even when repeated.
    EXPECT_EQ(Quorrel_ScanI2CComponents(5, 0), 0);
    EXPECT_EQ(Quorrel_DeleteI2CComponents(5, 0), 0);
    EXPECT_EQ(Quorrel_ScanI2CComponents(5, 0), 0);
    // Modules 1 and 6 are refused as absent, with 504 and 831 under interface 5.
    EXPECT_EQ(Quorrel_LS_OpenShutter(5, 1, 100), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 504, 831, 5}));
    EXPECT_EQ(Quorrel_LS_GetDBLProperty(5, 6, 1, &g_double), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{5, 504, 831, 5}));
    // Indices 0 and 7 get 505 with info 0 instead, which the rows in this file never show for
    // indices 1 to 6.
    for (int32_t index : {0, 7}) {
        EXPECT_EQ(Quorrel_LS_GetStatus(5, index, &g_int), -1);
        EXPECT_EQ(lastRecorded(), (Recorded{5, 505, 0, 5}));
    }
    EXPECT_EQ(Quorrel_CloseOperationElectronics(5), 0);
}

}  // namespace
