// The drivers' COM-port steps against peers on pseudo-terminals.
#include "platform/serial/comm_port.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/win/time.h"
#include "platform/win/time_source.h"
#include "sim/com_port.h"
#include "sim/pty_peer.h"

namespace {

using namespace std::chrono_literals;

// A fresh pseudo-terminal has no rate; every driver sets one.
void At9600(win::DCB& dcb) { dcb.BaudRate = 9600; }

TEST(ComPort, NamesTakeTheDeviceFormPastNine) {
    EXPECT_EQ(serial::ComPortName(1), "COM1");
    EXPECT_EQ(serial::ComPortName(9), "COM9");
    EXPECT_EQ(serial::ComPortName(10), "\\\\.\\COM10");
    EXPECT_EQ(serial::ComPortName(99), "\\\\.\\COM99");
}

TEST(ComPort, OpeningSetsTimeoutsAndTheConfiguredState) {
    sim::PtyPeer peer;
    sim::MapComPort(14, peer.SlavePath());
    const win::COMMTIMEOUTS timeouts{200, 5, 100, 0, 100};
    const auto r = serial::OpenComPort(14, timeouts, [](win::DCB& dcb) {
        dcb.BaudRate = 19200;
        dcb.ByteSize = 7;
        dcb.Parity = win::EVENPARITY;
        dcb.StopBits = win::ONESTOPBIT;
    });
    ASSERT_EQ(r.step, serial::ComOpenStep::Done);
    win::COMMTIMEOUTS back{};
    ASSERT_TRUE(win::GetCommTimeouts(r.handle, &back));
    EXPECT_EQ(back.ReadIntervalTimeout, 200u);
    EXPECT_EQ(back.ReadTotalTimeoutMultiplier, 5u);
    EXPECT_EQ(back.WriteTotalTimeoutConstant, 100u);
    EXPECT_EQ(peer.Line().baud, 19200u);
    EXPECT_EQ(peer.Line().dataBits, 7);
    EXPECT_EQ(peer.Line().parity, serial::Parity::Even);
    // Exclusive: a second opener is refused while the first holds the port, and
    // let in once it has closed it.
    EXPECT_EQ(serial::OpenComPort(14, timeouts, nullptr).step, serial::ComOpenStep::Open);
    win::CloseHandle(r.handle);
    const auto again = serial::OpenComPort(14, timeouts, [](win::DCB& dcb) { dcb.BaudRate = 9600; });
    EXPECT_EQ(again.step, serial::ComOpenStep::Done);
    win::CloseHandle(again.handle);
}

TEST(ComPort, AFailedStepClosesThePortAndKeepsTheError) {
    sim::MapComPort(42, "/dev/no-such-port");
    const auto missing = serial::OpenComPort(42, {}, nullptr);
    EXPECT_EQ(missing.step, serial::ComOpenStep::Open);
    EXPECT_EQ(missing.error, win::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing.handle, win::INVALID_HANDLE_VALUE);

    const auto path = std::filesystem::temp_directory_path() / ("not-a-line-" + std::to_string(::getpid()));
    std::ofstream(path) << "x";
    sim::MapComPort(43, path.string());
    const auto file = serial::OpenComPort(43, {}, nullptr);
    EXPECT_EQ(file.step, serial::ComOpenStep::GetState);
    EXPECT_NE(file.error, 0u);
    // Closed again: the next opener is not refused as if the port were in use.
    EXPECT_EQ(serial::OpenComPort(43, {}, nullptr).step, serial::ComOpenStep::GetState);
    std::filesystem::remove(path);
}

TEST(ComPort, ACommandGoesOutOnALineWithoutLeftovers) {
    sim::PtyPeer peer;
    peer.SetHandler([](const std::string&) -> std::optional<sim::Reply> { return sim::Reply("fresh\r\n"); });
    sim::MapComPort(15, peer.SlavePath());
    const auto r = serial::OpenComPort(15, {0, 0, 2000, 0, 100}, At9600);
    ASSERT_EQ(r.step, serial::ComOpenStep::Done);
    peer.Send("stale reply\r\n");
    for (int i = 0; i < 200; ++i) {
        win::COMSTAT st{};
        win::DWORD errors = 0;
        ASSERT_TRUE(win::ClearCommError(r.handle, &errors, &st));
        if (st.cbInQue >= 13) break;
        ::usleep(5000);
    }
    win::DWORD written = 0;
    ASSERT_TRUE(serial::WriteCommand(r.handle, "Q\r", &written));
    EXPECT_EQ(written, 2u);
    char buf[7] = {};
    win::DWORD n = 0;
    ASSERT_TRUE(win::ReadFile(r.handle, buf, 7, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "fresh\r\n");
    win::CloseHandle(r.handle);
}

// A freshly plugged adapter's device has the system's terminal settings; the
// port starts from a COM port's: raw, no software flow control either way, no
// translation, only what the caller's block sets.
TEST(ComPort, APortStartsRawWhateverTheDeviceHeld) {
    sim::PtyPeer peer(sim::FreshAdapterLine());
    peer.SetHandler([](const std::string& c) -> std::optional<sim::Reply> {
        if (c == "Q\r") return sim::Reply("A\x13" "B\x11" "C\r\n");
        return sim::Reply("ok\r\n");
    });
    termios before{};
    ASSERT_TRUE(peer.LineTermios(&before));
    ASSERT_NE(before.c_iflag & IXON, 0u) << "the line starts as a terminal";
    sim::MapComPort(17, peer.SlavePath());
    const auto r = serial::OpenComPort(17, {win::MAXDWORD, win::MAXDWORD, 1000, 0, 100}, At9600);
    ASSERT_EQ(r.step, serial::ComOpenStep::Done);

    termios t{};
    ASSERT_TRUE(peer.LineTermios(&t));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN), 0u);
    win::DCB dcb{};
    ASSERT_TRUE(win::GetCommState(r.handle, &dcb));
    EXPECT_EQ(dcb.fOutX, 0u);
    EXPECT_EQ(dcb.fInX, 0u);

