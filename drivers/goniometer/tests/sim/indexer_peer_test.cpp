// The indexer driver against the indexer peer: the commands the peer hears,
// where its motors end, and what the driver makes of a peer that misbehaves.
#include "peer_fixture.h"

#include <cmath>

namespace {

using goniometer::testing::Collapsed;
using goniometer::testing::CollapsedOnce;
using goniometer::testing::Commands;
using goniometer::testing::CountOf;

// As in the fifth-axis fixture, the indexer's record is emptied after the base set-up so that the
// set-up traffic is not counted.
class IndexerOnPeer : public goniometer::testing::ControllersOnPeers<20> {
protected:
    void SetUp() override {
        ControllersOnPeers::SetUp();
        indexer.ClearRecord();
    }
};

// Every exchange is a selection "<n", where n is one above the motor index, followed by the
// command; IndexerGetAbsPos(1) therefore goes to "<2".
TEST_F(IndexerOnPeer, ReadsAndMovesHearTheirSequences) {
    indexer.SetPhysicalPosition(1, 1234.5);
    EXPECT_EQ(IndexerGetAbsPos(1), 1234.5f);
    EXPECT_EQ(indexer.CommandsOnce(2), (Commands{"<2\r", "ABSPOS\r"}));

    indexer.ClearRecord();
    // 0.5 on the stage becomes MOVEA=5000, so the stage takes 10000 units per unit; the 0.2 below
    // becomes 2000 in the same way.
    EXPECT_EQ(IndexerMoveOAP2(0.5f), 1);
    EXPECT_EQ(Collapsed(indexer.Commands()), (Commands{"<1\r", "MOVEA=5000.0000\r", "BUSY\r"}));
    EXPECT_GT(CountOf(indexer.Commands(), "BUSY\r"), 1u) << "asked again until the stage stood";
    EXPECT_DOUBLE_EQ(indexer.Position(0), 5000);
    EXPECT_FALSE(indexer.Moving(0));

    indexer.ClearRecord();
    // The expected sequence has no "<3": the third motor, given 1e18, is neither waited on nor
    // moved and stays at 0, while the others are waited on in the order 4, 2, 1 both before and
    // after their moves.
    float positions[4] = {0.2f, 30, 1e18f, -45};
    EXPECT_EQ(IndexerMoveAll(positions), 1);
    EXPECT_EQ(Collapsed(indexer.Commands()),
              (Commands{"<4\r", "BUSY\r", "<2\r", "BUSY\r", "<1\r", "BUSY\r", "<1\r", "MOVEA=2000.0000\r", "<2\r",
                        "MOVEA=30.0000\r", "<4\r", "MOVEA=-45.0000\r", "<4\r", "BUSY\r", "<2\r", "BUSY\r", "<1\r",
                        "BUSY\r"}));
    EXPECT_DOUBLE_EQ(indexer.Position(0), 2000);
    EXPECT_DOUBLE_EQ(indexer.Position(1), 30);
    EXPECT_DOUBLE_EQ(indexer.Position(2), 0);
    EXPECT_DOUBLE_EQ(indexer.Position(3), -45);

    indexer.ClearRecord();
    // Every entry starts at 9, so the zeros below show that each one was written.
    int status[4] = {9, 9, 9, 9};
    EXPECT_EQ(IndexerInitialize(status), 1);
    for (const int s : status) EXPECT_EQ(s, 0);
    // All four motors are reset first, then each one's position is set to zero, in motor order.
    EXPECT_EQ(indexer.CommandsOnce(16), (Commands{"<1\r", "RESET\r", "<2\r", "RESET\r", "<3\r", "RESET\r", "<4\r", "RESET\r",
                                            "<1\r", "ABSPOS=0.0000\r", "<2\r", "ABSPOS=0.0000\r", "<3\r",
                                            "ABSPOS=0.0000\r", "<4\r", "ABSPOS=0.0000\r"}));
    EXPECT_DOUBLE_EQ(indexer.Position(3), 0);

    indexer.ClearRecord();
    EXPECT_EQ(IndexerStop(), 1);
    EXPECT_EQ(indexer.CommandsOnce(8), (Commands{"<1\r", "STOP\r", "<2\r", "STOP\r", "<3\r", "STOP\r", "<4\r", "STOP\r"}));
    EXPECT_TRUE(indexer.Unknown().empty());
}

TEST_F(IndexerOnPeer, StageHomingFromOffAndOnTheSwitch) {
    // Slow homing stops on the switch at a fifth of the speed and keeps the position's definition.
    EXPECT_EQ(IndexerSetAbsPos(0, 100), 1);
    // This waits until the peer has heard both commands of the set call, so that none of them fall
    // into the record cleared next.
    indexer.WaitForCommands(2, std::chrono::seconds(1));
    indexer.ClearRecord();
    EXPECT_EQ(IndexerMoveOAPHome(), 1);
    // The slow pass reads input 1 and the current speed, homes at 500 (a fifth of the 2500 it
    // restores afterward), and waits on BUSY.
    const Commands slow = {"<1\r", "<1\r", "IN(1)\r", "<1\r", "SPEED\r", "<1\r", "SPEED=500.000000\r", "MOVEHOME=-1\r",
                           "BUSY\r", "<1\r", "SPEED=2500.000000\r"};
    EXPECT_EQ(CollapsedOnce(indexer, slow), slow);
    EXPECT_TRUE(indexer.OnHomeSwitch());
    EXPECT_DOUBLE_EQ(indexer.Speed(0), 2500);
    EXPECT_DOUBLE_EQ(indexer.Position(0), -2900);

    indexer.ClearRecord();
    // On the switch, the input read shows it, so no homing move is sent and only the position is
    // zeroed.
    EXPECT_EQ(IndexerMoveOAPHome(), 1);
    EXPECT_EQ(indexer.CommandsOnce(5), (Commands{"<1\r", "<1\r", "IN(1)\r", "<1\r", "ABSPOS=0.0000\r"}));
    EXPECT_DOUBLE_EQ(indexer.Position(0), 0);

    // Homing with the virtual offset ends 751.5 units clear of the switch, at position 0.
    const Commands backOff = {"EVENT1=-1\r", "MOVEREG=-751.500000\r", "BUSY\r", "<1\r", "ABSPOS=0.0000\r"};
    // Both starting places must end the same way; only off the switch does the driver arm EVENT1=1
    // and home first, and then both paths back off 751.5 and zero the position.
    for (const bool startOnSwitch : {false, true}) {
        indexer.SetPhysicalPosition(0, startOnSwitch ? 0 : 6000);
        indexer.ClearRecord();
        EXPECT_EQ(IndexerMoveOAPHome2(), 1);
        Commands expected = {"<1\r", "<1\r", "IN(1)\r"};
        if (!startOnSwitch) expected.insert(expected.end(), {"EVENT1=1\r", "MOVEHOME=1\r", "BUSY\r"});
        expected.insert(expected.end(), backOff.begin(), backOff.end());
        EXPECT_EQ(CollapsedOnce(indexer, expected), expected) << startOnSwitch;
        EXPECT_DOUBLE_EQ(indexer.PhysicalPosition(0), 751.5);
        EXPECT_DOUBLE_EQ(indexer.Position(0), 0);
        EXPECT_FALSE(indexer.OnHomeSwitch());
        EXPECT_FALSE(indexer.HomeEventArmed());
    }
    EXPECT_TRUE(indexer.Unknown().empty());
}

TEST_F(IndexerOnPeer, UnitUnderTestPowerIsOutputOneOfMotorThree) {
    // Output 1 of motor 3 goes to selection "<4"; the waits are for the peer to hear each pair of
    // commands before its output is checked.
    EXPECT_EQ(IndexerSetOutput(3, 1, 1), 1);
    indexer.WaitForCommands(2, std::chrono::seconds(1));
    EXPECT_TRUE(indexer.Output(3, 1));
    EXPECT_FALSE(indexer.Output(0, 1));
    EXPECT_EQ(IndexerSetOutput(3, 1, 0), 1);
    indexer.WaitForCommands(4, std::chrono::seconds(1));
    EXPECT_FALSE(indexer.Output(3, 1));
    EXPECT_EQ(indexer.CommandsOnce(4), (Commands{"<4\r", "OUT(1)=1\r", "<4\r", "OUT(1)=0\r"}));
    Commands notes;
    // For each transcript line that mentions an output, the text after its first space is kept.
    for (const auto& line : indexer.Transcript())
        if (line.find("output") != std::string::npos) notes.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(notes, (Commands{"motor 3 output 1 on (unit under test power on)",
                               "motor 3 output 1 off (unit under test power off)"}));

    indexer.ClearRecord();
    // An output number out of range gives -2 and a motor out of range gives -1; neither sends
    // anything.
    EXPECT_EQ(IndexerSetOutput(3, 9, 1), -2);
    EXPECT_EQ(IndexerSetOutput(4, 1, 1), -1);
    EXPECT_TRUE(indexer.Commands().empty());
}

TEST_F(IndexerOnPeer, SilentGarbledAndUnansweredPeers) {
    // With a silent peer, each reader returns its own code: -10005 for a position, -2 for busy,
    // and -3 in every status entry from initialization.
    indexer.SetSilent(true);
    EXPECT_EQ(IndexerGetAbsPos(0), -10005.0f);
    EXPECT_EQ(IndexerGetLastCorrectedAbsPosition(0), -10005.0f) << "no angle made of the failure marker";
    EXPECT_EQ(IndexerBusy(1), -2);
    int status[4];
    IndexerInitialize(status);
    for (const int s : status) EXPECT_EQ(s, -3);
    indexer.SetSilent(false);

    // Garbled replies give -10005 for a position, -5 for speed, -6 for an input and 3 for busy.
    indexer.SetGarbled(true);
    EXPECT_EQ(IndexerGetAbsPos(0), -10005.0f);
    EXPECT_EQ(IndexerGetMotorSpeed(0), -5.0f);
    EXPECT_EQ(Indexer_DigInput(0, 1), -6);
    EXPECT_EQ(IndexerBusy(1), 3) << "a garbled idle reply is no idle reply";
    indexer.SetGarbled(false);

    // One kind unanswered, the rest answered.
    indexer.Unanswered("ABSPOS");
    // Only ABSPOS goes unanswered, so a speed read on the same motor still returns 2500.
    EXPECT_EQ(IndexerGetAbsPos(2), -10005.0f);
    EXPECT_EQ(IndexerGetMotorSpeed(2), 2500.0f);
    indexer.Unanswered("ABSPOS", 0);
    // One BUSY query goes unanswered, so the first move returns -4; the repeat succeeds and the
    // position reads 10.
    indexer.Unanswered("BUSY", 1);
    EXPECT_EQ(IndexerMove(1, 10), -4);
    EXPECT_EQ(IndexerMove(1, 10), 1);
    EXPECT_EQ(IndexerGetAbsPos(1), 10.0f);
}

TEST_F(IndexerOnPeer, AMotorThatNeverStops) {
    indexer.SetStalled(1, true);
    // A motor that keeps moving makes the move's wait give up with -4, and its encoder read
    // returns -10004.
    EXPECT_EQ(IndexerMove(1, 100), -4);
    EXPECT_EQ(IndexerBusy(0), 2);
    EXPECT_EQ(IndexerBusy(2), 3);
    EXPECT_TRUE(indexer.Moving(1));
    EXPECT_EQ(IndexerGetEncoderPosition(1), -10004.0f);
}

TEST_F(IndexerOnPeer, RepliesWithoutLineEndsAndOverLongReplies) {
    indexer.SetPhysicalPosition(2, -17.25);
    // Replies ended by "\r" alone still give their values.
    indexer.SetReplyEnd("\r");
    EXPECT_EQ(IndexerGetAbsPos(2), -17.25f);
    EXPECT_EQ(IndexerGetMotorSpeed(2), 2500.0f);
    indexer.SetReplyEnd("\r\n");

    // The line end did not fit the 51 characters: the number may have been cut,
    // so there is none; the rest goes with the next command's purge.
    indexer.ReplaceReplies("ABSPOS", "1234.5" + std::string(300, ' ') + "\r\n");
    // The speed read that follows still returns 2500, so the left-over bytes did not spoil the
    // next exchange.
    EXPECT_EQ(IndexerGetAbsPos(2), -10005.0f);
    EXPECT_EQ(IndexerGetMotorSpeed(2), 2500.0f);
    // The 50 spaces fill all but one of the 51 characters, so only the "1" fits, with no line end
    // after it.
    indexer.ReplaceReplies("ABSPOS", std::string(50, ' ') + "1234.5\r\n");
    EXPECT_EQ(IndexerGetAbsPos(2), -10005.0f) << "not the 1 that fitted";
    indexer.ReplaceReplies("ABSPOS", std::nullopt);
    EXPECT_EQ(IndexerGetAbsPos(2), -17.25f);
}

// A value is read from a reply ended by its line end, however slowly it comes;
// a reply the time-out cuts short, or a NUL cuts, is no value.
TEST_F(IndexerOnPeer, AValueIsTakenOnlyFromAReplyEndedByItsLineEnd) {
    indexer.SetPhysicalPosition(1, 1234.5);
    indexer.SetPhysicalPosition(2, 77);
    indexer.SetInput(1, 5, true);

    // One byte every 150 ms, longer than the driver's 100-ms poll.
    indexer.ChunkReplies(1, 150);
    // At one byte every 150 ms, the driver keeps reading until the line end rather than stopping
    // at a poll that finds nothing.
    EXPECT_EQ(IndexerGetAbsPos(1), 1234.5f);
    EXPECT_EQ(IndexerGetAbsPos(2), 77.0f) << "the rest of the last reply is not the next one";
    EXPECT_EQ(IndexerGetEncoderPosition(1), 1234.0f) << "counts to the even integer";
    EXPECT_EQ(IndexerGetMotorSpeed(1), 2500.0f);
    EXPECT_EQ(Indexer_DigInput(1, 5), 1);
    indexer.ChunkReplies(0, 0);

    // "12", then after 250 ms the rest.
    indexer.SplitReplies(2, 250);
    EXPECT_EQ(IndexerGetAbsPos(1), 1234.5f);
    indexer.SplitReplies(0, 0);

    // The explicit length of 8 keeps the NUL inside the string.
    indexer.ReplaceReplies("ABSPOS", std::string("12\0" "34.5\r\n", 8));
    EXPECT_EQ(IndexerGetAbsPos(1), -10005.0f) << "a NUL inside the number";
    indexer.ReplaceReplies("ABSPOS", std::nullopt);

    // Never ended: every reader of a value gives its no-reply code at the time-out.
    indexer.SetReplyEnd("");
    // Each reader has a distinct code at the time-out: -10005, -10006, -5 and -6.
    EXPECT_EQ(IndexerGetAbsPos(1), -10005.0f);
    EXPECT_EQ(IndexerGetEncoderPosition(1), -10006.0f);
    EXPECT_EQ(IndexerGetMotorSpeed(1), -5.0f);
    EXPECT_EQ(Indexer_DigInput(1, 5), -6);
    indexer.SetReplyEnd("\r\n");
    EXPECT_EQ(IndexerGetAbsPos(1), 1234.5f);
}

TEST_F(IndexerOnPeer, AHangUpTakesTheIndexerOffLineUntilItIsOpenedAgain) {
    // The line goes after the second pass's first selection: the writes after it fail.
    indexer.HangUpAfter(9);
    float positions[4] = {0.5f, 1, 2, 3};
    // The move is cut off part-way, so its result is some negative code.
    EXPECT_LT(IndexerMoveAll(positions), 0);
    // A reply awaited when the line went times out; the first write after it takes the indexer off line.
    EXPECT_EQ(IndexerGetAbsPos(0), -10003.0f);
    EXPECT_EQ(IndexerOnLineStatus(), 0);
    EXPECT_NE(IndexerLastCOMMError(), 0);
    // Off line, each call refuses in its own way: setting an output gives -3, reading an input -1,
    // a move 0, and busy -1.
    EXPECT_EQ(IndexerSetOutput(3, 1, 1), -3);
    EXPECT_EQ(Indexer_DigInput(0, 1), -1);
    EXPECT_EQ(IndexerMove(1, 1), 0);
    EXPECT_EQ(IndexerBusy(1), -1);

    // A fresh peer mapped to the same port number and opened again brings reads back.
    goniometer_peers::IndexerPeer replugged(50);
    sim::MapComPort(kIndexerPort, replugged.SlavePath());
    ASSERT_EQ(IndexerEstablishComm(kIndexerPort, 9600, 8, 0, 1), 1);
    replugged.SetPhysicalPosition(1, 42);
    EXPECT_EQ(IndexerGetAbsPos(1), 42.0f);
    IndexerCloseComm();
}

TEST_F(IndexerOnPeer, TheDumpHoldsBothControllersCommandsAndTheIndexersReplies) {
    SetSendCommToFile(1);
    // Once the dump is on, the port is opened again; the dump then holds the selection, the
    // command and its reply, followed by the stepper's command.
    ASSERT_EQ(IndexerEstablishComm(kIndexerPort, 9600, 8, 0, 1), 1);
    indexer.SetPhysicalPosition(1, 12.5);
    EXPECT_EQ(IndexerGetAbsPos(1), 12.5f);
    EXPECT_EQ(OAP5thAxisTerminate(), 1);
    EXPECT_EQ(home.Dump(), "<2\r\nABSPOS\r\n12.5000\r\n/1T\r\n");
}

TEST_F(IndexerOnPeer, OpeningTheLine) {
    const win::HANDLE h = goniometer::Indexer().port.handle;
    goniometer::testing::ExpectLineSettings(h);
    // Every field starts at 1, so a zero sum proves that the call overwrote each one and that the
    // driver set them all to 0.
    win::COMMTIMEOUTS t{1, 1, 1, 1, 1};
    ASSERT_TRUE(win::GetCommTimeouts(h, &t));
    EXPECT_EQ(t.ReadIntervalTimeout + t.ReadTotalTimeoutMultiplier + t.ReadTotalTimeoutConstant +
                  t.WriteTotalTimeoutMultiplier + t.WriteTotalTimeoutConstant,
              0u);

    // Opening again closes the port first; the device is exclusive meanwhile.
    EXPECT_EQ(IndexerEstablishComm(kIndexerPort, 9600, 8, 0, 1), 1);
    // This open uses share mode 0, so it fails while the driver still holds the port.
    EXPECT_EQ(win::CreateFileA("COM3", win::GENERIC_READ | win::GENERIC_WRITE, 0, nullptr, win::OPEN_EXISTING, 0,
                               nullptr),
              win::INVALID_HANDLE_VALUE);

    sim::MapComPort(41, "/dev/no-such-port");
    // A missing device gives -2 and records the Windows file-not-found error.
    EXPECT_EQ(IndexerEstablishComm(41, 9600, 8, 0, 1), -2);
    EXPECT_EQ(IndexerLastCOMMError(), static_cast<int>(win::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(IndexerOnLineStatus(), 0);
    // Port 100 is outside the accepted numbers, and -1 is rejected in the same way.
    EXPECT_EQ(IndexerEstablishComm(100, 9600, 8, 0, 1), -1);
    EXPECT_EQ(IndexerEstablishComm(-1, 9600, 8, 0, 1), -1) << "taken unsigned";
}

// A driver that opened at another rate or framing than the controllers' hears nothing back.
TEST_F(IndexerOnPeer, AtAnotherRateTheControllersDoNotAnswer) {
    struct Case {
        win::DWORD baud;
        unsigned char stopBits;
        bool answered;
    };
    // The peers answer only 9600 baud with one stop bit, which is why only the last case expects
    // replies.
    const Case cases[] = {{19200, win::ONESTOPBIT, false}, {4800, win::ONESTOPBIT, false},
                          {9600, win::TWOSTOPBITS, false}, {9600, win::ONESTOPBIT, true}};
    indexer.SetPhysicalPosition(1, 42);
    for (const Case& c : cases) {
        // Both drivers' ports are changed, so each case tests both controllers at the same
        // framing.
        for (const win::HANDLE h : {goniometer::Indexer().port.handle, goniometer::FifthAxis().port.handle}) {
            win::DCB dcb{};
            ASSERT_TRUE(win::GetCommState(h, &dcb));
            dcb.BaudRate = c.baud;
            dcb.StopBits = c.stopBits;
            ASSERT_TRUE(win::SetCommState(h, &dcb));
        }
        int steps = 0;
        EXPECT_EQ(IndexerGetAbsPos(1), c.answered ? 42.0f : -10005.0f) << c.baud;
        EXPECT_EQ(OAP5thAxisGetAbsolutePosition(&steps), c.answered ? 1 : -3) << c.baud;
        // A stage move that hears no reply gives -5.
        EXPECT_EQ(IndexerMoveOAP2(0.5f), c.answered ? 1 : -5) << c.baud;
    }
    // Three of the four cases fail, yet the stage ends at 5000, the single move that was heard.
    EXPECT_DOUBLE_EQ(indexer.Position(0), 5000) << "the stage moved only when it heard its command";
}

// The controllers' ports start raw whatever the line held: one XOFF in a reply
// is a byte of the reply, and the next command goes out at once.
TEST(ControllersOnTerminalLines, AnXoffInAReplyStopsNothing) {
    goniometer::testing::StationHome home;
    win::FastTimeSource clock{20};
    sim::PtyPeer indexerLine(sim::FreshAdapterLine("\r"));
    sim::PtyPeer stepperLine(sim::FreshAdapterLine("\r\n"));
    goniometer_peers::IndexerPeer indexer(indexerLine, 20);
    goniometer_peers::FifthAxisPeer stepper(stepperLine, 20);
    IndexerInitializeVariables();
    sim::MapComPort(5, indexerLine.SlavePath());
    sim::MapComPort(6, stepperLine.SlavePath());
    // The lines start out as terminals, so the raw state checked after opening comes from the
    // drivers' own opening of the ports.
    ASSERT_FALSE(indexerLine.LineIsRaw()) << "the lines start as terminals";
    ASSERT_EQ(IndexerEstablishComm(5, 9600, 8, 0, 1), 1);
    ASSERT_EQ(OAP5thAxisPutOnLine(6), 1);
    EXPECT_TRUE(indexerLine.LineIsRaw());
    EXPECT_TRUE(stepperLine.LineIsRaw());

    // The reply carries the ASCII XOFF (0x13) and XON (0x11) control bytes among its digits.
    indexer.ReplaceReplies("ABSPOS", "1\x13" "2\x11" ".5\r\n");
    ASSERT_EQ(IndexerSelectMotor(1), 1);
    ASSERT_GT(SendCom("ABSPOS\r"), 0);
    char reply[52] = {};
    // The reply is read directly with GetCom, so the bytes can be compared without any parsing.
    ASSERT_EQ(GetCom(reply, 5, sizeof reply), 1);
    EXPECT_STREQ(reply, "1\x13" "2\x11" ".5\r\n");
    // A reply of only XOFF and a line end holds no number, so the read gives -10005.
    indexer.ReplaceReplies("ABSPOS", "\x13" "\r\n");
    EXPECT_EQ(IndexerGetAbsPos(1), -10005.0f);
    indexer.ReplaceReplies("ABSPOS", std::nullopt);
    indexer.SetPhysicalPosition(2, 7);
    // A reply with an XOFF and no XON after it must not hold back the next command.
    EXPECT_EQ(IndexerGetAbsPos(2), 7.0f) << "after an XOFF that no XON followed";
    int steps = 0;
    EXPECT_EQ(OAP5thAxisGetAbsolutePosition(&steps), 1);
    IndexerCloseComm();
    OAP5thAxisPutOffLine();
    IndexerInitializeVariables();
}

// A reply in two pieces, the second after a pause shorter than the driver's
// 100-ms poll: on a slower clock, so that the pause stays shorter in real time too.
class IndexerOnSlowerPeer : public goniometer::testing::ControllersOnPeers<5> {};

// The reply comes in two pieces with a 30 ms pause, shorter than the poll, and the driver must
// wait for the line end rather than take the "12".
TEST_F(IndexerOnSlowerPeer, AReplyInTwoPiecesIsReadWhole) {
    indexer.SetPhysicalPosition(1, 1234.5);
    indexer.SplitReplies(2, 30);
    EXPECT_EQ(IndexerGetAbsPos(1), 1234.5f) << "not the 12 that came first";
    // The stepper's reply is split after 6 bytes in the same way, and the full value of 100000
    // steps is still read.
    stepper.SplitReplies(6, 30);
    int steps = 0;
    EXPECT_EQ(OAP5thAxisGetAbsolutePosition(&steps), 1);
    EXPECT_EQ(steps, 100000);
}

}  // namespace
