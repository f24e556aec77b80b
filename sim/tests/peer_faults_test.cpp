// The fault switches of the peer programs.
#include "sim/peer_faults.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Hands the arguments over as argc and argv from index 0. The tests read the result as the number
// of arguments the fault option took: 2 with a value, 1 for a switch, 0 for an option it leaves to
// the caller, -1 for a bad value.
int Parse(sim::PeerFaults* faults, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return sim::ParsePeerFault(faults, "peer", static_cast<int>(argv.size()), argv.data(), 0);
}

TEST(PeerFaults, Options) {
    sim::PeerFaults f;
    EXPECT_EQ(Parse(&f, {"--time-scale", "0.25"}), 2);
    EXPECT_EQ(f.timeScale, 0.25);
    EXPECT_EQ(Parse(&f, {"--slow", "300"}), 2);
    EXPECT_EQ(f.slowMs, 300);
    EXPECT_EQ(Parse(&f, {"--hang-up-after", "4"}), 2);
    EXPECT_EQ(f.hangUpAfter, 4);
    EXPECT_EQ(Parse(&f, {"--silent"}), 1);
    EXPECT_TRUE(f.silent);
    EXPECT_EQ(Parse(&f, {"--garble"}), 1);
    EXPECT_TRUE(f.garble);
    EXPECT_EQ(Parse(&f, {"--light", "1"}), 0);
    // Each of these must be refused with -1: a missing or non-numeric value, a negative or
    // fractional --slow, an incomplete exponent, and a zero or negative time scale.
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"--slow"}, {"--slow", "x"}, {"--slow", "-5"}, {"--slow", "1.5"}, {"--time-scale", "1e"},
             {"--time-scale", "0"}, {"--time-scale", "-2"}})
        EXPECT_EQ(Parse(&f, bad), -1) << bad[0] << " " << (bad.size() > 1 ? bad[1] : "");
}

TEST(PeerFaults, HangUpAfterTheCountedCommands) {
    sim::PtyPeer peer;
    peer.SetHandler(sim::HangUpAfter(peer, 2, [](const std::string&) { return std::optional<sim::Reply>("ok\r"); }));
    const int fd = ::open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // One command more than the count of 2 given to HangUpAfter; all three must be counted before
    // the test waits for the hang-up.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(::write(fd, "Q\r", 2), 2);
    ASSERT_TRUE(peer.WaitForCommands(3, 5000ms));
    // The hang-up can come after WaitForCommands returns, so it is polled up to 500 times 2 ms,
    // about a second.
    for (int i = 0; i < 500 && !peer.IsHungUp(); ++i) ::usleep(2000);
    EXPECT_TRUE(peer.IsHungUp());
    ::close(fd);
}

}  // namespace
