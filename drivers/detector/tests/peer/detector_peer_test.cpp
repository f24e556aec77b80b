// The driver against the simulated head on a pseudo-terminal, on a process clock
// ten times faster than real time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "detector/detrix.h"
#include "detector_head/detector_head.h"
#include "detrix_codec.h"
#include "detrix_state.h"
#include "platform/win/time_source.h"
#include "sim/com_port.h"
#include "sim/peer_process.h"

namespace {

using namespace std::chrono_literals;
constexpr int kPort = 12;  // past COM9: the "\\.\COM12" form
// Added to the model's signed counts wherever a raw reading is expected, as in the stored dark
// values and the single ADC reading; the corrected mean has it cancel in the light-minus-dark
// difference.
constexpr int kOffset = 8388608;

// Each test gets a freshly initialised driver talking to a noise-free head with a fixed light,
// with the port number mapped to the head's pseudo-terminal and already on line.
class DetrixPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // Defaults are restored before the port is mapped and opened, so no state from an earlier
        // test reaches the next one.
        DetrixInitializeVariables();
        // Without noise every reading is exact, which the equality checks on counts and the zero
        // standard deviation depend on.
        head.SetNoise(false);
        head.SetLight(2e-5);
        sim::MapComPort(kPort, head.Path());
        ASSERT_EQ(DetrixPutOnLine(kPort), 1);
    }
    void TearDown() override { DetrixPutOffLine(); }
    // Returns the recorded commands and clears the record, so each call sees only the commands
    // sent since the previous call.
    std::vector<std::string> Commands() {
        auto c = head.Peer().Commands();
        head.Peer().ClearRecord();
        return c;
    }

    // Declared before the head, so it is constructed first and destroyed last.
    win::FastTimeSource clock{10};
    sim::DetectorHead head{sim::DetectorHead::Options{10, "", nullptr}};
};

TEST_F(DetrixPeer, OnLineAt115200AndTheHandshake) {
    const serial::LineSettings line = head.Peer().Line();
    EXPECT_EQ(line.baud, 115200u);
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.parity, serial::Parity::None);
    EXPECT_EQ(line.stopBits, serial::StopBits::One);
    EXPECT_EQ(DetrixHandshake(), 1);
    EXPECT_EQ(DetrixGetOnLine(), 1);
    // Only the handshake's carriage return is recorded, so going on line sends the head no command
    // of its own.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"\r"}));
}

// Input volts times ten to the range: range 4 gives 0.2 V, under 0.72 V, and range 6 gives 20 V,
// over 8.3 V, so starting above (10) and below (3) must both settle on 5.
TEST_F(DetrixPeer, AutoRangesIntoTheThresholds) {
    // 2e-5 V at the input: 2 V at range 5, between 0.72 V and 8.3 V.
    for (int from : {10, 3}) {
        ASSERT_EQ(DetrixSetRange(from), 1);
        EXPECT_EQ(DetrixAutoRange(2), 5) << from;
        EXPECT_EQ(head.Range(), 5);
        EXPECT_TRUE(head.ShutterOpen());
    }
}

TEST_F(DetrixPeer, DarkSubtractedGainCorrectedReadingsMatchTheLight) {
    // Dark values are checked for ranges 3 to 10 against the closed-shutter counts plus the
    // offset; the entries below 3 are not checked.
    ASSERT_EQ(DetrixAccumulateDarkCurrent(2), 1);
    int start, end;
    float dark[11];
    DetrixGetStoredDarkCurrent(&start, &end, dark);
    for (int r = 3; r <= 10; ++r)
        EXPECT_EQ(dark[r], static_cast<float>(sim::DetectorHeadModel::Counts(head.Volts(r, false)) + kOffset)) << r;

    for (int range : {3, 4, 5}) {  // range 6 would clip at 10 V
        ASSERT_EQ(DetrixSetRange(range), 1);
        float mean, sd, max, min;
        ASSERT_EQ(DetrixReadADCStats(3, 1, 1, 1, &mean, &sd, &max, &min), 1);
        // Open minus closed counts at the same range, so the offset and the dark part cancel and
        // only the light remains.
        const int signal = sim::DetectorHeadModel::Counts(head.Volts(range, true)) -
                           sim::DetectorHeadModel::Counts(head.Volts(range, false));
        EXPECT_FLOAT_EQ(mean, DetrixGetGainCorrection(range) * static_cast<float>(signal)) << range;
        // The light in counts of the converter, whatever the range.
        EXPECT_NEAR(mean, 2e-5 / detrix::kVoltsPerCount, 2 * std::pow(10.0, -range)) << range;
        // With noise off all three samples are equal, so the spread is exactly zero.
        EXPECT_EQ(sd, 0.0f);
    }
}

