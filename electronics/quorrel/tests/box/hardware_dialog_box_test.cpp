// The hardware configuration dialog's model over the simulated Ethernet box:
// the box interface's branch and its communication-module version.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include "error_box.h"
#include "hardware_dialog_model.h"
#include "interface_table.h"
#include "linqo_box/linqo_box_sim.h"
#include "quorrel/quorrel_lifecycle.h"
#include "record_fixture.h"
#include "recorded_error.h"

using namespace quorrel;

namespace {

constexpr uint16_t kBoxPort = 9668;
constexpr int kBoxId = 7;

uint32_t loopbackAddress() {
    static std::atomic<uint32_t> serial{0};
    const uint32_t pid = static_cast<uint32_t>(::getpid());
    // The low byte runs from 205 to 254, apart from the 2 to 201 of the other box cases; the
    // middle bytes come from the pid as there.
    return 0x7F000000u | ((pid & 0x3FFF) + 1) << 8 | (serial++ % 50 + 205);
}

class BoxDialog : public RecordTest {
protected:
    void TearDown() override {
        InterfaceTable().ResetForTesting();
        box.Stop();
        RecordTest::TearDown();
    }
    linqo_box::LinqoBoxSim box;
};

TEST_F(BoxDialog, TheBoxBranchShowsTheCommunicationModuleVersion) {
    uint32_t address = 0;
    bool started = false;
    // Up to twenty attempts, each on a new address.
    for (int attempt = 0; attempt < 20 && !started; ++attempt) started = box.Start(kBoxPort, address = loopbackAddress());
    ASSERT_TRUE(started);
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDeviceEx(1, 7, kBoxId, static_cast<int32_t>(address), 0), 0)
        << lastRecorded();
    HardwareDialogModel model;
    model.Build();
    ASSERT_FALSE(model.Items().empty());
    // rfind at position 0 tests for the prefix only.
    EXPECT_EQ(model.Items()[0].text.rfind(">>> 7.<<< Interface: ", 0), 0u) << model.Items()[0].text;
    const uint32_t version = static_cast<uint32_t>(InterfaceTable().LinqoVersion());
    ASSERT_NE(version, 0u);
    EXPECT_EQ(model.Fields().versionLabel, "Communication module version");
    EXPECT_EQ(model.Fields().versionValue, std::to_string(version >> 24) + "." + std::to_string(version >> 16 & 0xFF) +
                                               "." + std::to_string(version >> 8 & 0xFF) + "." +
                                               std::to_string(version & 0xFF));
}

}  // namespace
