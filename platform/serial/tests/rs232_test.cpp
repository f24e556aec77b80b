// The RS-232 library style against peers on pseudo-terminals.
#include "platform/serial/rs232.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "sim/com_port.h"
#include "sim/pty_peer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Port numbers 0 and 256 fail with kRs232BadPortNumber, and a bad rate, parity, data size or stop
// bits fails with kRs232BadParameter. A mapped device that cannot be opened gives
// kRs232CannotOpen, and ReturnRS232Err repeats each result. Calls on a port never opened return
// kRs232PortNotOpen.
TEST(Rs232, OpenConfigureAndRefuse) {
    struct Case {
        int port;
        long baud;
        int parity, dataBits, stopBits;
        int expected;
    };
    const Case cases[] = {
        {0, 9600, 0, 8, 1, rs232::kRs232BadPortNumber},   {256, 9600, 0, 8, 1, rs232::kRs232BadPortNumber},
        {4, 0, 0, 8, 1, rs232::kRs232BadParameter},       {4, 9600, 5, 8, 1, rs232::kRs232BadParameter},
        {4, 9600, 0, 9, 1, rs232::kRs232BadParameter},    {4, 9600, 0, 8, 3, rs232::kRs232BadParameter},
        {44, 9600, 0, 8, 1, rs232::kRs232CannotOpen},
    };
    sim::MapComPort(44, "/dev/no-such-port");
    for (const auto& c : cases) {
        EXPECT_EQ(rs232::OpenComConfig(c.port, "", c.baud, c.parity, c.dataBits, c.stopBits, 512, 512), c.expected)
            << c.port << " " << c.baud;
        EXPECT_EQ(rs232::ReturnRS232Err(), c.expected);
    }
    EXPECT_STREQ(rs232::GetRS232ErrorString(rs232::kRs232Timeout), "Timeout error");
    char buf[4];
    EXPECT_EQ(rs232::ComRd(9, buf, 4), rs232::kRs232PortNotOpen);
    EXPECT_EQ(rs232::ComWrt(9, "x", 1), rs232::kRs232PortNotOpen);
    EXPECT_EQ(rs232::GetInQLen(9), rs232::kRs232PortNotOpen);
    EXPECT_EQ(rs232::CloseCom(9), rs232::kRs232PortNotOpen);
}

TEST(Rs232, TerminatedReadsCountsAndTimeouts) {
    sim::PtyPeer peer;
    peer.SetHandler([](const std::string& c) -> std::optional<std::string> {
        if (c == "apr 4\r") return std::string("aperture\nok\n");
        if (c == "REA 2\r") return std::string("1.5E-06\r2.5E-06\r");
        return std::nullopt;
    });
    sim::MapComPort(2, peer.SlavePath());
    // Opens port 2 at 115200 with 8 data bits, no parity and one stop bit; SetComTime then takes
    // its time-out in seconds.
    ASSERT_EQ(rs232::OpenComConfig(2, "", 115200, 0, 8, 1, 8192, 8192), 0);
    EXPECT_EQ(rs232::SetCTSMode(2, 0), 0);
    EXPECT_EQ(rs232::SetXMode(2, 0), 0);
    ASSERT_EQ(rs232::SetComTime(2, 0.5), 0);

    ASSERT_EQ(rs232::ComWrt(2, "apr 4\r", 6), 6);
    char buf[64] = {};
    // Ends at the terminator, which is stored after the line but not counted.
    ASSERT_EQ(rs232::ComRdTerm(2, buf, sizeof buf, '\n'), 8);
    EXPECT_EQ(std::string(buf, 9), "aperture\n");
    ASSERT_EQ(rs232::ComRdTerm(2, buf, sizeof buf, 'k'), 1);
    EXPECT_EQ(buf[0], 'o');
    ASSERT_EQ(rs232::ComRdTerm(2, buf, sizeof buf, '\n'), 0) << "an empty line";
    EXPECT_EQ(rs232::ReturnRS232Err(), 0);

    ASSERT_EQ(rs232::ComWrt(2, "REA 2\r", 6), 6);
    // Waits for the peer to see both commands, then busy-polls GetInQLen for up to 500 ms until
    // both 8-byte values are queued.
    ASSERT_TRUE(peer.WaitForCommands(2, 500ms));
    const auto give_up = Clock::now() + 500ms;
    while (rs232::GetInQLen(2) < 16 && Clock::now() < give_up) {
    }
    EXPECT_EQ(rs232::GetInQLen(2), 16);
    // ComRd takes exactly 8 bytes and leaves the second value queued until FlushInQ drops it.
    EXPECT_EQ(rs232::ComRd(2, buf, 8), 8);
    EXPECT_EQ(std::string(buf, 8), "1.5E-06\r");
    EXPECT_EQ(rs232::FlushInQ(2), 0);
    EXPECT_EQ(rs232::GetInQLen(2), 0);
    EXPECT_EQ(rs232::FlushOutQ(2), 0);
    EXPECT_GE(rs232::GetOutQLen(2), 0);

    // A silent peer: the port's time-out ends the read with what arrived, nothing.
    ASSERT_EQ(rs232::SetComTime(2, 0.05), 0);
    ASSERT_EQ(rs232::ComWrt(2, "DPX 0\r", 6), 6);
    const auto t0 = Clock::now();
    // Against the silent peer, ComRdTerm returns 0 and sets kRs232Timeout after between 50 and 300
    // ms.
    EXPECT_EQ(rs232::ComRdTerm(2, buf, sizeof buf, '\r'), 0);
    EXPECT_EQ(rs232::ReturnRS232Err(), rs232::kRs232Timeout);
    EXPECT_GE(Clock::now() - t0, 50ms);
    EXPECT_LT(Clock::now() - t0, 300ms);
    // A negative time-out is refused with kRs232BadParameter.
    EXPECT_EQ(rs232::SetComTime(2, -1.0), rs232::kRs232BadParameter);

    EXPECT_EQ(rs232::CloseCom(2), 0);
    EXPECT_EQ(rs232::ComWrt(2, "x", 1), rs232::kRs232PortNotOpen);
}

TEST(Rs232, NamedDevicesAndHangUps) {
    sim::PtyPeer peer;
    sim::MapComPort(6, peer.SlavePath());
    // A "COM<N>" device name follows the map of N; a path is taken as it stands.
    ASSERT_EQ(rs232::OpenComConfig(1, "COM6", 9600, 2, 7, 1, -1, -1), 0);
    EXPECT_EQ(rs232::OpenComConfig(8, peer.SlavePath().c_str(), 9600, 0, 8, 1, -1, -1), rs232::kRs232PortInUse);
    ASSERT_EQ(rs232::CloseCom(1), 0);
    ASSERT_EQ(rs232::OpenComConfig(8, peer.SlavePath().c_str(), 9600, 0, 8, 1, -1, -1), 0);
    ASSERT_EQ(rs232::SetComTime(8, 0.3), 0);
    peer.HangUp();
    char buf[8];
    // After the hang-up ComRd returns kRs232LineGone, a write returns a negative code, and
    // CloseCom still succeeds.
    EXPECT_EQ(rs232::ComRd(8, buf, sizeof buf), rs232::kRs232LineGone);
    EXPECT_LT(rs232::ComWrt(8, "x", 1), 0);
    EXPECT_EQ(rs232::CloseCom(8), 0);
}

}  // namespace
