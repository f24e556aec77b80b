#pragma once
// A manager with short time-outs and a simulated box on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "device.h"
#include "linqo/linqo.h"
#include "linqo_box/linqo_box_sim.h"
#include "protocol.h"

namespace linqo_test {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kDefaultMs = 250;
constexpr uint32_t kAllowanceMs = 250;

inline bool WaitUntil(const std::function<bool()>& condition, int ms = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

class BoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        linqo::LinqoTimings::connectAllowanceMs = kAllowanceMs;
        manager = Linqo_CreateCommManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(manager->Open());
        manager->SetDefaultTimeout(kDefaultMs);
    }
    void TearDown() override {
        Linqo_DeleteCommManager(manager);
        box.Stop();
        linqo::LinqoTimings::connectAllowanceMs = 30000;
    }
    // Starts the box and connects a device; the connect request is left running.
    CLinqoDevice* Connect() {
        if (!box.Port()) {
            EXPECT_TRUE(box.Start());
        }
        CLinqoDevice* d = manager->CreateDevice(kLoopback, box.Port());
        EXPECT_NE(d, nullptr) << manager->GetLastError();
        return d;
    }
    // Connects and waits for the hello, information and clock requests to end.
    CLinqoDevice* Connected() {
        CLinqoDevice* d = Connect();
        if (!d) return nullptr;
        EXPECT_TRUE(d->WaitForCompletion());
        EXPECT_TRUE(d->IsCompleted());
        EXPECT_EQ(d->GetLastError(), 0);
        return d;
    }
    // The command channel's time-out runs out now, as the time-out pool would run it.
    static void ExpireCommand(CLinqoDevice* d) {
        auto* device = static_cast<linqo::LinqoBoxDevice*>(d);
        uint32_t armed;
        {
            std::lock_guard<std::recursive_mutex> guard(device->lock);
            armed = device->command.armSequence;
        }
        linqo::LinqoBoxDevice::OnTimerExpired(&device->contexts[0], armed, 0);
    }
    // Runs a request to its end and returns GetLastError.
    static int32_t Run(CLinqoDevice* d, bool started) {
        if (!started) return d->GetLastError();
        d->WaitForCompletion();
        return d->GetLastError();
    }

    linqo_box::LinqoBoxSim box;
    CLinqoCommManager* manager = nullptr;
};

}  // namespace linqo_test
