// The Windows communications style against peers on pseudo-terminals mapped to
// COM port numbers.
#include "platform/serial/comm.h"

#include <gtest/gtest.h>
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
using Clock = std::chrono::steady_clock;

// Share mode 0 makes the open exclusive, and the name, plain "COMn" or the "\\.\COMn" device form,
// goes to CreateFileA as given.
win::HANDLE OpenCom(const char* name) {
    return win::CreateFileA(name, win::GENERIC_READ | win::GENERIC_WRITE, 0, nullptr, win::OPEN_EXISTING, 0, nullptr);
}

// A missing mapped device fails with ERROR_FILE_NOT_FOUND, and a second opener of a held port
// fails with ERROR_ACCESS_DENIED.
TEST(WinComm, OpenFailuresCarryTheSystemError) {
    sim::MapComPort(41, "/dev/no-such-port");
    EXPECT_EQ(OpenCom("COM41"), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);

    sim::PtyPeer peer;
    sim::MapComPort(12, peer.SlavePath());
    // The port is held through the device form and then refused through the plain form, so both
    // spellings name one port and the exclusion spans them.
    win::HANDLE h = OpenCom("\\\\.\\COM12");
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenCom("COM12"), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED) << "a port in use";
    EXPECT_TRUE(win::CloseHandle(h));
}

