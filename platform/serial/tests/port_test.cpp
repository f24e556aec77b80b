/*
 * Exercises serial::Port on the slave side of a pseudo-terminal peer: exclusive opening, the
 * termios encoding of framing and flow control, settings round trips, the read models chosen by
 * ReadLimits, and the end of reads and writes at a hang-up. Each read reports a byte count
 * together with a ReadEnd that says what stopped it. Setting calls return errno-style codes, with
 * 0 meaning success.
 */
#include "platform/serial/port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "sim/pty_peer.h"
#include "termios_codec.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A failed open records a non-fatal failure carrying the errno and returns null.
std::unique_ptr<serial::Port> open(const sim::PtyPeer& peer) {
    int error = 0;
    auto port = serial::Port::Open(peer.SlavePath(), &error);
    EXPECT_NE(port, nullptr) << error;
    return port;
}

TEST(SerialPort, OpensExclusivelyAndReportsMissingDevices) {
    sim::PtyPeer peer;
    auto first = open(peer);
    int error = 0;
    // A second Open of a device that is already held fails with EBUSY. Once the first Port is
    // destroyed the device opens again, and a missing path gives ENOENT.
    EXPECT_EQ(serial::Port::Open(peer.SlavePath(), &error), nullptr);
    EXPECT_EQ(error, EBUSY);
    first.reset();
    EXPECT_NE(serial::Port::Open(peer.SlavePath(), &error), nullptr) << "free again once closed";
    EXPECT_EQ(serial::Port::Open("/dev/does-not-exist", &error), nullptr);
    EXPECT_EQ(error, ENOENT);
}

TEST(SerialPort, FramingAndFlowThroughTermios) {
    struct Case {
        serial::LineSettings line;
        serial::FlowControl flow;
    };
    // Encoding then decoding with no device must give back the rate, data bits, parity, stop bits
    // and each flow switch. Mark, Space and data sizes other than 8 are checked on the record
    // alone, since a pseudo-terminal keeps only 8 data bits without parity.
    const Case cases[] = {
        {{9600, 8, serial::Parity::None, serial::StopBits::One}, {}},
        {{9600, 7, serial::Parity::Even, serial::StopBits::One}, {true, false, false, false}},
        {{115200, 8, serial::Parity::None, serial::StopBits::Two}, {false, false, true, true}},
        {{300, 5, serial::Parity::Odd, serial::StopBits::One}, {}},
        {{19200, 8, serial::Parity::Mark, serial::StopBits::One}, {}},
        {{19200, 6, serial::Parity::Space, serial::StopBits::One}, {}},
    };
    for (const auto& c : cases) {
        termios t{};
        ASSERT_TRUE(serial::EncodeTermios(c.line, c.flow, &t));
        // Every encoded record also clears canonical mode, echo and signal characters.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw line";
        serial::LineSettings line;
        serial::FlowControl flow;
        serial::DecodeTermios(t, &line, &flow);
        EXPECT_EQ(line.baud, c.line.baud);
        EXPECT_EQ(line.dataBits, c.line.dataBits);
        EXPECT_EQ(line.parity, c.line.parity) << c.line.baud;
        EXPECT_EQ(line.stopBits, c.line.stopBits);
        EXPECT_EQ(flow.rtsCts, c.flow.rtsCts);
        EXPECT_EQ(flow.xonXoffOutput, c.flow.xonXoffOutput);
        EXPECT_EQ(flow.xonXoffInput, c.flow.xonXoffInput);
    }
    termios t{};
    // Neither 9 data bits nor a rate of 0 can be encoded, so EncodeTermios returns false for both.
    EXPECT_FALSE(serial::EncodeTermios({9600, 9}, {}, &t));
    EXPECT_FALSE(serial::EncodeTermios({0, 8}, {}, &t));
    // termios has no flag for one and a half stop bits, so with 5 data bits the encoder sets
    // CSTOPB, the two-stop-bit flag.
    serial::LineSettings oneAndAHalf{9600, 5, serial::Parity::None, serial::StopBits::OnePointFive};
    ASSERT_TRUE(serial::EncodeTermios(oneAndAHalf, {}, &t));
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
}

TEST(SerialPort, SettingsReachTheDevice) {
    sim::PtyPeer peer;
    auto port = open(peer);
    // Rates with and without a termios constant; the pseudo-terminal keeps the
    // rate, stop bits and flow control it is given.
    for (uint32_t baud : {9600u, 115200u, 14400u, 256000u}) {
        serial::FlowControl flowIn;
        flowIn.xonXoffOutput = true;
        // 14400 and 256000 have no termios speed constant, yet GetSettings reports them back
        // unchanged alongside the two stop bits and output XON/XOFF.
        ASSERT_EQ(port->SetSettings({baud, 8, serial::Parity::None, serial::StopBits::Two}, flowIn), 0) << baud;
        serial::LineSettings line;
        serial::FlowControl flow;
        ASSERT_EQ(port->GetSettings(&line, &flow), 0);
        EXPECT_EQ(line.baud, baud);
        EXPECT_EQ(line.stopBits, serial::StopBits::Two);
        EXPECT_TRUE(flow.xonXoffOutput);
    }
    EXPECT_EQ(port->SetSettings({9600, 9}, {}), EINVAL);
    // A pseudo-terminal has no modem lines, and still SetDtr and SetRts return 0.
    EXPECT_EQ(port->SetDtr(true), 0) << "a line without modem signals accepts them";
    EXPECT_EQ(port->SetRts(false), 0);
}

