// The fifth-axis driver against the stepper peer.
#include "peer_fixture.h"

#include <algorithm>

namespace {

using goniometer::testing::Collapsed;
using goniometer::testing::Commands;

// Each test starts with both drivers on line over their peers, and with the stepper's record
// emptied so that its expectations hold only the test's own commands.
class FifthAxisOnPeer : public goniometer::testing::ControllersOnPeers<20> {
protected:
    void SetUp() override {
        ControllersOnPeers::SetUp();
        stepper.ClearRecord();
    }
    // The driver copies its last reply into a 1000-byte buffer; the over-long reply test expects
    // that copy to be no longer than 51 characters.
    std::string LastReceived() {
        char text[1000];
        OAP5thAxisLastComReceivedMessage(text);
        return text;
    }
    std::string LastSent() {
        char text[1000];
        OAP5thAxisLastComSentMessage(text);
        return text;
    }
};

// The firmware query, initialization, homing and a linear move are each checked against the exact
// commands the peer heard and where its motor ended.
TEST_F(FifthAxisOnPeer, FirmwareSetUpMoveAndHoming) {
    EXPECT_EQ(OAP5thAxisQueryFirmware(), 1);
    EXPECT_EQ(LastSent(), "/1&\r\n");
    EXPECT_EQ(LastReceived(), std::string("\xFF/0`") + goniometer_peers::FifthAxisPeer::kFirmware + "\r\n");
    EXPECT_EQ(OAP5thAxisInitialize(), 1);
    EXPECT_EQ(stepper.RunCurrent(), 25);
    EXPECT_EQ(stepper.HoldCurrent(), 10);
    EXPECT_EQ(stepper.Speed(), 7500);
    EXPECT_EQ(stepper.Commands(), (Commands{"/1&\r\n", "/1m25h10V7500n0f1n2aE32000au10000aC5R\r\n"}));

    stepper.ClearRecord();
    EXPECT_EQ(OAP5thAxisSendHome(), 1);
    // Homing runs toward the switch at 7500, again at 1875 (a quarter of that), then makes an
    // absolute move of 25250 before z0 names that spot position 0; Collapsed folds each wait's
    // repeated status queries into one.
    EXPECT_EQ(Collapsed(stepper.Commands()),
              (Commands{"/1V7500Z5000000R\r\n", "/1?0\r\n", "/1V1875Z5000000R\r\n", "/1?0\r\n", "/1V7500A25250R\r\n",
                        "/1?0\r\n", "/1z0R\r\n"}));
    EXPECT_EQ(stepper.Position(), 0);
    EXPECT_EQ(stepper.StepsFromSwitch(), 25250);

    stepper.ClearRecord();
    // 0.1 of a unit becomes 251968 steps, so on this axis one unit is 2519680 steps.
    EXPECT_EQ(OAP5thAxisMoveLinearDistance(0.1f), 1);
    EXPECT_EQ(OAP5thAxisMoveDone(10), 1);
    EXPECT_EQ(Collapsed(stepper.Commands()), (Commands{"/1A251968R\r\n", "/1?0\r\n"}));
    EXPECT_EQ(stepper.Position(), 251968);
    int steps = 0;
    EXPECT_EQ(OAP5thAxisGetEncoderPosition(&steps), 1);
    EXPECT_EQ(steps, 251968);
    EXPECT_EQ(OAP5thAxisTerminate(), 1);
    EXPECT_TRUE(stepper.Unknown().empty());
}

TEST_F(FifthAxisOnPeer, MovingStatusAndAStallingAxis) {
    // An absolute move returns at once, so a position read while the motor travels returns 2 and a
    // value that is short of the target.
    EXPECT_EQ(OAP5thAxisMoveAbsolute(-90000), 1);
    int steps = 0;
    EXPECT_EQ(OAP5thAxisGetAbsolutePosition(&steps), 2) << "still on its way";
    EXPECT_GT(steps, -90000);
    EXPECT_EQ(OAP5thAxisMoveDone(30), 1);
    EXPECT_EQ(stepper.Position(), -90000);

    // The stalled peer keeps reporting that it is moving, but its position stands still, and the
    // driver's wait ends on that with success.
    stepper.SetStalled(true);
    EXPECT_EQ(OAP5thAxisMoveAbsolute(0), 1);
    EXPECT_EQ(OAP5thAxisMoveDone(1), 1) << "a position that stands still ends the wait";
    EXPECT_TRUE(stepper.Moving());
}

TEST_F(FifthAxisOnPeer, SilentUnansweredGarbledAndOverLongReplies) {
    int steps = 0;
    stepper.SetSilent(true);
    // With no reply, the codes differ by call: -3 for a position read and -4 for homing.
    EXPECT_EQ(OAP5thAxisGetAbsolutePosition(&steps), -3);
    EXPECT_EQ(OAP5thAxisSendHome(), -4);
    stepper.SetSilent(false);

    // Moves are heard but not answered, while queries still get replies; the call with 0 below
    // lifts the rule.
    stepper.Unanswered("A");
    EXPECT_EQ(OAP5thAxisMoveAbsolute(500), -3);
    EXPECT_EQ(OAP5thAxisMoveLinearDistance(0.01f), -3);
    EXPECT_GT(OAP5thAxisGetAbsolutePosition(&steps), 0) << "the queries are answered";
    const auto heard = stepper.Commands();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "/1A500R\r\n"), heard.end()) << "the move was heard";
    stepper.Unanswered("A", 0);

    stepper.SetGarbled(true);
    EXPECT_EQ(OAP5thAxisGetAbsolutePosition(&steps), -3);
    EXPECT_EQ(OAP5thAxisQueryFirmware(), -4);
    stepper.SetGarbled(false);

    // Kept to 51 characters, and a line end beyond them still ends the read.
    stepper.ReplaceReplies("?", std::string("\xFF/0`123") + std::string(200, ' ') + "\r\n");
    // Over 200 characters arrive but only 51 are kept, and the number at the front still parses as
    // 123.
    EXPECT_EQ(OAP5thAxisGetAbsolutePosition(&steps), 1);
    EXPECT_EQ(steps, 123);
    EXPECT_EQ(LastReceived().size(), 51u);
    stepper.ReplaceReplies("?", std::string("\xFF/0"));
    EXPECT_EQ(OAP5thAxisGetAbsolutePosition(&steps), -3) << "no line end";

    // A command to another address is not answered.
    stepper.ReplaceReplies("?", std::nullopt);
    // The driver now sends to address 2, which the peer does not answer; the last record shows the
    // command did go out.
    OAP5thAxisSetAddress(2);
    EXPECT_EQ(OAP5thAxisGetAbsolutePosition(&steps), -3);
    EXPECT_EQ(stepper.Records().back().text, "/2?0\r\n");
}

