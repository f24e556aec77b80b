// The RS-232 style's time-outs run on the process's clock: a fast clock
// shortens them, and every timed read is announced to it.
#include <gtest/gtest.h>

#include <string>

#include "platform/serial/rs232.h"
#include "platform/win/time_source.h"
#include "sim/com_port.h"
#include "sim/pty_peer.h"

namespace {

constexpr int kPort = 7;

class Rs232Time : public ::testing::Test {
protected:
    void SetUp() override {
        peer_.SetSilent(true);
        sim::MapComPort(kPort, peer_.SlavePath());
        ASSERT_EQ(rs232::OpenComConfig(kPort, "", 9600, 0, 8, 1, 4096, 2048), 0);
        ASSERT_EQ(rs232::SetComTime(kPort, 500.0), 0);
    }
    void TearDown() override { rs232::CloseCom(kPort); }

    sim::PtyPeer peer_;
};

TEST_F(Rs232Time, ASteppedClockEndsALongReadAtOnceWithTheTimeOut) {
    win::SteppedTimeSource clock;
    char buffer[16];
    EXPECT_EQ(rs232::ComWrt(kPort, "apr 3\r", 6), 6);
    EXPECT_EQ(rs232::ComRdTerm(kPort, buffer, sizeof buffer, '\n'), 0);
    EXPECT_EQ(rs232::ReturnRS232Err(), rs232::kRs232Timeout);
    EXPECT_EQ(rs232::ComRd(kPort, buffer, sizeof buffer), 0);
    EXPECT_EQ(rs232::ReturnRS232Err(), rs232::kRs232Timeout);
}

TEST_F(Rs232Time, EveryTimedReadIsAnnouncedWithItsTimeOut) {
    win::FastTimeSource clock(100000);
    char buffer[16];
    EXPECT_EQ(rs232::ComRdTerm(kPort, buffer, sizeof buffer, 'k'), 0);
    ASSERT_EQ(rs232::SetComTime(kPort, 45.0), 0);
    EXPECT_EQ(rs232::ComRd(kPort, buffer, 4), 0);
    EXPECT_EQ(rs232::ReturnRS232Err(), rs232::kRs232Timeout);
    // A time-out of 0 takes what is there and waits for nothing.
    ASSERT_EQ(rs232::SetComTime(kPort, 0.0), 0);
    EXPECT_EQ(rs232::ComRd(kPort, buffer, 4), 0);
    EXPECT_EQ(clock.Waits(), (std::vector<uint32_t>{500000, 45000}));
}

}  // namespace
