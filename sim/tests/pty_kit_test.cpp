// The peer kit's timing, re-plug and line-settings features against the
// drivers' serial layer (platform/serial), on the peers' manual clock.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>

#include "platform/serial/comm.h"
#include "platform/serial/port.h"
#include "platform/serial/rs232.h"
#include "sim/clock.h"
#include "sim/com_port.h"
#include "sim/pty_peer.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Long enough never to end a read in a passing test: every read below returns
// as soon as its bytes are there.
constexpr double kPortTimeoutSeconds = 10.0;

// Reads one reply up to its carriage return, which the expectations leave out. A negative result
// comes back as "error N", so a failing comparison shows the code.
std::string ReadLine(int port) {
    char buf[128] = {};
    const int n = rs232::ComRdTerm(port, buf, sizeof buf, '\r');
    return n < 0 ? "error " + std::to_string(n) : std::string(buf, static_cast<size_t>(n));
}

// A short write returns "write failed" and no read is attempted.
std::string Ask(int port, const std::string& command) {
    if (rs232::ComWrt(port, command.data(), static_cast<int>(command.size())) != static_cast<int>(command.size()))
        return "write failed";
    return ReadLine(port);
}

// What has arrived on the driver's side, without waiting.
std::string Arrived(serial::Port& port) {
    // Takes only what is already buffered, at most 256 bytes; an empty result means the peer has
    // not sent yet.
    char buf[256];
    const auto r = port.Read(buf, sizeof buf, serial::ReadLimits::Immediate());
    return std::string(buf, r.count);
}

class PtyKit : public ::testing::Test {
protected:
    // The driver's end of the peer's line.
    static std::unique_ptr<serial::Port> DriverSide(const sim::PtyPeer& peer) {
        // Uses EXPECT because gtest's ASSERT cannot be used in a function that returns a value;
        // callers assert that the port is not null.
        int error = 0;
        auto port = serial::Port::Open(peer.Path(), &error);
        EXPECT_NE(port, nullptr) << "errno " << error;
        return port;
    }

    // Shared with each test's peer, so peer time moves only as the test advances it and pauses can
    // be checked to the millisecond.
    std::shared_ptr<sim::ManualClock> clock_ = std::make_shared<sim::ManualClock>();
};

TEST_F(PtyKit, AMoveAnswersBusyForATimeProportionalToItsLength) {
    // The empty second field means no link path; the re-plug test passes one there.
    sim::PtyPeer peer(sim::PtyOptions{"\r", "", clock_});
    sim::BusyTimer axis(peer.GetClock());
    peer.SetHandler([&](const std::string& c) -> std::optional<sim::Reply> {
        if (c.rfind("MOVE ", 0) == 0) {
            // MOVE 30 keeps the axis busy for 300 ms of the peer's clock, MOVE 5 for 50 ms.
            axis.Start(std::stoi(c.substr(5)) * 10ms);  // 10 ms a step
            return "OK\r";
        }
        if (c == "STATUS?\r") return axis.Busy() ? "BUSY\r" : "READY\r";
        return std::nullopt;
    });
    // Port 3 at 9600 baud, parity code 0 (none), 8 data bits, 1 stop bit.
    ASSERT_EQ(rs232::OpenComConfig(3, peer.Path().c_str(), 9600, 0, 8, 1, 512, 512), 0);
    ASSERT_EQ(rs232::SetComTime(3, kPortTimeoutSeconds), 0);

    EXPECT_EQ(Ask(3, "STATUS?\r"), "READY");
    EXPECT_EQ(Ask(3, "MOVE 30\r"), "OK");
    EXPECT_EQ(Ask(3, "STATUS?\r"), "BUSY");
    // At 299 ms into a 300 ms move the axis still answers BUSY with 1 ms left; the last
    // millisecond ends the move.
    clock_->Advance(299ms);
    EXPECT_EQ(Ask(3, "STATUS?\r"), "BUSY");
    EXPECT_EQ(axis.Remaining(), 1ms);
    clock_->Advance(1ms);
    EXPECT_EQ(Ask(3, "STATUS?\r"), "READY");
    EXPECT_EQ(Ask(3, "MOVE 5\r"), "OK");
    clock_->Advance(50ms);
    EXPECT_EQ(Ask(3, "STATUS?\r"), "READY") << "a short move is over sooner";
    EXPECT_EQ(rs232::CloseCom(3), 0);
}