// After the hang-up the first read returns -2 and takes the axis off line, so initialization and
// waits refuse with -1 until a fresh peer is mapped to the port and put on line.
TEST_F(FifthAxisOnPeer, AHangUpTakesTheAxisOffLine) {
    stepper.HangUp();
    int steps = 0;
    EXPECT_EQ(OAP5thAxisGetAbsolutePosition(&steps), -2);
    EXPECT_EQ(OAP5thAxisGetOnLine(), 0);
    EXPECT_EQ(OAP5thAxisInitialize(), -1);
    EXPECT_EQ(OAP5thAxisMoveDone(1), -1);

    goniometer_peers::FifthAxisPeer replugged(50);
    sim::MapComPort(kStepperPort, replugged.SlavePath());
    ASSERT_EQ(OAP5thAxisPutOnLine(kStepperPort), 1);
    EXPECT_EQ(OAP5thAxisGetAbsolutePosition(&steps), 1);
    OAP5thAxisPutOffLine();
}

TEST_F(FifthAxisOnPeer, OpeningTheLine) {
    // By the Windows time-out rule, a read of n bytes may take at most 5n + 100 ms in all, with no
    // gap over 200 ms between bytes.
    const win::HANDLE h = goniometer::FifthAxis().port.handle;
    goniometer::testing::ExpectLineSettings(h);
    win::COMMTIMEOUTS t{};
    ASSERT_TRUE(win::GetCommTimeouts(h, &t));
    EXPECT_EQ(t.ReadIntervalTimeout, 200u);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 5u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 100u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 100u);
    // A port mapped to a device that does not exist fails with -2 and leaves the axis off line.
    sim::MapComPort(42, "/dev/no-such-port");
    EXPECT_EQ(OAP5thAxisPutOnLine(42), -2);
    EXPECT_EQ(OAP5thAxisGetOnLine(), 0);
}

// Both peers' records merge into the order in which the driver spoke.
TEST_F(FifthAxisOnPeer, RecordsOfBothPeersMergeInOrder) {
    indexer.ClearRecord();
    EXPECT_EQ(IndexerGetAbsPos(0), 3000.0f);
    EXPECT_EQ(OAP5thAxisTerminate(), 1);
    EXPECT_EQ(IndexerSelectMotor(2), 1);
    // This waits for the third indexer command, the selection sent after the stepper's command, so
    // all four are recorded before the merge.
    indexer.WaitForCommands(3, std::chrono::seconds(1));
    auto records = indexer.Records();
    const auto fifth = stepper.Records();
    records.insert(records.end(), fifth.begin(), fifth.end());
    // The sort is stable, so when two arrival times are equal the indexer's records keep their
    // place ahead of the stepper's, as they were appended.
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.arrival < b.arrival; });
    Commands merged;
    for (const auto& r : records) merged.push_back(r.text);
    EXPECT_EQ(merged, (Commands{"<1\r", "ABSPOS\r", "/1T\r\n", "<3\r"}));
}

}  // namespace