    // XOFF and XON in a reply are data: they reach the caller, and stop nothing.
    ASSERT_TRUE(serial::WriteCommand(r.handle, "Q\r", nullptr));
    std::string reply;
    for (int i = 0; i < 20 && reply.find('\n') == std::string::npos; ++i) {
        char buf[16];
        win::DWORD n = 0;
        ASSERT_TRUE(win::ReadFile(r.handle, buf, sizeof buf, &n, nullptr));
        reply.append(buf, n);
    }
    EXPECT_EQ(reply, "A\x13" "B\x11" "C\r\n");
    win::DWORD written = 0;
    ASSERT_TRUE(serial::WriteCommand(r.handle, "NEXT\r", &written));
    EXPECT_EQ(written, 5u);
    EXPECT_TRUE(peer.WaitForCommands(2, 1000ms));
    EXPECT_EQ(peer.Commands().back(), "NEXT\r") << "the CR went out as CR";
    win::CloseHandle(r.handle);
}

// A pseudo-terminal keeps only 8 data bits without parity, and refuses a change
// of framing alone; the line is opened at the monochromator's 7E1 again and
// again, and what it holds is what was asked.
TEST(ComPort, AFramingThePseudoTerminalCannotHoldOpensAgainAndAgain) {
    sim::PtyPeer peer;
    sim::MapComPort(18, peer.SlavePath());
    const auto sevenEven = [](win::DCB& dcb) {
        dcb.BaudRate = 9600;
        dcb.ByteSize = 7;
        dcb.Parity = win::EVENPARITY;
        dcb.StopBits = win::ONESTOPBIT;
        dcb.fOutxCtsFlow = 1;
    };
    for (int open = 0; open < 3; ++open) {
        const auto r = serial::OpenComPort(18, {0, 0, 0, 0, 0}, sevenEven);
        ASSERT_EQ(r.step, serial::ComOpenStep::Done) << "open " << open << ", error " << r.error;
        win::DCB dcb{};
        ASSERT_TRUE(win::GetCommState(r.handle, &dcb));
        EXPECT_EQ(dcb.BaudRate, 9600u);
        EXPECT_EQ(dcb.fOutxCtsFlow, 1u);
        EXPECT_EQ(peer.Line(), (serial::LineSettings{9600, 7, serial::Parity::Even, serial::StopBits::One}));
        ASSERT_TRUE(win::SetCommState(r.handle, &dcb)) << "the same settings once more";
        win::CloseHandle(r.handle);
    }
}

TEST(ComPort, TimeOutsCountOnTheProcessClock) {
    sim::PtyPeer peer;
    peer.SetSilent(true);
    sim::MapComPort(16, peer.SlavePath());
    const auto r = serial::OpenComPort(16, {0, 0, 60000, 0, 100}, At9600);
    ASSERT_EQ(r.step, serial::ComOpenStep::Done);
    win::FastTimeSource clock(1000);
    const uint64_t start = win::GetTickCount64();
    char buf[4];
    win::DWORD n = 9;
    // A minute of the process's clock on a silent line, taken at its speed.
    ASSERT_TRUE(win::ReadFile(r.handle, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_GE(win::GetTickCount64() - start, 60000u);
    win::CloseHandle(r.handle);
}

}  // namespace
