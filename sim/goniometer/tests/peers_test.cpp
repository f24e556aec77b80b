// The goniometer peers at the wire, from a plain descriptor: what they record
// of commands they do not know or refuse, whom they answer, at which line
// settings, and their transcript.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "goniometer_peers/fifth_axis_peer.h"
#include "goniometer_peers/indexer_peer.h"

namespace {

using namespace std::chrono_literals;

// The driver's end of the line, raw at a rate (both controllers' 9600 baud unless told).
struct RawLine {
    explicit RawLine(const std::string& path, speed_t speed = B9600, bool twoStopBits = false)
        : fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        termios t{};
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, speed);
        if (twoStopBits) t.c_cflag |= CSTOPB;
        ::tcsetattr(fd, TCSANOW, &t);
    }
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

// Each command, then a busy test: the reply comes before the busy test's "0"
// when the indexer takes the command, nothing when it refuses it.
TEST(GoniometerPeers, IndexerTakesOnlyTheFormsAndRangesItKnows) {
    struct Case {
        const char* command;
        std::optional<std::string> reply;
    };
    const Case cases[] = {
        {"<2\r", std::nullopt},
        {"IN(2)\r", "0\r\n"},
        {"IN(17)\r", "0\r\n"},
        {"SPEED=500.000000\r", std::nullopt},
        {"SPEED\r", "500.000000\r\n"},
        {"ABSPOS=12.5000\r", std::nullopt},
        {"ABSPOS\r", "12.5000\r\n"},
        {"MOVEA=-3\r", std::nullopt},
        {"OUT(8)=1\r", std::nullopt},
    };
    const char* const refused[] = {
        "<1junk\r", "< 1\r", "<0\r", "<5\r", "IN(1.9)\r", "IN(1\r", "IN(0)\r", "IN(18)\r", "IN(+1)\r", "IN()\r",
        "OUT(1)=2\r", "OUT(9)=1\r", "OUT(1)\r", "SPEED=0\r", "SPEED=5000.5\r", "SPEED=-1\r", "ACCEL=0\r",
        "DECEL=6000\r", "SPEED=abc\r", "MOVEA=nan\r", "MOVEA=inf\r", "MOVEA=-inf\r", "MOVEA=\r", "MOVEA= 5\r",
        "MOVEA=+5\r", "MOVEA=1e3\r", "MOVEA=5x\r", "ABSPOS=.\r", "BUSY?\r",
    };
    // Moves end at once on a clock this fast.
    goniometer_peers::IndexerPeer peer(1000000);
    RawLine line(peer.SlavePath());
    size_t heard = 0;
    for (const Case& c : cases) {
        line.Write(std::string(c.command) + "BUSY\r");
        const std::string expected = c.reply.value_or("") + "0\r\n";
        EXPECT_EQ(line.ReadLines(c.reply ? 2 : 1), expected) << c.command;
        heard += 2;
    }
    ASSERT_TRUE(peer.WaitForCommands(heard, 1s));
    EXPECT_TRUE(peer.Unknown().empty());
    EXPECT_EQ(peer.SelectedMotor(), 1);
    EXPECT_DOUBLE_EQ(peer.Speed(1), 500);
    EXPECT_TRUE(peer.Output(1, 8));

    for (const char* command : refused) {
        line.Write(std::string(command) + "BUSY\r");
        EXPECT_EQ(line.ReadLines(), "0\r\n") << command;
    }
    ASSERT_TRUE(peer.WaitForCommands(heard + 2 * std::size(refused), 1s));
    EXPECT_EQ(peer.Unknown(), std::vector<std::string>(std::begin(refused), std::end(refused)));
    EXPECT_EQ(peer.SelectedMotor(), 1) << "a refused selection selects nothing";
    EXPECT_DOUBLE_EQ(peer.Speed(1), 500) << "a refused speed sets nothing";
    EXPECT_DOUBLE_EQ(peer.Acceleration(1), 1000);
    EXPECT_DOUBLE_EQ(peer.Deceleration(1), 1000);
    EXPECT_FALSE(peer.Moving(1));
}

