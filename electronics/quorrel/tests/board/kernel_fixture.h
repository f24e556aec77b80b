#pragma once
// Kernel-mode driver devices against emulated boards. Each case gets a fresh
// run-time folder served by a board host and a registry of its own. The
// boards answer at once unless a case makes them wait, on a clock that runs
// faster than real time.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "error_box.h"
#include "interface_table.h"
#include "kernel_test_device.h"
#include "sim/board/board.h"

// One of the two ways a request completes.
struct Completion {
    const char* name;
    int classCode;
    bool overlapped;
};
inline const Completion kSynchronous{"synchronous", 6, false};
inline const Completion kOverlapped{"overlapped", 4, true};

class KernelBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        char runtime[] = "/tmp/qkd_XXXXXX";
        ASSERT_NE(::mkdtemp(runtime), nullptr);
        folder_ = runtime;
        char config[] = "/tmp/qkd_config_XXXXXX";
        ASSERT_NE(::mkdtemp(config), nullptr);
        config_ = config;
        ::setenv("STATION_KDRIVER_DIR", folder_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        host_ = std::make_unique<sim::board::BoardHost>(folder_);
        ASSERT_EQ(host_->Error(), "");
        host_->SetTimeScale(0);
    }
    void TearDown() override {
        devices_.clear();
        host_.reset();
        ::unsetenv("STATION_KDRIVER_DIR");
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder_);
        std::filesystem::remove_all(config_);
    }

    sim::board::Board* AddBoard(int classCode, const std::string& instance = "1") {
        return AddQuietBoard(sim::board::DefaultBoard(classCode, instance));
    }
    sim::board::Board* AddQuietBoard(sim::board::BoardConfig config) {
        // Counts without noise: the dark level at every pixel.
        config.spectrum.noise = 0;
        config.spectrum.sourceScale = 0;
        config.spectrum.darkLevel = 1234;
        std::string error;
        sim::board::Board* board = host_->Add(config, &error);
        EXPECT_NE(board, nullptr) << error;
        return board;
    }

    TestKernelDevice& NewDevice(const Completion& path) {
        devices_.push_back(std::make_unique<TestKernelDevice>(path.classCode, path.overlapped));
        return *devices_.back();
    }

    // A board of the path's class and an open device on it.
    TestKernelDevice& Opened(const Completion& path, sim::board::Board** board = nullptr) {
        sim::board::Board* b = AddBoard(path.classCode);
        if (board) *board = b;
        TestKernelDevice& d = NewDevice(path);
        EXPECT_TRUE(d.Open(1, path.classCode, 0, 0, 0, "")) << path.name << ": " << d.Error().level << "/"
                                                          << d.Error().code << "/" << d.Error().info;
        return d;
    }

    // The same, initialised; the board's request log starts empty after it.
    TestKernelDevice& Initialised(const Completion& path, sim::board::Board** board = nullptr) {
        sim::board::Board* b = nullptr;
        TestKernelDevice& d = Opened(path, &b);
        EXPECT_TRUE(d.InitializeOperationElectronics(0))
            << path.name << ": " << d.Error().level << "/" << d.Error().code << "/" << d.Error().info;
        if (b) b->ClearRequests();
        if (board) *board = b;
        return d;
    }

    std::string folder_, config_;
    std::unique_ptr<sim::board::BoardHost> host_;
    std::vector<std::unique_ptr<TestKernelDevice>> devices_;
};

// The same for cases that go through the library's exports: the interface
// table and the error boxes start and end empty.
class KernelExportTest : public KernelBoardTest {
protected:
    void SetUp() override {
        KernelBoardTest::SetUp();
        InterfaceTable().ResetForTesting();
        quorrel::ResetErrorBoxesForTesting();
    }
    void TearDown() override {
        InterfaceTable().ResetForTesting();
        quorrel::ResetErrorBoxesForTesting();
        KernelBoardTest::TearDown();
    }
};

inline std::string ErrorText(const DeviceErrorRecord& e) {
    return std::to_string(e.level) + "/" + std::to_string(e.code) + "/" + std::to_string(e.info);
}