TEST_F(PtyKit, AReplyDelayedPerCommandComesWhenThePeersClockSays) {
    sim::PtyPeer peer(sim::PtyOptions{"\r", "", clock_});
    // The answer takes 20 ms a unit of the command's argument.
    peer.SetHandler([](const std::string& c) -> std::optional<sim::Reply> {
        // GO 5 gives substr(3) = "5", so DONE is due 100 ms of peer time after the command.
        return sim::Reply::After(std::stoi(c.substr(3)) * 20ms, "DONE\r");
    });
    auto port = DriverSide(peer);
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->Write("GO 5\r", 5, std::nullopt).ok());

    // Waiting until the peer sleeps on the clock makes sure it has taken the command and begun its
    // pause before the test looks or advances time.
    ASSERT_TRUE(clock_->WaitForSleepers(1, 5s));
    EXPECT_EQ(Arrived(*port), "");
    clock_->Advance(99ms);
    ASSERT_TRUE(clock_->WaitForSleepers(1, 5s));
    EXPECT_EQ(Arrived(*port), "") << "1 ms early";
    clock_->Advance(1ms);
    char buf[16] = {};
    serial::ReadLimits limits = serial::ReadLimits::Within(10s);
    limits.terminator = '\r';
    // Unlike ComRdTerm, this read keeps the terminator in the buffer and reports that the
    // terminator ended it.
    const auto r = port->Read(buf, sizeof buf, limits);
    EXPECT_EQ(r.end, serial::ReadEnd::Terminator);
    EXPECT_EQ(std::string(buf, r.count), "DONE\r");
}

TEST_F(PtyKit, RepliesComeInChunksWithPausesBetween) {
    struct Case {
        const char* name;
        bool peerWide;  // SetChunks for every reply, or a chunked reply of the handler
    };
    for (const Case c : {Case{"every reply", true}, Case{"this reply", false}}) {
        sim::PtyPeer peer(sim::PtyOptions{"\r", "", clock_});
        // 16 bytes in chunks of 5 make parts of 5, 5, 5 and 1 bytes with three 30 ms pauses
        // between them, the three pauses the loop below steps through.
        const std::string data = "1.25,2.50,3.75\r\n";
        if (c.peerWide) {
            peer.SetChunks(5, 30ms);
            peer.SetHandler([&](const std::string&) { return data; });
        } else {
            peer.SetHandler([&](const std::string&) { return sim::Reply::Chunked(data, 5, 30ms); });
        }
        auto port = DriverSide(peer);
        ASSERT_NE(port, nullptr);
        // A driver reading the whole record with a per-gap limit gets it all as
        // long as no pause outlasts the limit.
        auto whole = std::async(std::launch::async, [&] {
            char buf[32] = {};
            serial::ReadLimits limits;
            limits.interval = 10s;
            // Asks for exactly 16 bytes with only a 10 s limit on each gap, so the read ends on
            // the count when the last chunk lands.
            const auto r = port->Read(buf, data.size(), limits);
            return std::make_pair(r.end, std::string(buf, r.count));
        });
        ASSERT_TRUE(port->Write("DAT?\r", 5, std::nullopt).ok());
        for (int pause = 0; pause < 3; ++pause) {
            // For each pause the peer must still sleep after 29 ms, and 1 ms more releases the
            // next chunk.
            ASSERT_TRUE(clock_->WaitForSleepers(1, 5s)) << c.name << ": pause " << pause;
            clock_->Advance(29ms);
            ASSERT_TRUE(clock_->WaitForSleepers(1, 5s)) << c.name << ": still pausing";
            clock_->Advance(1ms);
        }
        const auto [end, got] = whole.get();
        EXPECT_EQ(end, serial::ReadEnd::Count) << c.name;
        EXPECT_EQ(got, data) << c.name;
    }
}

TEST_F(PtyKit, ChunksArriveOneByOneAsThePausesPass) {
    sim::PtyPeer peer(sim::PtyOptions{"\r", "", clock_});
    // AB goes out at once, CD after 40 ms, and E\r 10 ms later.
    peer.SetHandler([](const std::string&) { return sim::Reply("AB").Then(40ms, "CD").Then(10ms, "E\r"); });
    auto port = DriverSide(peer);
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->Write("X\r", 2, std::nullopt).ok());
    ASSERT_TRUE(clock_->WaitForSleepers(1, 5s));
    EXPECT_EQ(Arrived(*port), "AB");
    clock_->Advance(40ms);
    ASSERT_TRUE(clock_->WaitForSleepers(1, 5s));
    EXPECT_EQ(Arrived(*port), "CD");
    clock_->Advance(10ms);
    char buf[4] = {};
    const auto r = port->Read(buf, 2, serial::ReadLimits::Within(10s));
    EXPECT_EQ(std::string(buf, r.count), "E\r");
}

