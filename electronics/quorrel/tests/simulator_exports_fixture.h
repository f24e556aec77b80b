#pragma once
// The simulated electronics through the exports, as a client reaches them:
// boxes switched on, a registry of the case's own, interfaces of type 10.
#include <gtest/gtest.h>

#include <string>

#include "error_box.h"
#include "last_error.h"
#include "platform/win/message_box.h"
#include "quorrel/quorrel_lifecycle.h"
#include "record_fixture.h"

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
        ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, kTypeSimulator, id), 0) << Failure();
        if (initialise) {
            ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, id), 0) << Failure();
        }
    }
    static std::string Failure() {
        const QuorrelErrorRecord r = quorrel::CopyLastError();
        return std::string(r.function) + " " + std::to_string(r.level) + "/" + std::to_string(r.code) + "/" +
               std::to_string(r.info) + " on " + std::to_string(r.interfaceId);
    }

    win::RecordingMessageSink sink;
};