TEST_F(DetrixPeer, EachShutterModeCommandsItsShutter) {
    using V = std::vector<std::string>;
    // Indexed by shutter mode: 0 closes then reads, 1 opens, reads and closes again, 2 opens and
    // reads and leaves it open, 3 only reads.
    const V expected[] = {{"SHU C\r", "ADC\r"}, {"SHU O\r", "ADC\r", "SHU C\r"}, {"SHU O\r", "ADC\r"}, {"ADC\r"}};
    for (int mode = 0; mode < 4; ++mode) {
        int counts = 0;
        EXPECT_EQ(DetrixReadADC(&counts, mode), 1) << mode;
        EXPECT_EQ(Commands(), expected[mode]) << mode;
    }
}

TEST_F(DetrixPeer, SilentAndUnansweringHeads) {
    // Only ADC goes unanswered, so the handshake still succeeds while the reading fails with -4
    // and zeroes the counts that were 5.
    head.SetUnanswered("ADC");
    int counts = 5;
    EXPECT_EQ(DetrixHandshake(), 1);
    EXPECT_EQ(DetrixReadADC(&counts, 3), -4);
    EXPECT_EQ(counts, 0);
    // An empty name leaves the bare carriage return unanswered, so the handshake times out with
    // -3; nullopt below clears the setting.
    head.SetUnanswered("");
    EXPECT_EQ(DetrixHandshake(), -3);
    head.SetUnanswered(std::nullopt);
    head.Peer().SetSilent(true);
    // With the peer silent, the shutter query gives -3 and the range query -4: each operation has
    // its own no-reply code.
    EXPECT_EQ(DetrixGetShutter(), -3);
    EXPECT_EQ(DetrixGetRange(), -4);
    head.Peer().SetSilent(false);
    EXPECT_EQ(DetrixHandshake(), 1);
    // The head does not know it: recorded, unanswered.
    head.Peer().Send("");
    // After the stray send, a range command still succeeds and the head records no unknown
    // command.
    EXPECT_EQ(DetrixSetRange(3), 1);
    EXPECT_TRUE(head.Unknown().empty());
}

TEST_F(DetrixPeer, AHangUpTakesTheHeadOffLine) {
    head.Peer().HangUp();
    // The first failure after a hang-up returns -2 and takes the driver off line; the second call
    // then fails at once with the off-line code -1.
    EXPECT_EQ(DetrixHandshake(), -2);
    EXPECT_EQ(DetrixGetOnLine(), 0);
    EXPECT_EQ(DetrixHandshake(), -1);
}

TEST_F(DetrixPeer, BadRangeRepliesRefuseCorrectedReadings) {
    struct Case {
        const char* name;
        std::function<void()> fault;
        int getRange;
    };
    // Garbled and unanswered replies make the range query fail with -4; the third case answers 57,
    // which the query passes through as a range the head does not have.
    const Case cases[] = {
        {"garbled", [&] { head.Peer().SetGarbled(true); }, -4},
        {"silent", [&] { head.SetUnanswered("RNG"); }, -4},
        {"57", [&] {
             // Answers the range query with 57 and hands every other command to the head's own
             // answers.
             head.Peer().SetHandler([&](const std::string& c) -> std::optional<sim::Reply> {
                 if (c == "RNG\r") return sim::Reply("57\r\n");
                 return head.Answer(c);
             });
         }, 57},
    };
    for (const Case& c : cases) {
        c.fault();
        EXPECT_EQ(DetrixGetRange(), c.getRange) << c.name;
        head.Peer().SetGarbled(false);
        head.SetUnanswered(std::nullopt);
        // Restores the plain handler that passes every command to the head, so only the earlier
        // bad range reply differs between cases.
        head.Peer().SetHandler([&](const std::string& command) { return head.Answer(command); });
        float mean = -1, sd = -1, max = -1, min = -1;
        // Even with the faults cleared, a stats request with the second or third flag set returns
        // -6 and leaves every output at its sentinel -1; with both flags zero the reading
        // succeeds.
        EXPECT_EQ(DetrixReadADCStats(2, 1, 0, 1, &mean, &sd, &max, &min), -6) << c.name;
        EXPECT_EQ(DetrixReadADCStats(2, 0, 1, 1, &mean, &sd, &max, &min), -6) << c.name;
        EXPECT_EQ(mean, -1);
        EXPECT_EQ(min, -1);
        EXPECT_EQ(DetrixReadADCStats(2, 0, 0, 1, &mean, &sd, &max, &min), 1) << c.name;
        EXPECT_GT(mean, 0) << c.name;
    }
}