// Naming the folder after the pid keeps concurrent runs of this test on separate paths.
TEST_F(PtyKit, ARePlugComesBackOnTheSamePathAfterAHangUp) {
    const fs::path dir = fs::temp_directory_path() / ("pty-kit-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string link = (dir / "ttyUSB0").string();
    std::vector<std::string> events;
    {
        sim::PtyPeer peer(sim::PtyOptions{"\r", link, clock_});
        peer.SetTap([&](sim::TapEvent e, std::string_view) {
            if (e == sim::TapEvent::HungUp) events.push_back("hung up");
            if (e == sim::TapEvent::Replugged) events.push_back("replugged");
        });
        peer.SetHandler([](const std::string& c) { return "echo " + c; });
        EXPECT_EQ(peer.Path(), link);
        // Port 14 is mapped to the link, so the empty path given to OpenComConfig still reaches
        // the peer.
        sim::MapComPort(14, link);
        ASSERT_EQ(rs232::OpenComConfig(14, "", 9600, 0, 8, 1, 512, 512), 0);
        ASSERT_EQ(rs232::SetComTime(14, kPortTimeoutSeconds), 0);
        EXPECT_EQ(Ask(14, "1\r"), "echo 1");

        EXPECT_FALSE(peer.Replug()) << "nothing to plug in while the line is up";
        peer.HangUp();
        struct stat st {};
        EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the path went with the line";
        char buf[8];
        EXPECT_EQ(rs232::ComRd(14, buf, sizeof buf), rs232::kRs232LineGone);
        EXPECT_EQ(rs232::OpenComConfig(15, link.c_str(), 9600, 0, 8, 1, 512, 512), rs232::kRs232CannotOpen);

        // Replug makes a new line and points the same link at its slave path, so port 14 reopens
        // through the unchanged mapping.
        ASSERT_TRUE(peer.Replug());
        EXPECT_FALSE(peer.IsHungUp());
        EXPECT_EQ(fs::read_symlink(link).string(), peer.SlavePath());
        ASSERT_EQ(rs232::OpenComConfig(14, "", 9600, 0, 8, 1, 512, 512), 0) << "the same port, the same path";
        ASSERT_EQ(rs232::SetComTime(14, kPortTimeoutSeconds), 0);
        EXPECT_EQ(Ask(14, "2\r"), "echo 2");
        // The peer's record of commands spans both lines.
        EXPECT_EQ(peer.Commands(), (std::vector<std::string>{"1\r", "2\r"}));
        EXPECT_EQ(rs232::CloseCom(14), 0);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the peer takes its link along";
    EXPECT_EQ(events, (std::vector<std::string>{"hung up", "replugged"}));
    fs::remove_all(dir);
}

TEST_F(PtyKit, ThePeerSeesTheLineSettingsTheDriverChose) {
    using serial::Parity;
    using serial::StopBits;
    struct Case {
        long baud;
        int parity, dataBits, stopBits;  // as the RS-232 style takes them
        serial::LineSettings seen;
    };
    // Parity codes 0 to 4 mean none, odd, even, mark and space. 14400 has no termios speed
    // constant, yet the peer must still see 14400.
    const Case cases[] = {
        {9600, 0, 8, 1, {9600, 8, Parity::None, StopBits::One}},
        {19200, 2, 7, 2, {19200, 7, Parity::Even, StopBits::Two}},
        {14400, 1, 8, 1, {14400, 8, Parity::Odd, StopBits::One}},  // a rate without a termios constant
        {115200, 3, 5, 1, {115200, 5, Parity::Mark, StopBits::One}},
        {300, 4, 6, 2, {300, 6, Parity::Space, StopBits::Two}},
    };
    // One peer serves every case: each case opens port 5 with new settings, reads them back from
    // the peer and closes the port.
    sim::PtyPeer peer(sim::PtyOptions{"\r", "", clock_});
    for (const auto& c : cases) {
        ASSERT_EQ(rs232::OpenComConfig(5, peer.Path().c_str(), c.baud, c.parity, c.dataBits, c.stopBits, 512, 512), 0)
            << c.baud;
        const serial::LineSettings line = peer.Line();
        EXPECT_EQ(line.baud, c.seen.baud);
        EXPECT_EQ(line.dataBits, c.seen.dataBits) << c.baud;
        EXPECT_EQ(line.parity, c.seen.parity) << c.baud;
        EXPECT_EQ(line.stopBits, c.seen.stopBits) << c.baud;
        EXPECT_EQ(rs232::CloseCom(5), 0);
    }

    // The communications style, with one and a half stop bits.
    sim::MapComPort(16, peer.Path());
    // COM16, mapped just above, opens the peer's line through the win:: communications calls; 4800
    // baud, 5 data bits, even parity and 1.5 stop bits must reach the peer unchanged.
    win::HANDLE h =
        win::CreateFileA("COM16", win::GENERIC_READ | win::GENERIC_WRITE, 0, nullptr, win::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    win::DCB dcb{};
    ASSERT_TRUE(win::GetCommState(h, &dcb));
    dcb.BaudRate = 4800;
    dcb.ByteSize = 5;
    dcb.Parity = win::EVENPARITY;
    dcb.StopBits = win::ONE5STOPBITS;
    ASSERT_TRUE(win::SetCommState(h, &dcb));
    const serial::LineSettings line = peer.Line();
    EXPECT_EQ(line.baud, 4800u);
    EXPECT_EQ(line.dataBits, 5);
    EXPECT_EQ(line.parity, Parity::Even);
    EXPECT_EQ(line.stopBits, StopBits::OnePointFive);
    EXPECT_TRUE(win::CloseHandle(h));
}

}  // namespace
