// CSerialPort against a peer on a pseudo-terminal mapped to a COM port number.
#include "prismel/serial_port.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/serial/comm.h"
#include "platform/win/message_box.h"
#include "prismel/nmea_parser.h"
#include "serial_port_pause.h"
#include "sim/pty_peer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Sets STATION_COM<n> to the device path, overwriting any earlier value, so Open with port n
// reaches that device.
void MapPort(int n, const std::string& path) { ::setenv(("STATION_COM" + std::to_string(n)).c_str(), path.c_str(), 1); }

class SerialPortTest : public ::testing::Test {
protected:
    // A 30 ms pause keeps each Close short; TearDown restores 1000 ms, the value the export test
    // expects.
    void SetUp() override { prismel::serial_port::SetClosePauseMs(30); }
    void TearDown() override { prismel::serial_port::SetClosePauseMs(1000); }
    // Records message boxes and beeps over each test; the first test expects both to stay empty.
    win::RecordingMessageSink boxes_;
};

TEST_F(SerialPortTest, OpensWritesAndReadsWithoutWaiting) {
    sim::PtyPeer peer;
    // The peer answers only the identification query; std::nullopt means no reply to anything
    // else.
    peer.SetHandler([](const std::string& c) -> std::optional<std::string> {
        if (c == "*IDN?\r") return std::string("SIM,PORT,1\r\n");
        return std::nullopt;
    });
    MapPort(4, peer.SlavePath());
    CSerialPort port;
    // Before any open the name is Untitled.txt and the error flag is clear.
    EXPECT_STREQ(port.name, "Untitled.txt");
    EXPECT_EQ(port.GetErrorFlag(), 0);
    // Open returns 1 on success; the fourth argument is the byte size, and the last one, false,
    // lets failures be announced.
    ASSERT_EQ(port.Open(4, 19200, 2, 7, 0, false), 1);
    EXPECT_EQ(port.GetErrorFlag(), 0);
    EXPECT_EQ(port.baudRate, 19200);
    EXPECT_EQ(port.portNumber, 4);

    win::DCB dcb{};
    // The settings are read back from the handle itself: DTR and RTS are driven on and no XON/XOFF
    // output control is used.
    ASSERT_TRUE(win::GetCommState(port.handle, &dcb));
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.fDtrControl, win::DTR_CONTROL_ENABLE);
    EXPECT_EQ(dcb.fRtsControl, win::RTS_CONTROL_ENABLE);
    EXPECT_EQ(dcb.fOutX, 0u);
    win::COMMTIMEOUTS t{};
    ASSERT_TRUE(win::GetCommTimeouts(port.handle, &t));
    // A MAXDWORD interval with a zero total constant is what the next check measures: an empty
    // read returns within 20 ms. Writes may wait up to 1000 ms.
    EXPECT_EQ(t.ReadIntervalTimeout, win::MAXDWORD);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 1000u);

    char buf[64];
    auto t0 = Clock::now();
    EXPECT_EQ(port.Read(buf, sizeof buf), 0) << "nothing pending";
    EXPECT_LT(Clock::now() - t0, 20ms);

    EXPECT_EQ(port.Write("*IDN?\r", 6), 6);
    std::string reply;
    // Reads return at once with whatever has arrived, so the loop gathers pieces until a newline
    // arrives or 500 ms have passed.
    for (t0 = Clock::now(); reply.find('\n') == std::string::npos && Clock::now() - t0 < 500ms;) {
        const int n = port.Read(buf, sizeof buf);
        reply.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(reply, "SIM,PORT,1\r\n");
    EXPECT_TRUE(boxes_.Boxes().empty());
    EXPECT_TRUE(boxes_.Beeps().empty());
}

// Each case opens a port that must fail: a missing device is silent, a regular file with no comm
// state shows one box and beeps, byte size 9 on a real terminal beeps without a box, and quiet
// suppresses both.
TEST_F(SerialPortTest, FailedOpensSetTheFlagAndAnnounceOnlySettingsFailures) {
    // The process id keeps concurrent runs from sharing the file.
    const auto file = fs::temp_directory_path() / ("not-a-port-" + std::to_string(::getpid()));
    std::ofstream(file) << "x";
    sim::PtyPeer peer;
    MapPort(21, "/dev/no-such-port");
    MapPort(22, file.string());
    MapPort(23, peer.SlavePath());
    struct Case {
        const char* name;
        int port, byteSize;
        bool quiet;
        size_t boxes, beeps;
    };
    const Case cases[] = {
        {"missing port", 21, 8, false, 0, 0},
        {"no comm state", 22, 8, false, 1, 1},
        {"no comm state, quiet", 22, 8, true, 0, 0},
        {"settings refused", 23, 9, false, 0, 1},
        {"settings refused, quiet", 23, 9, true, 0, 0},
    };
    for (const auto& c : cases) {
        // A fresh sink per case keeps the counts per case.
        win::RecordingMessageSink sink;
        CSerialPort port;
        EXPECT_EQ(port.Open(c.port, 9600, 0, c.byteSize, 0, c.quiet), 0) << c.name;
        EXPECT_EQ(port.GetErrorFlag(), 1) << c.name;
        // Every failure also closes what was opened, so handle is back to invalid.
        EXPECT_EQ(port.handle, win::INVALID_HANDLE_VALUE) << c.name << ": nothing is left open";
        EXPECT_EQ(sink.Boxes().size(), c.boxes) << c.name;
        EXPECT_EQ(sink.Beeps().size(), c.beeps) << c.name;
        if (c.boxes) {
            EXPECT_EQ(sink.Boxes()[0].text, "Could not get comm state");
            EXPECT_EQ(sink.Boxes()[0].caption, "SIO");
            EXPECT_EQ(sink.Boxes()[0].type, win::MB_OK | win::MB_ICONERROR);
            EXPECT_EQ(sink.Beeps()[0], win::MB_ICONHAND);
        }
    }
    // The refused settings did not keep the port: it opens at once afterwards.
    CSerialPort port;
    EXPECT_EQ(port.Open(23, 9600, 0, 8, 0, true), 1);
    fs::remove(file);
}

