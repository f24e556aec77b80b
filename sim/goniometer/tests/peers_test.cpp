// The goniometer peers at the wire, from a plain descriptor: what they record
// of commands they do not know, whom they answer, and their transcript.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "goniometer_peers/fifth_axis_peer.h"
#include "goniometer_peers/indexer_peer.h"

namespace {

using namespace std::chrono_literals;

struct RawLine {
    explicit RawLine(const std::string& path) : fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~RawLine() {
        if (fd >= 0) ::close(fd);
    }
    void Write(const std::string& s) const { ASSERT_EQ(::write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
    // What arrives until `lines` line feeds have come (or a real second has passed).
    std::string ReadLines(size_t lines = 1) const {
        std::string got;
        for (int i = 0; i < 100 && static_cast<size_t>(std::count(got.begin(), got.end(), '\n')) < lines; ++i) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 10);
            char buf[128];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    int fd;
};

TEST(GoniometerPeers, IndexerRecordsWhatItDoesNotKnow) {
    goniometer_peers::IndexerPeer peer;
    RawLine line(peer.SlavePath());
    line.Write("<3\rFOO\rABSPOS\r<9\r");
    EXPECT_EQ(line.ReadLines(), "0.0000\r\n");
    ASSERT_TRUE(peer.WaitForCommands(4, 1s));
    EXPECT_EQ(peer.Unknown(), (std::vector<std::string>{"FOO\r", "<9\r"}));
    EXPECT_EQ(peer.SelectedMotor(), 2);
    const auto records = peer.Records();
    EXPECT_LE(records.front().arrival, records.back().arrival);
    const auto transcript = peer.Transcript();
    ASSERT_GE(transcript.size(), 3u);
    EXPECT_NE(transcript[0].find("< <3\\r"), std::string::npos) << transcript[0];
}

TEST(GoniometerPeers, StepperAnswersItsAddressOnly) {
    goniometer_peers::FifthAxisPeer peer(1, 1);
    RawLine line(peer.SlavePath());
    line.Write("/2?0\r\n/1Q5R\r\n/1?0\r\n");
    EXPECT_EQ(line.ReadLines(2), "\xFF/0`\r\n\xFF/0`100000\r\n") << "the unknown command still gets its status";
    ASSERT_TRUE(peer.WaitForCommands(3, 1s));
    EXPECT_EQ(peer.Unknown(), (std::vector<std::string>{"/1Q5R\r\n"}));
    EXPECT_EQ(peer.Records()[0].kind, "?") << "another address's query, heard and unanswered";
}

}  // namespace
