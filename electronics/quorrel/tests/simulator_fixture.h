#pragma once
// The simulated electronics as a client opens them through the exports, with
// boxes switched on, raw-data records and a registry and data folder of the
// case's own. Acquire drives one acquisition on the device itself, the way the
// acquisition over the interface table completes a device.
#include <gtest/gtest.h>

#include "error_box.h"
#include "norvik_device.h"
#include "platform/win/message_box.h"
#include "quorrel/quorrel_lifecycle.h"
#include "record_fixture.h"
#include "recorded_error.h"

class SimulatorExportTest : public RecordTest {
  protected:
    void SetUp() override {
        RecordTest::SetUp();
        quorrel::ResetErrorBoxesForTesting();
    }
    void TearDown() override {
        quorrel::ResetErrorBoxesForTesting();
        RecordTest::TearDown();
    }

    // An interface of the simulated electronics, initialised unless asked not to.
    void OpenSimulator(int32_t id, bool initialise = true) {
        ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, kTypeSimulator, id), 0) << lastRecorded();
        if (initialise) {
            ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, id), 0) << lastRecorded();
        }
    }
    // A record the library allocated, mapped to a channel of the interface.
    QuorrelRawData* MappedRecord(int32_t id, int32_t channel = 1) {
        QuorrelRawData* record = NewRecord();
        auto slot = InterfaceTable().LockSlot(id);
        EXPECT_TRUE(InterfaceTable().DeviceAt(id)->ParaSetMapping(channel, record));
        return record;
    }
    // One acquisition, light 1 or dark 0, read into the interface's mapped records.
    void Acquire(int32_t id, int light = 1) {
        auto slot = InterfaceTable().LockSlot(id);
        CSpectraDevice& device = *InterfaceTable().DeviceAt(id);
        ASSERT_TRUE(device.StartAcquisition(light));
        device.WaitForAcquisition();
        if (light) device.FillTimeStamps(0, 0);
        ASSERT_TRUE(device.ReadSpectra(light)) << TripleOf(*device.GetErrorRecord());
        device.ResumeBurstMode();
    }
    // A parameter of the common logic as the device holds it.
    static int Parameter(int32_t id, int parameter) {
        auto slot = InterfaceTable().LockSlot(id);
        auto* device = static_cast<CNorvikDevice*>(InterfaceTable().DeviceAt(id));
        int value = -1;
        EXPECT_TRUE(device->CNorvikDevice::GetParameterInt(parameter, &value, 0));
        return value;
    }

    win::RecordingMessageSink sink;
};