TEST_F(SerialPortTest, PortIsExclusiveAndReopensAfterClose) {
    sim::PtyPeer peer;
    MapPort(8, peer.SlavePath());
    CSerialPort a, b;
    ASSERT_EQ(a.Open(8, 9600, 0, 8, 0, true), 1);
    // While a holds the port b cannot open it, and b's error flag is set.
    EXPECT_EQ(b.Open(8, 9600, 0, 8, 0, true), 0) << "held by the first object";
    EXPECT_EQ(b.GetErrorFlag(), 1);
    ASSERT_EQ(a.Open(8, 115200, 0, 8, 2, true), 1) << "opening again replaces the object's own handle";

    const auto t0 = Clock::now();
    // Close returns nonzero when it closed something and lasts at least the 30 ms pause; a second
    // Close on the closed object returns 0.
    EXPECT_NE(a.Close(), 0);
    EXPECT_GE(Clock::now() - t0, 30ms) << "the pause after closing";
    EXPECT_EQ(a.handle, win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(a.Close(), 0);
    // With a closed, b can now open the same port.
    EXPECT_EQ(b.Open(8, 9600, 0, 8, 0, true), 1);
}

TEST_F(SerialPortTest, NeverOpenedAndHungUp) {
    CSerialPort idle;
    char buf[8];
    EXPECT_EQ(idle.Read(buf, sizeof buf), 0);
    EXPECT_EQ(idle.Write("x", 1), 0);
    // Also confirms that SetUp's shorter pause took effect.
    EXPECT_EQ(prismel::serial_port::ClosePauseMs(), 30u);

    sim::PtyPeer peer;
    MapPort(9, peer.SlavePath());
    CSerialPort port;
    ASSERT_EQ(port.Open(9, 9600, 0, 8, 0, true), 1);
    // Nothing pending also returns 0 on an open port.
    EXPECT_EQ(port.Read(buf, sizeof buf), 0);
    EXPECT_EQ(port.GetErrorFlag(), 0) << "a quiet line is no error";
    peer.HangUp();
    // The vanished instrument fails the read and says so; a quiet one would not.
    EXPECT_EQ(port.Read(buf, sizeof buf), 0);
    // After HangUp the read still returns 0, so only the error flag tells a vanished peer from a
    // quiet one.
    EXPECT_EQ(port.GetErrorFlag(), 1);
    EXPECT_EQ(port.Write("x", 1), 0);
    // A null buffer or a negative length reads nothing.
    EXPECT_EQ(port.Read(nullptr, 4), 0);
    EXPECT_EQ(port.Read(buf, -1), 0);
}

TEST_F(SerialPortTest, ReplaysARecordedFile) {
    const auto file = fs::temp_directory_path() / ("gps-" + std::to_string(::getpid()) + ".nmea");
    std::ofstream(file, std::ios::binary)
        << "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
           "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74\r\n";
    CSerialPort port;
    // OpenFile takes a recording in place of a device, returns its handle and makes the path the
    // port's name.
    ASSERT_NE(port.OpenFile(file.c_str()), win::INVALID_HANDLE_VALUE);
    EXPECT_STREQ(port.name, file.c_str());
    CNMEAParser gps;
    unsigned char buf[16];
    // Reads of 16 bytes split both sentences across many calls; the parser still counts each once,
    // and a read of 0 ends the replay.
    for (int n; (n = port.Read(buf, sizeof buf)) > 0;) gps.ParseBytes(buf, static_cast<unsigned>(n));
    EXPECT_EQ(gps.ggaCount, 1u);
    EXPECT_EQ(gps.gsvCount, 1u);
    EXPECT_NE(port.Close(), 0);

    const std::string tooLong(256, 'n');
    EXPECT_EQ(port.OpenFile(tooLong.c_str()), win::INVALID_HANDLE_VALUE);
    EXPECT_STREQ(port.name, file.c_str()) << "a name that does not fit is refused, not cut";
    // A missing file and a null path are refused too.
    EXPECT_EQ(port.OpenFile("/no/such/recording"), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(port.OpenFile(nullptr), win::INVALID_HANDLE_VALUE);
    fs::remove(file);
}

}  // namespace
