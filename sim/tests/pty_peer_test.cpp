/*
 * Tests a simulated serial peer that serves a pseudo-terminal. Each test builds its own peer,
 * opens the slave path through Line as a driver would, writes commands and reads replies against a
 * deadline. The tests cover a scripted handler and its handling of out-of-order commands,
 * splitting the byte stream at the terminator, the silent and garbled faults, a delayed answer
 * timed on a manual clock, hanging up, sending unprompted, and the driver reopening the line.
 */
#include "sim/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The driver's end of the line, with plain system calls.
struct Line {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. O_NONBLOCK
    // makes each read return at once, so the deadline in read is what bounds the wait; fd is
    // negative if the open fails.
    explicit Line(const std::string& path) : fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~Line() {
        if (fd >= 0) ::close(fd);
    }
    // A short or failed write fails the test; the fatal assertion returns only from this method,
    // not from the test.
    void write(std::string_view s) const { ASSERT_EQ(::write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
    // Reads until `until` arrives or the time runs out; -1 in *error on a hang-up.
    std::string read(std::string_view until, std::chrono::milliseconds within, int* error = nullptr) const {
        std::string got;
        const auto end = Clock::now() + within;
        // The result can hold bytes past `until` if they arrived in the same chunk; on timeout it
        // holds whatever came so far, possibly nothing.
        while (Clock::now() < end && got.find(until) == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 10);
            char buf[256];
            // This read runs whether or not poll saw data; with nothing waiting it returns -1 with
            // EAGAIN, which the loop just retries.
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
            // A hung-up line reads as EIO or as an end of file with POLLHUP.
            if ((n < 0 && errno == EIO) || (n == 0 && (p.revents & POLLHUP))) {
                // `*error` is written only on a hang-up and is otherwise left as the caller set
                // it.
                if (error) *error = EIO;
                break;
            }
        }
        return got;
    }
    int fd;
};

TEST(PtyPeer, ScriptAnswersInOrderAndKeepsTheUnexpected) {
    sim::PtyPeer peer;
    sim::Script script({{"ID?\r", "SIM 1.0\r\n"}, {"RUN\r", "OK\r\n"}});
    peer.SetHandler(script.Handler());
    Line line(peer.SlavePath());
    ASSERT_GE(line.fd, 0);

    // "RUN\r" arrives while the script expects "ID?\r", so it gets no reply and is recorded as
    // unexpected rather than consumed.
    line.write("RUN\r");  // not the next one expected
    line.write("ID?\r");
    EXPECT_EQ(line.read("\n", 500ms), "SIM 1.0\r\n");
    line.write("RUN\r");
    EXPECT_EQ(line.read("\n", 500ms), "OK\r\n");
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.Unexpected(), std::vector<std::string>{"RUN\r"});
    // Commands logs every complete command in arrival order, answered or not.
    EXPECT_EQ(peer.Commands(), (std::vector<std::string>{"RUN\r", "ID?\r", "RUN\r"}));
}

TEST(PtyPeer, CommandsAreCutAtTheTerminatorWhateverTheChunks) {
    // The terminator here is "\r\n", so a lone "\r" does not end a command.
    sim::PtyPeer peer("\r\n");
    Line line(peer.SlavePath());
    // The writes cut "B=2\r\n" across three chunks, and "C" never gets a terminator.
    line.write("A=1\r\nB");
    line.write("=2\r");
    line.write("\nC");
    ASSERT_TRUE(peer.WaitForCommands(2, 500ms));
    EXPECT_EQ(peer.Commands(), (std::vector<std::string>{"A=1\r\n", "B=2\r\n"}));
    // Received keeps the raw stream, including the unfinished "C" that Commands leaves out.
    EXPECT_EQ(peer.Received(), "A=1\r\nB=2\r\nC");
}

TEST(PtyPeer, FaultsSilenceAndGarbling) {
    struct Case {
        const char* name;
        bool silent;
        bool garbled;
        std::string expected;
    };
    const std::string reply = "12.5 Ok\r\n";
    const Case cases[] = {
        {"prompt", false, false, reply},
        {"silent", true, false, ""},
        {"garbled", false, true, sim::PtyPeer::Garble(reply)},
    };
    for (const auto& c : cases) {
        sim::PtyPeer peer;
        peer.SetHandler([&](const std::string&) { return reply; });
        peer.SetSilent(c.silent);
        peer.SetGarbled(c.garbled);
        Line line(peer.SlavePath());
        line.write("X\r");
        // A silent peer is expected to send nothing, so its case waits only 100 ms before the
        // empty result is compared.
        const std::string got = line.read("\n", c.silent ? 100ms : 500ms);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_TRUE(peer.WaitForCommands(1, 100ms)) << c.name << ": a silent peer still hears the command";
    }
    EXPECT_NE(sim::PtyPeer::Garble(reply), reply);
    EXPECT_EQ(sim::PtyPeer::Garble(reply).substr(reply.size() - 2), "\r\n") << "line ends survive garbling";
}

TEST(PtyPeer, ALateAnswerWaitsOnThePeersClock) {
    // Shared with the peer so the test controls when the peer's 80 ms delay runs out.
    auto clock = std::make_shared<sim::ManualClock>();
    sim::PtyPeer peer(sim::PtyOptions{"\r", "", clock});
    peer.SetHandler([](const std::string&) { return "late\r\n"; });
    peer.SetDelay(80ms);
    Line line(peer.SlavePath());
    line.write("X\r");
    // Returns once the peer is sleeping on the clock, which shows the command arrived and the
    // delay began.
    ASSERT_TRUE(clock->WaitForSleepers(1, 5s));
    clock->Advance(79ms);
    // After 79 of the 80 ms the peer must still be asleep.
    ASSERT_TRUE(clock->WaitForSleepers(1, 5s)) << "still waiting 1 ms before the answer";
    clock->Advance(1ms);
    EXPECT_EQ(line.read("\n", 5s), "late\r\n");
}

TEST(PtyPeer, HangUpEndsTheLineAndRemovesTheDevice) {
    sim::PtyPeer peer;
    const std::string path = peer.SlavePath();
    Line line(path);
    ASSERT_GE(line.fd, 0);
    peer.HangUp();
    EXPECT_TRUE(peer.IsHungUp());
    int error = 0;
    // The peer has hung up, so the read must end early with EIO rather than run out the 200 ms.
    line.read("\n", 200ms, &error);
    EXPECT_EQ(error, EIO);
    EXPECT_LT(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK), 0) << "the device path is gone";
}

TEST(PtyPeer, SendsOfItsOwnAccordAndSurvivesTheDriverReopening) {
    sim::PtyPeer peer;
    peer.SetHandler([](const std::string& c) { return "echo " + c; });
    {
        // The first handle closes at the end of this block, before the second opens the same path.
        Line first(peer.SlavePath());
        first.write("1\r");
        EXPECT_EQ(first.read("\r", 500ms), "echo 1\r");
    }
    Line second(peer.SlavePath());
    ASSERT_GE(second.fd, 0);
    // Send writes without any command having arrived.
    peer.Send("HELLO\r");
    EXPECT_EQ(second.read("\r", 500ms), "HELLO\r");
    second.write("2\r");
    EXPECT_EQ(second.read("\r", 500ms), "echo 2\r");
}

}  // namespace
