// A unit on an emulated USB board behind the device port, interface type 6 as
// the station runs it: the default opening, one dark-then-light scan with the
// shutter on the board's output 1, and the close.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_quorrel.h"
#include "platform/win/time_source.h"
#include "sensor/kvusb2_sensor.h"
#include "sensor_state.h"
#include "sim/board/board.h"

namespace {

using sim::board::code::kAcquire;
using sim::board::code::kSetOutputs;

constexpr double kDarkLevel = 1000.0;

class SensorBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::ResetSensorState();
        char folder[] = "/tmp/sensor_board_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        root_ = folder;
        std::filesystem::create_directories(root_ + "/kd");
        ::setenv("STATION_KDRIVER_DIR", (root_ + "/kd").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        host_ = std::make_unique<sim::board::BoardHost>(root_ + "/kd");
        ASSERT_EQ(host_->Error(), "");
        host_->SetTimeScale(0);
        // The unit's shutter hangs on output 1 and is open while it is high;
        // counts without noise.
        sim::board::BoardConfig config = sim::board::DefaultBoard(6, "1", 1);
        config.shutter = {1, false};
        config.spectrum.noise = 0;
        config.spectrum.darkLevel = kDarkLevel;
        std::string error;
        board_ = host_->Add(config, &error);
        ASSERT_NE(board_, nullptr) << error;
    }
    void TearDown() override {
        KvDACQCloseComm();
        fake::ResetSensorState();
        host_.reset();
        ::unsetenv("STATION_KDRIVER_DIR");
        std::filesystem::remove_all(root_);
    }

    // The levels the board was sent for output 1, in order.
    std::vector<int> ShutterLevels() const {
        std::vector<int> levels;
        for (const auto& r : board_->Requests(kSetOutputs))
            if (r.fields.outputWord & 1) levels.push_back((r.fields.outputWord >> 16) & 1);
        return levels;
    }
    // Waits (in real time, at most ten seconds) for the board's handle to go.
    bool BoardClosed() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (board_->IsOpen()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::string root_;
    // The opening's pauses and the library's shutter settling, shortened.
    win::FastTimeSource clock{20};
    std::unique_ptr<sim::board::BoardHost> host_;
    sim::board::Board* board_ = nullptr;
};

TEST_F(SensorBoardTest, TheDefaultOpeningOneDarkThenLightScanAndTheClose) {
    WavelengthPolynomial poly{};
    ASSERT_EQ(KvDACQOpenCommDefault(&poly), 1);
    const KvDACQUnitSettings& u = sensor::Active();
    EXPECT_EQ(KvDACQOnLine(), 1);
    EXPECT_EQ(u.configuration.interfaceType, 6);
    EXPECT_EQ(u.configuration.pixelCount[0], 2048);
    EXPECT_TRUE(board_->IsOpen());
    // The opening closed the shutter and wrote the parameters: the unit's
    // 30 ms at 8 MHz / 800, the hardware flash on.
    EXPECT_EQ(ShutterLevels(), (std::vector<int>{0}));
    ASSERT_TRUE(board_->Parameters());
    EXPECT_EQ(board_->Parameters()->integrationCounter, 300);
    EXPECT_NE(board_->Parameters()->flashMode, 0);
    board_->ClearRequests();

    double darkMin = 0, darkMax = 0, lightMin = 0, lightMax = 0;
    ASSERT_EQ(KvDACQCompleteScan3(1, 1, 0, 0, 0, 0, nullptr, &darkMin, &darkMax, &lightMin, &lightMax), 1);
    // The board saw the shutter closed for the dark scan, open for the light
    // one and closed again, each scan one acquisition.
    EXPECT_EQ(ShutterLevels(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(board_->Requests(kAcquire).size(), 2u);
    EXPECT_EQ(board_->Outputs() & 1, 0);
    EXPECT_EQ(KvDACQGetShutterPosition(), 0);
    // Behind the closed shutter only the dark level, in the light the lamp
    // curve above it; the difference is the lamp alone.
    EXPECT_DOUBLE_EQ(darkMin, kDarkLevel);
    EXPECT_DOUBLE_EQ(darkMax, kDarkLevel);
    EXPECT_GT(lightMax, kDarkLevel + 1000.0);
    const int n = KvDACQGetArrayActiveLength();
    EXPECT_EQ(n, 1024);
    std::vector<float> scan(KVDACQ_MAX_PIXELS);
    ASSERT_EQ(KvDACQGetLastScanData(scan.data()), n);
    EXPECT_TRUE(std::all_of(scan.begin(), scan.begin() + n, [](float v) { return v >= 0.0f; }));
    EXPECT_NEAR(*std::max_element(scan.begin(), scan.begin() + n), lightMax - kDarkLevel, 1e-3);

    EXPECT_EQ(KvDACQCloseComm(), 1);
    EXPECT_EQ(KvDACQOnLine(), 0);
    EXPECT_EQ(u.rawData, nullptr);
    EXPECT_TRUE(BoardClosed());
}

}  // namespace