TEST(GoniometerPeers, StepperAnswersItsAddressOnly) {
    goniometer_peers::FifthAxisPeer peer(1, 1);
    RawLine line(peer.SlavePath());
    line.Write("/2?0\r\n/1Q5R\r\n/1?0\r\n");
    EXPECT_EQ(line.ReadLines(2), "\xFF/0b\r\n\xFF/0`100000\r\n") << "the unknown command gets the error status";
    ASSERT_TRUE(peer.WaitForCommands(3, 1s));
    EXPECT_EQ(peer.Unknown(), (std::vector<std::string>{"/1Q5R\r\n"}));
    EXPECT_EQ(peer.Records()[0].kind, "?") << "another address's query, heard and unanswered";
}

TEST(GoniometerPeers, StepperRunsACommandOnlyWithItsRunMarker) {
    struct Case {
        const char* command;
        const char* reply;
        int position;  // where the axis stands afterwards
    };
    const Case cases[] = {
        {"/1z0R\r\n", "\xFF/0`\r\n", 0},
        // Stored, not run: the axis stays.
        {"/1A500\r\n", "\xFF/0`\r\n", 0},
        {"/1?0\r\n", "\xFF/0`0\r\n", 0},
        // "R" alone runs what was stored, once; a move's reply shows it moving.
        {"/1R\r\n", "\xFF/0@\r\n", 500},
        {"/1R\r\n", "\xFF/0`\r\n", 500},
        {"/1A700R\r\n", "\xFF/0@\r\n", 700},
        {"/1z100\r\n", "\xFF/0`\r\n", 700},
        {"/1&\r\n", "\xFF/0`EZStepper AllMotion V3.85 8-15-06\r\n", 700},
        {"/1?4\r\n", "\xFF/0`0\r\n", 700},
        {"/1T\r\n", "\xFF/0`\r\n", 700},
        // Unknown commands and forms: the error status, nothing stored or run.
        {"/1?5\r\n", "\xFF/0b\r\n", 700},
        {"/1A\r\n", "\xFF/0b\r\n", 700},
        {"/1R5\r\n", "\xFF/0b\r\n", 700},
        {"/1T3\r\n", "\xFF/0b\r\n", 700},
        {"/1A300Q\r\n", "\xFF/0b\r\n", 700},
        {"/1A300R!\r\n", "\xFF/0b\r\n", 700},
        // The position redefinition stored before the queries runs now.
        {"/1R\r\n", "\xFF/0`\r\n", 100},
    };
    goniometer_peers::FifthAxisPeer peer(1000000, 1);
    RawLine line(peer.SlavePath());
    for (const Case& c : cases) {
        line.Write(c.command);
        EXPECT_EQ(line.ReadLines(), c.reply) << c.command;
        EXPECT_EQ(peer.Position(), c.position) << c.command;
    }
    EXPECT_EQ(peer.Unknown(),
              (std::vector<std::string>{"/1?5\r\n", "/1A\r\n", "/1R5\r\n", "/1T3\r\n", "/1A300Q\r\n", "/1A300R!\r\n"}));
}

// At another rate or framing the controllers hear noise: no answer, nothing done.
TEST(GoniometerPeers, BothControllersAnswerOnlyAtTheirLineSettings) {
    struct Case {
        speed_t speed;
        bool twoStopBits;
        bool answered;
    };
    const Case cases[] = {{B9600, false, true}, {B19200, false, false}, {B4800, false, false}, {B9600, true, false}};
    for (const Case& c : cases) {
        goniometer_peers::IndexerPeer indexer(1000000);
        goniometer_peers::FifthAxisPeer stepper(1000000, 1);
        RawLine indexerLine(indexer.SlavePath(), c.speed, c.twoStopBits);
        RawLine stepperLine(stepper.SlavePath(), c.speed, c.twoStopBits);
        indexerLine.Write("<2\rMOVEA=10\rABSPOS\r");
        stepperLine.Write("/1A500R\r\n/1?0\r\n");
        EXPECT_EQ(indexerLine.ReadLines(), c.answered ? "10.0000\r\n" : "") << c.speed;
        EXPECT_EQ(stepperLine.ReadLines(2), c.answered ? "\xFF/0@\r\n\xFF/0`500\r\n" : "") << c.speed;
        ASSERT_TRUE(indexer.Line().WaitForCommands(3, 1s));
        EXPECT_EQ(indexer.Commands().size(), c.answered ? 3u : 0u) << "the indexer heard no command";
        EXPECT_EQ(indexer.SelectedMotor(), c.answered ? 1 : 0);
        EXPECT_EQ(stepper.StepsFromSwitch(), c.answered ? 500 : 100000);
    }
}

}  // namespace