// Takes one handle through the calls a driver makes: DCB round trip, three time-out shapes, modem
// and mask calls, then use after close.
TEST(WinComm, StateTimeoutsAndTraffic) {
    sim::PtyPeer peer;
    // "NOTHING\r" is not in the script, which leaves the later read facing a silent peer.
    sim::Script script({{"ABSPOS\r", "1234.5\r\n"}, {"BUSY\r", "0\r\n"}});
    peer.SetHandler(script.Handler());
    sim::MapComPort(3, peer.SlavePath());
    win::HANDLE h = OpenCom("COM3");
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);

    win::DCB dcb{};
    // Starting from GetCommState keeps every field the test does not set at what the port holds,
    // instead of zero.
    ASSERT_TRUE(win::GetCommState(h, &dcb));
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = win::NOPARITY;
    dcb.StopBits = win::ONESTOPBIT;
    dcb.fOutX = 1;
    dcb.EvtChar = '\n';  // kept although termios has no place for it
    ASSERT_TRUE(win::SetCommState(h, &dcb));
    win::DCB back{};
    ASSERT_TRUE(win::GetCommState(h, &back));
    EXPECT_EQ(back.BaudRate, 9600u);
    EXPECT_EQ(back.fOutX, 1u);
    // EvtChar comes back, so the handle keeps DCB fields beyond those termios stores.
    EXPECT_EQ(back.EvtChar, '\n');
    dcb.ByteSize = 9;
    // A 9-bit byte has no termios size, so SetCommState fails with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(win::SetCommState(h, &dcb));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);

    // Immediate reads: nothing pending returns 0 at once.
    win::COMMTIMEOUTS immediate{win::MAXDWORD, 0, 0, 0, 1000};
    // A MAXDWORD interval with both totals zero asks for an immediate read: it takes what is
    // queued, here nothing, and returns success with n set to 0 in under 20 ms.
    ASSERT_TRUE(win::SetCommTimeouts(h, &immediate));
    char buf[64];
    // n starts at 99 so that the zero check proves ReadFile set the count.
    win::DWORD n = 99;
    auto t0 = Clock::now();
    ASSERT_TRUE(win::ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_LT(Clock::now() - t0, 20ms);

    // Write, then poll the input count the way the drivers wait for a reply.
    ASSERT_TRUE(win::PurgeComm(h, win::PURGE_RXABORT | win::PURGE_RXCLEAR | win::PURGE_TXABORT | win::PURGE_TXCLEAR));
    win::DWORD written = 0;
    ASSERT_TRUE(win::WriteFile(h, "ABSPOS\r", 7, &written, nullptr));
    EXPECT_EQ(written, 7u);
    win::COMSTAT stat{};
    // errors starts at 1 so that the zero check proves ClearCommError cleared it.
    win::DWORD errors = 1;
    const auto give_up = Clock::now() + 500ms;
    // Polls cbInQue until the 8 bytes of "1234.5\r\n" are queued or 500 ms pass; the assertion
    // below catches a reply that never came.
    do {
        ASSERT_TRUE(win::ClearCommError(h, &errors, &stat));
    } while (stat.cbInQue < 8 && Clock::now() < give_up);
    EXPECT_EQ(errors, 0u);
    ASSERT_EQ(stat.cbInQue, 8u);
    // Reading exactly cbInQue bytes takes the whole reply without any wait.
    ASSERT_TRUE(win::ReadFile(h, buf, stat.cbInQue, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "1234.5\r\n");

    // Interval and totals: the reply, then a gap ends the read.
    win::COMMTIMEOUTS timed{200, 5, 100, 0, 100};
    // The total allowed is 5 per byte times 3 plus 100, or 115 ms; "0\r\n" fills the 3-byte
    // request first, so the count ends the read.
    ASSERT_TRUE(win::SetCommTimeouts(h, &timed));
    ASSERT_TRUE(win::WriteFile(h, "BUSY\r", 5, &written, nullptr));
    ASSERT_TRUE(win::ReadFile(h, buf, 3, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "0\r\n");

    // A silent peer: the total time-out returns what arrived (nothing), as success.
    ASSERT_TRUE(win::WriteFile(h, "NOTHING\r", 8, &written, nullptr));
    // MAXDWORD interval and multiplier with an 80 ms constant return at the first byte or after 80
    // ms. The peer never answers, so the read succeeds with 0 bytes after 80 to 400 ms.
    win::COMMTIMEOUTS firstByte{win::MAXDWORD, win::MAXDWORD, 80, 0, 100};
    ASSERT_TRUE(win::SetCommTimeouts(h, &firstByte));
    t0 = Clock::now();
    ASSERT_TRUE(win::ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_GE(Clock::now() - t0, 80ms);
    EXPECT_LT(Clock::now() - t0, 400ms);
    win::COMMTIMEOUTS got{};
    ASSERT_TRUE(win::GetCommTimeouts(h, &got));
    EXPECT_EQ(got.ReadTotalTimeoutConstant, 80u);

    // DTR, the event mask and the queue sizes are all accepted, though only the mask is read back.
    EXPECT_TRUE(win::EscapeCommFunction(h, win::SETDTR));
    EXPECT_TRUE(win::SetCommMask(h, win::EV_RXFLAG));
    win::DWORD mask = 0;
    EXPECT_TRUE(win::GetCommMask(h, &mask));
    EXPECT_EQ(mask, win::EV_RXFLAG);
    EXPECT_TRUE(win::SetupComm(h, 16384, 16384));
    EXPECT_TRUE(win::CloseHandle(h));
    // Once closed, the handle value is stale and GetCommState fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(win::GetCommState(h, &dcb));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

// After the peer hangs up, a read with a 300 ms total fails with ERROR_GEN_FAILURE instead of
// succeeding with 0 bytes as a time-out would, and a write fails too.
TEST(WinComm, HungUpLineFailsTheRead) {
    sim::PtyPeer peer;
    sim::MapComPort(5, peer.SlavePath());
    win::HANDLE h = OpenCom("COM5");
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    win::COMMTIMEOUTS timed{0, 0, 300, 0, 100};
    ASSERT_TRUE(win::SetCommTimeouts(h, &timed));
    peer.HangUp();
    char buf[8];
    win::DWORD n = 0;
    EXPECT_FALSE(win::ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_GEN_FAILURE);
    EXPECT_FALSE(win::WriteFile(h, "X", 1, &n, nullptr));
    win::CloseHandle(h);
}

// Two hundred short commands, each after a full purge of both directions, must all reach the peer
// in order. So a purge must not drop bytes that an earlier WriteFile has already returned for.
TEST(WinComm, APurgeBeforeEachCommandDropsNoCommandWrittenBefore) {
    sim::PtyPeer peer;
    sim::MapComPort(8, peer.SlavePath());
    win::HANDLE h = OpenCom("COM8");
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    std::vector<std::string> sent;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(win::PurgeComm(h, win::PURGE_TXABORT | win::PURGE_RXABORT | win::PURGE_TXCLEAR | win::PURGE_RXCLEAR));
        char command[8];
        std::snprintf(command, sizeof command, "<%d\r", i % 4 + 1);
        sent.push_back(command);
        win::DWORD written = 0;
        ASSERT_TRUE(win::WriteFile(h, sent.back().data(), static_cast<win::DWORD>(sent.back().size()), &written, nullptr));
    }
    // Waits up to 2 s for all 200, then compares the whole list, which catches both drops and
    // reordering.
    ASSERT_TRUE(peer.WaitForCommands(sent.size(), 2000ms));
    EXPECT_EQ(peer.Commands(), sent);
    win::CloseHandle(h);
}

TEST(WinComm, TimeOutsRunOnTheProcessClock) {
    sim::PtyPeer peer;
    sim::MapComPort(6, peer.SlavePath());
    win::HANDLE h = OpenCom("COM6");
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    // With this clock source in place, time-outs and GetTickCount64 count on the process clock, so
    // a 60000 ms total shows at least a minute of ticks passing; wall time is not checked.
    win::FastTimeSource clock(10000);
    // A minute of the process's clock passes on a silent line, for both time-out shapes.
    for (const win::COMMTIMEOUTS& t : {win::COMMTIMEOUTS{0, 0, 60000, 0, 100},
                                       win::COMMTIMEOUTS{win::MAXDWORD, win::MAXDWORD, 60000, 0, 100}}) {
        // Interval 0 and the MAXDWORD/MAXDWORD shape differ only once bytes arrive, so on a silent
        // line both end at the 60000 ms constant with 0 bytes.
        ASSERT_TRUE(win::SetCommTimeouts(h, &t));
        const uint64_t tick = win::GetTickCount64();
        char buf[8];
        win::DWORD n = 99;
        ASSERT_TRUE(win::ReadFile(h, buf, sizeof buf, &n, nullptr));
        EXPECT_EQ(n, 0u);
        EXPECT_GE(win::GetTickCount64() - tick, 60000u);
    }
    win::CloseHandle(h);
}

TEST(WinComm, PortMappedToSomethingElseHasNoCommState) {
    const auto path = std::filesystem::temp_directory_path() / ("not-a-port-" + std::to_string(::getpid()));
    std::ofstream(path) << "x";
    sim::MapComPort(7, path.string());
    win::HANDLE h = OpenCom("COM7");
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    win::DCB dcb{};
    // A regular file mapped as COM7 opens like a port, but GetCommState fails on it.
    EXPECT_FALSE(win::GetCommState(h, &dcb));
    win::CloseHandle(h);
    std::filesystem::remove(path);
}

// CreateFileA also opens plain files. With share mode 0 on the first handle, a second reader gets
// ERROR_SHARING_VIOLATION and a CREATE_ALWAYS writer is refused too. Reading back through the
// first handle then shows the content was not truncated.
TEST(WinComm, PlainFilesOpenReadAndShare) {
    const auto path = std::filesystem::temp_directory_path() / ("replay-" + std::to_string(::getpid()));
    std::ofstream(path) << "$GPGGA,recorded\r\n";
    win::HANDLE r = win::CreateFileA(path.c_str(), win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING,
                                     win::FILE_ATTRIBUTE_READONLY, nullptr);
    ASSERT_NE(r, win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::CreateFileA(path.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING, 0,
                               nullptr),
              win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
    EXPECT_EQ(win::CreateFileA(path.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS, 0, nullptr),
              win::INVALID_HANDLE_VALUE)
        << "a refused opener must not truncate";
    char buf[64];
    win::DWORD n = 0;
    ASSERT_TRUE(win::ReadFile(r, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "$GPGGA,recorded\r\n");
    // A second read at the end succeeds with 0 bytes, the file's form of end of file.
    ASSERT_TRUE(win::ReadFile(r, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u) << "end of file";
    win::CloseHandle(r);
    EXPECT_EQ(win::CreateFileA("/no/such/file", win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING, 0, nullptr),
              win::INVALID_HANDLE_VALUE);
    // A missing plain path gives ERROR_FILE_NOT_FOUND, just as a missing mapped device does.
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    std::filesystem::remove(path);
}

}  // namespace