TEST_F(DetrixPeer, OverLongRepliesAreBounded) {
    // 300 characters before the line end: the first 47 are kept.
    head.Peer().SetHandler([&](const std::string& c) -> std::optional<sim::Reply> {
        // 302 bytes sent in pieces of 99 with no pause: three full pieces and one of 5, the line
        // end arriving only in the last.
        if (c == "RNG\r") return sim::Reply::Chunked("7" + std::string(299, ' ') + "\r\n", 99, 0ms);
        // No line end ever arrives, so the shutter query times out with -3 while bytes keep
        // coming.
        if (c == "SHU\r") return sim::Reply(std::string(500, 'x'));  // never ends
        return head.Answer(c);
    });
    EXPECT_EQ(DetrixGetRange(), 7);
    char reply[1000];
    detrix::CopyLastReply(reply);
    // The kept reply is the 7 and the first 46 spaces: 47 characters, the rest dropped.
    EXPECT_EQ(std::string(reply), "7" + std::string(46, ' '));
    EXPECT_EQ(DetrixGetShutter(), -3);
    // What is left of it goes with the next command's purge.
    EXPECT_EQ(DetrixHandshake(), 1);
}

// The head takes only the command forms it knows; what it does not know or
// refuses is recorded and unanswered ("Err" for a range it lacks).
TEST(DetectorHeadModel, AnswersOnlyTheFormsItKnows) {
    struct Case {
        const char* command;
        std::optional<std::string> reply;
        bool known;
        int range;  // the head's range afterwards
    };
    // Only the exact forms answer: signs, padding, leading zeros, lowercase and missing or extra
    // spaces go unanswered, while ranges 11 and -1 get "Err" and leave the range at 10.
    const Case cases[] = {
        {"\r", "Ok\r\n", true, 0},
        {"RNG 5\r", "Ok\r\n", true, 5},
        {"RNG\r", "5\r\n", true, 5},
        {"RNG 10\r", "Ok\r\n", true, 10},
        {"RNG 11\r", "Err\r\n", true, 10},
        {"RNG -1\r", "Err\r\n", true, 10},
        {"RNG  5\r", std::nullopt, false, 10},
        {"RNG +5\r", std::nullopt, false, 10},
        {"RNG 5 \r", std::nullopt, false, 10},
        {"RNG 5x\r", std::nullopt, false, 10},
        {"RNG 05000\r", std::nullopt, false, 10},
        {"RNG \r", std::nullopt, false, 10},
        {"RNG -\r", std::nullopt, false, 10},
        {"RNG5\r", std::nullopt, false, 10},
        {"SHU O\r", "Ok\r\n", true, 10},
        {"SHU\r", "Open\r\n", true, 10},
        {"SHU o\r", std::nullopt, false, 10},
        {"SHU  C\r", std::nullopt, false, 10},
        {"ADC \r", std::nullopt, false, 10},
        {" \r", std::nullopt, false, 10},
    };
    // A fresh model starts at range 0, which the first case's expected range shows.
    sim::DetectorHeadModel head(1000);
    std::vector<std::string> unknown;
    for (const Case& c : cases) {
        const auto reply = head.Answer(c.command);
        EXPECT_EQ(reply ? std::optional<std::string>(reply->Bytes()) : std::nullopt, c.reply) << c.command;
        // Unknown commands are recorded without their final carriage return.
        if (!c.known) unknown.push_back(std::string(c.command).substr(0, std::strlen(c.command) - 1));
        EXPECT_EQ(head.Range(), c.range) << c.command;
    }
    EXPECT_EQ(head.Unknown(), unknown);
}

// --time-scale F runs the head's own durations F times faster, as for every peer.
TEST(DetectorHeadModel, TheTimeScaleRunsTheHeadFaster) {
    // Conversion and shutter travel at scale 1 are 20 and 30 ms; scale 10 divides them by ten and
    // 0.5 doubles them.
    for (const auto& [scale, conversion, travel] : {std::tuple{1.0, 20, 30}, {10.0, 2, 3}, {0.5, 40, 60}}) {
        sim::DetectorHeadModel head(scale);
        // The pause before the first part of the reply is the head's working time.
        EXPECT_EQ(head.Answer("ADC\r")->parts.at(0).pause, std::chrono::milliseconds(conversion)) << scale;
        EXPECT_EQ(head.Answer("SHU O\r")->parts.at(0).pause, std::chrono::milliseconds(travel)) << scale;
    }
}