TEST(SerialPort, ReadModels) {
    sim::PtyPeer peer;
    // "LINE\r" gets two CR-ended lines, "SLOW\r" gets no reply, and any other command gets ten
    // digits.
    peer.SetHandler([](const std::string& c) -> std::optional<std::string> {
        if (c == "LINE\r") return std::string("first\rsecond\r");
        if (c == "SLOW\r") return std::nullopt;
        return std::string("0123456789");
    });
    auto port = open(peer);
    ASSERT_EQ(port->SetSettings({}, {}), 0);
    char buf[64];

    // Immediate: nothing there, nothing waited for.
    auto t0 = Clock::now();
    // On an empty queue, ReadLimits::Immediate ends with Available and 0 bytes in under 20 ms.
    auto r = port->Read(buf, sizeof buf, serial::ReadLimits::Immediate());
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(r.end, serial::ReadEnd::Available);
    EXPECT_LT(Clock::now() - t0, 20ms);

    // n bytes: the count ends the read, the rest stays queued.
    ASSERT_TRUE(port->Write("N\r", 2, 100ms).ok());
    // A 4-byte read of the 10-digit reply ends with Count after "0123". After waiting for the peer
    // to see the command, BytesWaiting shows the other 6 still queued.
    r = port->Read(buf, 4, serial::ReadLimits::Within(500ms));
    EXPECT_EQ(r.end, serial::ReadEnd::Count);
    EXPECT_EQ(std::string(buf, r.count), "0123");
    size_t waiting = 0;
    ASSERT_TRUE(peer.WaitForCommands(1, 200ms));
    port->BytesWaiting(&waiting);
    EXPECT_EQ(waiting, 6u);

    // To a terminator: stops there and leaves the next line for the next read.
    ASSERT_EQ(port->Purge(true, true), 0);
    // Purging both directions leaves 0 bytes waiting, so the next reply starts clean.
    port->BytesWaiting(&waiting);
    EXPECT_EQ(waiting, 0u);
    ASSERT_TRUE(port->Write("LINE\r", 5, 100ms).ok());
    serial::ReadLimits toCr = serial::ReadLimits::Within(500ms);
    toCr.terminator = '\r';
    // The read stops after the first '\r' and keeps it in the count; the next read returns
    // "second\r" from what is left.
    r = port->Read(buf, sizeof buf, toCr);
    EXPECT_EQ(r.end, serial::ReadEnd::Terminator);
    EXPECT_EQ(std::string(buf, r.count), "first\r");
    r = port->Read(buf, sizeof buf, toCr);
    EXPECT_EQ(std::string(buf, r.count), "second\r");

    // Total time-out against a silent peer: well under a second.
    ASSERT_TRUE(port->Write("SLOW\r", 5, 100ms).ok());
    t0 = Clock::now();
    // The silent peer lets the 60 ms total run out, giving TimedOut with 0 bytes somewhere between
    // 60 and 300 ms.
    r = port->Read(buf, sizeof buf, serial::ReadLimits::Within(60ms));
    const auto took = Clock::now() - t0;
    EXPECT_EQ(r.end, serial::ReadEnd::TimedOut);
    EXPECT_EQ(r.count, 0u);
    EXPECT_GE(took, 60ms);
    EXPECT_LT(took, 300ms);

    // Interval: once bytes flow, a gap ends the read long before the total.
    ASSERT_TRUE(port->Write("N\r", 2, 100ms).ok());
    // The ten digits arrive, then a 40 ms gap ends the read as TimedOut with all 10 bytes kept,
    // far sooner than the 2000 ms total.
    serial::ReadLimits gap;
    gap.total = 2000ms;
    gap.interval = 40ms;
    t0 = Clock::now();
    r = port->Read(buf, sizeof buf, gap);
    EXPECT_EQ(r.end, serial::ReadEnd::TimedOut);
    EXPECT_EQ(std::string(buf, r.count), "0123456789");
    EXPECT_LT(Clock::now() - t0, 500ms);

    // Return when any: the first bytes end the wait.
    ASSERT_TRUE(port->Write("N\r", 2, 100ms).ok());
    serial::ReadLimits any = serial::ReadLimits::Within(2000ms);
    // returnWhenAny ends the 2000 ms wait at the first bytes with Available; only a nonzero count
    // is checked, since the rest of the reply may still be on its way.
    any.returnWhenAny = true;
    r = port->Read(buf, sizeof buf, any);
    EXPECT_EQ(r.end, serial::ReadEnd::Available);
    EXPECT_GT(r.count, 0u);
}

// After a hang-up a read ends with HungUp within 200 ms instead of at its 500 ms limit, and a
// later write is not ok.
TEST(SerialPort, HangUpEndsReadsAndWrites) {
    sim::PtyPeer peer;
    auto port = open(peer);
    ASSERT_EQ(port->SetSettings({}, {}), 0);
    peer.HangUp();
    char buf[8];
    const auto t0 = Clock::now();
    const auto r = port->Read(buf, sizeof buf, serial::ReadLimits::Within(500ms));
    EXPECT_EQ(r.end, serial::ReadEnd::HungUp);
    EXPECT_LT(Clock::now() - t0, 200ms) << "a hang-up is noticed at once, not at the time-out";
    const auto w = port->Write("X", 1, 100ms);
    EXPECT_FALSE(w.ok());
}

}  // namespace