// The head answers at 115200 8N1 only: a driver at another rate or framing gets its no-reply codes.
TEST_F(DetrixPeer, AtAnotherLineSettingTheHeadDoesNotAnswer) {
    struct Case {
        win::DWORD baud;
        unsigned char byteSize, parity;
        bool answered;
    };
    // The matching setting comes last: an earlier match would set range 7 and the later mismatched
    // cases could no longer show the range still at 0.
    const Case cases[] = {{9600, 8, win::NOPARITY, false},
                          {115200, 7, win::NOPARITY, false},
                          {115200, 8, win::EVENPARITY, false},
                          {115200, 8, win::NOPARITY, true}};
    for (const Case& c : cases) {
        win::DCB dcb{};
        // Changes the framing on the driver's own open handle, so only the driver side differs
        // from the head's fixed 115200 8N1.
        ASSERT_TRUE(win::GetCommState(detrix::ModuleState().handle, &dcb));
        dcb.BaudRate = c.baud;
        dcb.ByteSize = c.byteSize;
        dcb.Parity = c.parity;
        ASSERT_TRUE(win::SetCommState(detrix::ModuleState().handle, &dcb));
        EXPECT_EQ(DetrixHandshake(), c.answered ? 1 : -3) << c.baud;
        EXPECT_EQ(DetrixSetRange(7), c.answered ? 1 : -4) << c.baud;
        EXPECT_EQ(head.Range(), c.answered ? 7 : 0) << "the head changed no range it did not hear";
    }
}

// The port starts raw whatever the line held: an XOFF in a reply is a byte of
// the reply, and the next command goes out at once.
TEST(DetrixOnATerminalLine, AnXoffInAReplyStopsNothing) {
    win::FastTimeSource clock{10};
    // A line without the detector fixture, so the raw setup done by going on line is what the test
    // sees.
    sim::PtyPeer line(sim::FreshAdapterLine());
    sim::DetectorHeadModel head(10);
    line.SetInstrumentLine(sim::DetectorHeadModel::kLine);
    line.SetHandler([&](const std::string& c) -> std::optional<sim::Reply> {
        // Flow-control bytes wrap the shutter reply; a line that honoured them would hold back the
        // next command.
        if (c == "SHU\r") return sim::Reply("\x13Open\x11\r\n");
        return head.Answer(c);
    });
    DetrixInitializeVariables();
    sim::MapComPort(kPort, line.SlavePath());
    ASSERT_EQ(DetrixPutOnLine(kPort), 1);
    EXPECT_TRUE(line.LineIsRaw());
    EXPECT_EQ(DetrixGetShutter(), 1);
    char reply[1000];
    detrix::CopyLastReply(reply);
    // The reply keeps the control bytes and the line end exactly as received.
    EXPECT_STREQ(reply, "\x13Open\x11\r\n");
    // The next command is sent and answered, so the XOFF held nothing back.
    EXPECT_EQ(DetrixHandshake(), 1);
    DetrixPutOffLine();
}

// The program, as the demo starts it.
TEST(DetectorHeadProgram, ReadsThroughTheProgramAndItsTranscript) {
    const char* program = std::getenv("DETECTOR_HEAD_PROGRAM");
    ASSERT_NE(program, nullptr);
    // Named by process id, so concurrent runs do not share a transcript.
    const auto transcript =
        std::filesystem::temp_directory_path() / ("detector-head-" + std::to_string(::getpid()) + ".txt");
    sim::PeerProcess peer(program, {"--no-noise", "--light", "2e-5", "--transcript", transcript.string()});
    // An empty path means the program did not start a line the driver could open.
    ASSERT_FALSE(peer.Path().empty());
    sim::MapComPort(kPort, peer.Path());

    DetrixInitializeVariables();
    ASSERT_EQ(DetrixPutOnLine(kPort), 1);
    ASSERT_EQ(DetrixSetRange(5), 1);
    int counts = 0;
    // Mode 1 opens the shutter, converts and closes it, the three commands the transcript must
    // show.
    EXPECT_EQ(DetrixReadADC(&counts, 1), 1);
    // Range 5 gives 2e-5 times 1e5, that is 2 V of light, plus the two further constants, then the
    // offset.
    EXPECT_EQ(counts, sim::DetectorHeadModel::Counts(2e-5 * 1e5 + 0.0002 + 0.0005) + kOffset);
    DetrixPutOffLine();

    // The program must exit with status 0 once the driver has gone off line.
    EXPECT_EQ(peer.Stop(), 0);
    std::ifstream in(transcript);
    std::stringstream text;
    text << in.rdbuf();
    // The transcript writes carriage returns and line feeds as escaped text, prefixes commands
    // with ">" and replies with "<", and records the line setting after "=".
    for (const char* expected : {"> SHU O\\r", "> ADC\\r", "> SHU C\\r", "< Ok\\r\\n", "= 115200 8N1"})
        EXPECT_NE(text.str().find(expected), std::string::npos) << expected << "\n" << text.str();
    std::filesystem::remove(transcript);
}

}  // namespace
