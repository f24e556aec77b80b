// The indexer's operations over a scripted line: the commands, pauses and
// reply time-outs in order, the busy waits and the failure codes.
#include <cmath>
#include <functional>
#include <limits>

#include "script_line.h"

namespace {

using goniometer::testing::Record;

// An indexer at rest: the stage off its home switch, every motor idle.
std::optional<std::string> idleIndexer(const std::string& c) {
    // ABSPOS's 1234.5 and SPEED's 2500 are the values the getters hand back. IN(1) answering 0 is
    // the stage off its home switch.
    if (c == "ABSPOS\r") return "1234.5000\r\n";
    if (c == "BUSY\r") return "0\r\n";
    if (c == "ENCPOS\r") return "77\r\n";
    if (c == "IN(1)\r") return "0\r\n";
    if (c == "SPEED\r") return "2500.000000\r\n";
    // A RESET answered with RDY is what IndexerInitialize counts as success.
    if (c == "RESET\r") return "RDY\r\n";
    // Every other command, including each write, gets no reply.
    return std::nullopt;
}

// A reply to one command in place of the idle indexer's.
goniometer::testing::Answer replying(const std::string& command, std::optional<std::string> reply) {
    // The command and reply are copied into the closure, so the Answer outlives the caller's
    // strings.
    return [command, reply](const std::string& c) { return c == command ? reply : idleIndexer(c); };
}

class IndexerOperations : public goniometer::testing::ScriptedControllers {
protected:
    void SetUp() override {
        ScriptedControllers::SetUp();
        indexer.answer = idleIndexer;
    }
    // The defaults again, on line, with the idle indexer and an empty record.
    void Fresh() {
        // IndexerInitializeVariables leaves the indexer off line (IndexerOnLineStatus reads 0
        // after it), hence the next line puts it back on line.
        IndexerInitializeVariables();
        goniometer::Indexer().port.onLine = 1;
        indexer.answer = idleIndexer;
        indexer.sendResult = nullptr;
        // Each reply takes 1000 ms of the scripted clock. The busy-wait tests count their queries
        // in these seconds.
        indexer.replyMs = 1000;
        // Clearing the record makes each case's Take() hold only its own traffic.
        record.clear();
    }
    // Refuses one command text as a failed write.
    void Refuse(const std::string& command) {
        indexer.sendResult = [command](const std::string& c) { return c == command ? -2 : 0; };
    }
};

// call returns double, so int and float results fit in one table.
struct Case {
    const char* name;
    std::function<double()> call;
    double result;
    Record wire;
};

// A reply read, recorded with its 5 s time-out.
const char* const kRead5 = "read 5";

TEST_F(IndexerOperations, EachOperationPutsItsCommandsPausesAndTimeOutsInOrder) {
    float outputs[2];
    // Motors 0-3 are selected as <1 to <4; any other number fails with nothing sent. Positions are
    // written with 4 decimals, speeds and ramps with 6. Stage targets are scaled by 10000 (0.3 →
    // 3000), a negative target is clamped to 0, and 1.27 is the largest accepted. IndexerMoveOAP
    // selects before its range check, so 1.3 still sends <1. A target of 0 first reads the home
    // switch IN(1). Any nonzero output level writes 1.
    const Case cases[] = {
        {"select motor 2", [] { return IndexerSelectMotor(2); }, 1, {"<3\r"}},
        {"select motor 4", [] { return IndexerSelectMotor(4); }, -1, {}},
        {"select motor -1", [] { return IndexerSelectMotor(-1); }, -1, {}},
        {"set position", [] { return IndexerSetAbsPos(1, 12.5f); }, 1, {"<2\r", "pause 100", "ABSPOS=12.5000\r"}},
        {"zero", [] { return IndexerZero(3); }, 1, {"<4\r", "pause 100", "ABSPOS=0.0000\r"}},
        {"zero motor 4", [] { return IndexerZero(4); }, -1, {}},
        {"position", [] { return IndexerGetAbsPos(1); }, 1234.5, {"<2\r", "pause 100", "ABSPOS\r", "pause 100", kRead5}},
        {"position of motor 7", [] { return IndexerGetAbsPos(7); }, -10002, {}},
        {"encoder", [] { return IndexerGetEncoderPosition(2); }, 77, {"<3\r", "BUSY\r", kRead5, "ENCPOS\r", kRead5}},
        {"input", [] { return Indexer_DigInput(0, 1); }, 0, {"<1\r", "IN(1)\r", kRead5}},
        {"input 18", [] { return Indexer_DigInput(0, 18); }, -3, {}},
        {"input 0", [] { return Indexer_DigInput(0, 0); }, -3, {}},
        {"input of motor 4", [] { return Indexer_DigInput(4, 1); }, -2, {}},
        {"power on", [] { return IndexerSetOutput(3, 1, 1); }, 1, {"<4\r", "OUT(1)=1\r"}},
        {"power off", [] { return IndexerSetOutput(3, 1, 0); }, 1, {"<4\r", "OUT(1)=0\r"}},
        {"any level is on", [] { return IndexerSetOutput(0, 8, 5); }, 1, {"<1\r", "OUT(8)=1\r"}},
        {"output 9", [] { return IndexerSetOutput(3, 9, 1); }, -2, {}},
        {"output 0", [] { return IndexerSetOutput(3, 0, 1); }, -2, {}},
        {"output of motor 4", [] { return IndexerSetOutput(4, 1, 1); }, -1, {}},
        {"speed", [] { return IndexerGetMotorSpeed(1); }, 2500, {"<2\r", "SPEED\r", kRead5}},
        {"speed of motor 4", [] { return IndexerGetMotorSpeed(4); }, -2, {}},
        {"set speed", [] { return IndexerSetMotorSpeed(1, 2500); }, 1, {"<2\r", "SPEED=2500.000000\r"}},
        {"speed 5000.5", [] { return IndexerSetMotorSpeed(1, 5000.5f); }, -2, {}},
        {"speed 0.5", [] { return IndexerSetMotorSpeed(1, 0.5f); }, -2, {}},
        {"speed of motor 4", [] { return IndexerSetMotorSpeed(4, 100); }, -1, {}},
        {"acceleration", [] { return IndexerSetMotorAcceleration(0, 5000); }, 1, {"<1\r", "ACCEL=5000.000000\r"}},
        {"deceleration", [] { return IndexerSetMotorDeAcceleration(2, 1); }, 1, {"<3\r", "DECEL=1.000000\r"}},
        {"deceleration 0", [] { return IndexerSetMotorDeAcceleration(2, 0); }, -2, {}},
        {"limits on", [] { return IndexerSetHardLimit(0, 1); }, 1, {"<1\r", "HARDLIMON\r"}},
        {"limits off", [] { return IndexerSetHardLimit(0, 0); }, 1, {"<1\r", "HARDLIMOFF\r"}},
        {"limits of motor 4", [] { return IndexerSetHardLimit(4, 1); }, -1, {}},
        {"stop", [] { return IndexerStop(); }, 1,
         {"<1\r", "STOP\r", "<2\r", "STOP\r", "<3\r", "STOP\r", "<4\r", "STOP\r"}},
        {"pre-issued move", [] { return IndexerMovePreIssueCommand(2, 150); }, 1, {"<3\r", "MOVEA=150.0000\r"}},
        {"move", [] { return IndexerMove(1, -90.25f); }, 1, {"<2\r", "MOVEA=-90.2500\r", "BUSY\r", kRead5}},
        {"move motor 4", [] { return IndexerMove(4, 1); }, -1, {}},
        {"home", [] { return IndexerHome(1); }, 1, {"<2\r", "MOVEA=0\r", "BUSY\r", kRead5}},
        {"home motor 4", [] { return IndexerHome(4); }, -1, {}},
        {"stage below 0", [] { return IndexerMoveOAP2(-0.5f); }, 1, {"<1\r", "MOVEA=0.0000\r", "BUSY\r", kRead5}},
        {"stage at its end", [] { return IndexerMoveOAP2(1.27f); }, 1, {"<1\r", "MOVEA=12700.0000\r", "BUSY\r", kRead5}},
        {"stage beyond its end", [] { return IndexerMoveOAP2(1.2701f); }, -2, {}},
        {"stage pre-issued", [] { return IndexerMoveOAPPreIssueCommand(0.5f); }, 1, {"<1\r", "MOVEA=5000.0000\r"}},
        {"stage pre-issued beyond", [] { return IndexerMoveOAPPreIssueCommand(2); }, -2, {}},
        {"stage off its switch", [] { return IndexerMoveOAP(0.3f); }, 1, {"<1\r", "MOVEA=3000.0000\r", "BUSY\r", kRead5}},
        {"stage beyond, after the selection", [] { return IndexerMoveOAP(1.3f); }, -2, {"<1\r"}},
        {"stage to 0 off its switch", [] { return IndexerMoveOAP(-1); }, 1,
         {"<1\r", "<1\r", "IN(1)\r", kRead5, "MOVEA=0.0000\r", "BUSY\r", kRead5}},
        {"limits of the stage", [&] { return IndexerGetOAPMinMaxAngle(&outputs[0], &outputs[1]); }, 1, {}},
    };
    // Fresh before each case keeps one case's refused writes and replies out of the next.
    for (const auto& c : cases) {
        Fresh();
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(Take(), c.wire) << c.name;
    }
}

}  // namespace

namespace {

size_t CountOf(const Record& r, const std::string& what) { return static_cast<size_t>(std::count(r.begin(), r.end(), what)); }

// A motor that never stops: with every reply taking a second, a busy wait of
// n s asks n times, each reply with its own 5 s.
TEST_F(IndexerOperations, BusyWaitsAskUntilTheirTimeOutInWholeSeconds) {
    struct BusyCase {
        const char* name;
        std::function<double()> call;
        double result;
        size_t queries;
    };
    // IndexerBusy(0) asks once and returns 2. A wait under 0.1 s asks once and returns 3, as does
    // a 3 s wait after three one-second replies. The built-in waits show their time-outs by query
    // count: move 30 s, home 10 s, stage 45 s. The encoder read waits 12 s and never sends ENCPOS.
    const BusyCase cases[] = {
        {"no wait", [] { return IndexerBusy(0); }, 2, 1},
        {"a wait below 0.1 s is 0.1 s", [] { return IndexerBusy(0.05f); }, 3, 1},
        {"3 s", [] { return IndexerBusy(3); }, 3, 3},
        {"move", [] { return IndexerMove(1, 10); }, -4, 30},
        {"home", [] { return IndexerHome(1); }, -4, 10},
        {"encoder", [] { return IndexerGetEncoderPosition(1); }, -10004, 12},
        {"stage", [] { return IndexerMoveOAP2(1); }, -5, 45},
        {"stage by its switch", [] { return IndexerMoveOAP(1); }, -5, 45},
    };
    for (const auto& c : cases) {
        Fresh();
        // BUSY always answers 1, so every wait runs to its time-out.
        indexer.answer = replying("BUSY\r", "1\r\n");
        EXPECT_EQ(c.call(), c.result) << c.name;
        const Record r = Take();
        EXPECT_EQ(CountOf(r, "BUSY\r"), c.queries) << c.name;
        EXPECT_EQ(CountOf(r, "read 5"), c.queries) << c.name;
        EXPECT_EQ(CountOf(r, "ENCPOS\r"), 0u) << c.name;
    }

    // Whole seconds: a 1-s wait that starts just before a second ends ends with it.
    Fresh();
    indexer.answer = replying("BUSY\r", "1\r\n");
    indexer.replyMs = 300;
    // Starting on a whole second, replies at 0.3, 0.6 and 0.9 s stay in the same second. The
    // fourth, at 1.2 s, crosses into the next second and ends the wait.
    EXPECT_EQ(IndexerBusy(1), 3);
    EXPECT_EQ(CountOf(Take(), "BUSY\r"), 4u) << "1.2 s from the start of a second";
    clock.Advance(700);  // from 0.2 s into a second to 0.9 s
    // From 0.9 s a single 300 ms reply reaches 1.2 s, already in the next second, so one query
    // ends the 1 s wait.
    EXPECT_EQ(IndexerBusy(1), 3);
    EXPECT_EQ(CountOf(Take(), "BUSY\r"), 1u) << "0.3 s, across the next second";
}

TEST_F(IndexerOperations, FailuresGiveEachStepItsCode) {
    struct FailCase {
        const char* name;
        std::function<double()> call;
        const char* refused;  // a write that fails, or null
        const char* unanswered;  // a command without reply, or null
        std::optional<std::string> reply;  // a bad reply to `unanswered` in place of none
        double result;
    };
    // The codes count the steps of each operation. The position read returns -10003 for its
    // selection, -10004 for its write and -10005 for a missing or unparsable reply. The encoder
    // read has an extra BUSY step, which moves its reply failure to -10006. A reply that is empty
    // or holds only a line end fails like no reply.
    const FailCase cases[] = {
        {"position: select", [] { return IndexerGetAbsPos(0); }, "<1\r", nullptr, {}, -10003},
        {"position: write", [] { return IndexerGetAbsPos(0); }, "ABSPOS\r", nullptr, {}, -10004},
        {"position: no reply", [] { return IndexerGetAbsPos(0); }, nullptr, "ABSPOS\r", {}, -10005},
        {"position: garbled", [] { return IndexerGetAbsPos(0); }, nullptr, "ABSPOS\r", "`#$%&'()\r\n", -10005},
        {"position: line end only", [] { return IndexerGetAbsPos(0); }, nullptr, "ABSPOS\r", "\r\n", -10005},
        {"encoder: select", [] { return IndexerGetEncoderPosition(1); }, "<2\r", nullptr, {}, -10003},
        {"encoder: busy", [] { return IndexerGetEncoderPosition(1); }, "BUSY\r", nullptr, {}, -10004},
        {"encoder: write", [] { return IndexerGetEncoderPosition(1); }, "ENCPOS\r", nullptr, {}, -10005},
        {"encoder: no reply", [] { return IndexerGetEncoderPosition(1); }, nullptr, "ENCPOS\r", {}, -10006},
        {"encoder: garbled", [] { return IndexerGetEncoderPosition(1); }, nullptr, "ENCPOS\r", "x\r\n", -10006},
        {"input: select", [] { return Indexer_DigInput(0, 1); }, "<1\r", nullptr, {}, -4},
        {"input: write", [] { return Indexer_DigInput(0, 1); }, "IN(1)\r", nullptr, {}, -5},
        {"input: no reply", [] { return Indexer_DigInput(0, 1); }, nullptr, "IN(1)\r", {}, -6},
        {"input: garbled", [] { return Indexer_DigInput(0, 1); }, nullptr, "IN(1)\r", "!\r\n", -6},
        {"speed: select", [] { return IndexerGetMotorSpeed(0); }, "<1\r", nullptr, {}, -3},
        {"speed: write", [] { return IndexerGetMotorSpeed(0); }, "SPEED\r", nullptr, {}, -4},
        {"speed: no reply", [] { return IndexerGetMotorSpeed(0); }, nullptr, "SPEED\r", {}, -5},
        {"speed: too short", [] { return IndexerGetMotorSpeed(0); }, nullptr, "SPEED\r", "", -5},
        {"busy: write", [] { return IndexerBusy(1); }, "BUSY\r", nullptr, {}, -1},
        {"busy: no reply", [] { return IndexerBusy(1); }, nullptr, "BUSY\r", {}, -2},
        {"set position: select", [] { return IndexerSetAbsPos(2, 1); }, "<3\r", nullptr, {}, -2},
        {"set position: write", [] { return IndexerSetAbsPos(2, 1); }, "ABSPOS=1.0000\r", nullptr, {}, -3},
        {"zero: write", [] { return IndexerZero(2); }, "ABSPOS=0.0000\r", nullptr, {}, -2},
        {"output: select", [] { return IndexerSetOutput(3, 1, 1); }, "<4\r", nullptr, {}, -3},
        {"output: write", [] { return IndexerSetOutput(3, 1, 1); }, "OUT(1)=1\r", nullptr, {}, -4},
        {"set speed: select", [] { return IndexerSetMotorSpeed(1, 10); }, "<2\r", nullptr, {}, -3},
        {"set speed: write", [] { return IndexerSetMotorSpeed(1, 10); }, "SPEED=10.000000\r", nullptr, {}, -4},
        {"limits: select", [] { return IndexerSetHardLimit(0, 1); }, "<1\r", nullptr, {}, -2},
        {"limits: write", [] { return IndexerSetHardLimit(0, 1); }, "HARDLIMON\r", nullptr, {}, -3},
        {"stop: select", [] { return IndexerStop(); }, "<3\r", nullptr, {}, -1},
        {"stop: write", [] { return IndexerStop(); }, "STOP\r", nullptr, {}, -2},
        {"move: select", [] { return IndexerMove(1, 1); }, "<2\r", nullptr, {}, -2},
        {"move: write", [] { return IndexerMove(1, 1); }, "MOVEA=1.0000\r", nullptr, {}, -3},
        {"move: no busy reply", [] { return IndexerMove(1, 1); }, nullptr, "BUSY\r", {}, -4},
        {"home: select", [] { return IndexerHome(1); }, "<2\r", nullptr, {}, -2},
        {"home: write", [] { return IndexerHome(1); }, "MOVEA=0\r", nullptr, {}, -3},
        {"stage: select", [] { return IndexerMoveOAP2(1); }, "<1\r", nullptr, {}, -1},
        {"stage: write", [] { return IndexerMoveOAP2(1); }, "MOVEA=10000.0000\r", nullptr, {}, -4},
        {"stage by switch: select", [] { return IndexerMoveOAP(1); }, "<1\r", nullptr, {}, -1},
        {"stage by switch: write", [] { return IndexerMoveOAP(1); }, "MOVEA=10000.0000\r", nullptr, {}, -4},
    };
    for (const auto& c : cases) {
        Fresh();
        // Refuse and replying each replace one hook, and Fresh has just reset both.
        if (c.refused) Refuse(c.refused);
        if (c.unanswered) indexer.answer = replying(c.unanswered, c.reply);
        EXPECT_EQ(c.call(), c.result) << c.name;
    }

    // Off line, the operations that test for it say 0 and write nothing.
    for (const auto& call : std::vector<std::function<int()>>{
             [] { return IndexerSetHardLimit(0, 1); }, [] { return IndexerMovePreIssueCommand(1, 1); },
             [] { return IndexerMove(1, 1); }, [] { return IndexerMoveOAP(1); }, [] { return IndexerMoveOAP2(1); },
             [] { return IndexerMoveOAPPreIssueCommand(1); }}) {
        Fresh();
        goniometer::Indexer().port.onLine = 0;
        EXPECT_EQ(call(), 0);
        EXPECT_TRUE(Take().empty());
    }
    Fresh();
    goniometer::Indexer().port.onLine = 0;
    // Unlike the moves, Indexer_DigInput reports off line as -1 rather than 0.
    EXPECT_EQ(Indexer_DigInput(0, 1), -1);
}

TEST_F(IndexerOperations, CorrectedPositionsAndTheMarkerOfAFailedRead) {
    const double deg = 180 / M_PI;
    // Never read: the positions are 0.
    EXPECT_NEAR(IndexerGetLastCorrectedAbsPosition(0), std::atan(0.02 / 15) * deg, 1e-6);
    indexer.answer = replying("ABSPOS\r", "250\r\n");
    EXPECT_EQ(IndexerGetAbsPos(2), 250.0f);
    EXPECT_EQ(IndexerGetLastCorrectedAbsPosition(2), 2.5f) << "divided by the gearing of 100";
    EXPECT_EQ(IndexerGetAbsPos(0), 250.0f);
    // A raw 250 on the stage is 250 / 10000 = 0.025; adding the 0.02 offset and dividing by 15
    // gives the tangent.
    EXPECT_NEAR(IndexerGetLastCorrectedAbsPosition(0), std::atan((0.025 + 0.02) / 15) * deg, 1e-5);
    // Motor 4 is out of range for both getters, which return -10002.
    EXPECT_EQ(IndexerGetLastCorrectedAbsPosition(4), -10002.0f);
    EXPECT_EQ(IndexerGetLastAbsPosition(4), -10002.0f);
    EXPECT_EQ(IndexerGetLastAbsPosition(-1), -10002.0f);

    struct MarkerCase {
        int motor;
        const char* refused;
        const char* unanswered;
        float code;
    };
    // Each case fails a different step on a different motor, so each motor's stored marker is
    // checked on its own.
    for (const MarkerCase& c : {MarkerCase{0, "<1\r", nullptr, -10003}, MarkerCase{1, "ABSPOS\r", nullptr, -10004},
                                MarkerCase{2, nullptr, "ABSPOS\r", -10005}, MarkerCase{3, nullptr, "ABSPOS\r", -10005}}) {
        // Both hooks go back to the idle indexer before the next case sets its own.
        indexer.sendResult = nullptr;
        indexer.answer = idleIndexer;
        if (c.refused) Refuse(c.refused);
        if (c.unanswered) indexer.answer = replying(c.unanswered, std::nullopt);
        EXPECT_EQ(IndexerGetAbsPos(c.motor), c.code);
        // The raw getter keeps the marker; the corrected one reports the failure, not an angle.
        EXPECT_EQ(IndexerGetLastAbsPosition(c.motor), 438282991173632.0f) << c.motor;
        EXPECT_EQ(IndexerGetLastCorrectedAbsPosition(c.motor), c.code) << c.motor;
    }
    indexer.sendResult = nullptr;
    indexer.answer = idleIndexer;
    EXPECT_EQ(IndexerGetAbsPos(3), 1234.5f);
    // Motor 3's default gearing is 90.
    EXPECT_FLOAT_EQ(IndexerGetLastCorrectedAbsPosition(3), 1234.5f / 90) << "a good read ends the failure";
    // An out-of-range motor returns -10002 and must leave motor 3's stored value untouched.
    EXPECT_EQ(IndexerGetAbsPos(7), -10002.0f);
    EXPECT_EQ(IndexerGetLastAbsPosition(3), 1234.5f) << "a bad motor number stores nothing";
}

TEST_F(IndexerOperations, MoveAllWaitsStartsAndWaitsAgain) {
    // Motor 0's 0.5 is a stage target, scaled to 5000. The 8.377e17 entry leaves motor 2 out of
    // every step.
    float positions[4] = {0.5f, 10, 8.377e17f, 30};
    EXPECT_EQ(IndexerMoveAll(positions), 1);
    const Record busy = {"BUSY\r", kRead5};
    Record expected;
    // The waits run from motor 3 down to motor 0 and the moves from motor 0 up to motor 3; the
    // waits then repeat in their first order.
    for (const char* select : {"<4\r", "<2\r", "<1\r"}) {
        expected.push_back(select);
        expected.insert(expected.end(), busy.begin(), busy.end());
    }
    for (const char* command : {"<1\r", "MOVEA=5000.0000\r", "<2\r", "MOVEA=10.0000\r", "<4\r", "MOVEA=30.0000\r"})
        expected.push_back(command);
    for (const char* select : {"<4\r", "<2\r", "<1\r"}) {
        expected.push_back(select);
        expected.insert(expected.end(), busy.begin(), busy.end());
    }
    EXPECT_EQ(Take(), expected);
    EXPECT_EQ(positions[0], 5000.0f) << "motor 0's entry is left scaled";

    // The first wait's time-out is 30 s, the last one's 45 s.
    indexer.answer = replying("BUSY\r", "1\r\n");
    // Only motor 3 takes part. A BUSY that never clears fails the first wait after 30 queries,
    // with -3.
    float again[4] = {1e18f, 1e18f, 1e18f, 5};
    EXPECT_EQ(IndexerMoveAll(again), -3);
    EXPECT_EQ(CountOf(Take(), "BUSY\r"), 30u);
    int busyReplies = 0;
    // The first BUSY is idle, so the move is sent; every later one is busy. That is 1 + 45 queries
    // before the final wait gives up, also with -3.
    indexer.answer = [&](const std::string& c) -> std::optional<std::string> {
        if (c == "BUSY\r") return ++busyReplies == 1 ? "0\r\n" : "1\r\n";
        return idleIndexer(c);
    };
    EXPECT_EQ(IndexerMoveAll(again), -3);
    EXPECT_EQ(CountOf(Take(), "BUSY\r"), 46u);

    indexer.answer = idleIndexer;
    // Refusing motor 2's selection gives -2; refusing its move write gives -4.
    Refuse("<3\r");
    float third[4] = {1e18f, 1e18f, 1, 1e18f};
    EXPECT_EQ(IndexerMoveAll(third), -2);
    Refuse("MOVEA=1.0000\r");
    EXPECT_EQ(IndexerMoveAll(third), -4);
}

// Not-a-number and the infinities are no target: the moves refuse them with
// their range error (the rotary moves, which have none, as a bad argument) and
// send nothing; "MOVEA=nan" never reaches the indexer.
TEST_F(IndexerOperations, NonFiniteTargetsAreRefusedAndNothingIsSent) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const float target : {nan, inf, -inf}) {
        // The array is rebuilt on each outer iteration, so the lambdas capturing target by
        // reference always see the current value.
        const std::pair<const char*, std::function<int()>> moves[] = {
            {"move", [&] { return IndexerMove(1, target); }},
            {"pre-issued move", [&] { return IndexerMovePreIssueCommand(2, target); }},
            {"stage move", [&] { return IndexerMoveOAP2(target); }},
            {"pre-issued stage move", [&] { return IndexerMoveOAPPreIssueCommand(target); }},
            {"stage move with its switch", [&] { return IndexerMoveOAP(target); }},
            {"speed", [&] { return IndexerSetMotorSpeed(1, target); }},
            {"acceleration", [&] { return IndexerSetMotorAcceleration(1, target); }},
            {"deceleration", [&] { return IndexerSetMotorDeAcceleration(1, target); }},
        };
        const int expected[] = {-1, -1, -2, -2, -2, -2, -2, -2};
        for (size_t i = 0; i < std::size(moves); ++i) {
            EXPECT_EQ(moves[i].second(), expected[i]) << moves[i].first << " to " << target;
            EXPECT_EQ(Take(), Record{}) << moves[i].first << " to " << target;
        }
        // A move of several motors leaves the one without a target alone.
        float positions[4] = {1e18f, target, 1e18f, 1e18f};
        // With the other entries at 1e18, no motor is left to move. Nothing is sent and the call
        // still returns 1.
        EXPECT_EQ(IndexerMoveAll(positions), 1);
        EXPECT_EQ(Take(), Record{}) << target;
    }
    float positions[4] = {1e18f, 10, nan, 1e18f};
    // NaN on motor 2 removes only motor 2; motor 1's move is still sent once.
    EXPECT_EQ(IndexerMoveAll(positions), 1);
    EXPECT_EQ(CountOf(Take(), "MOVEA=10.0000\r"), 1u);
}

TEST_F(IndexerOperations, StageHomingOnAndOffItsSwitch) {
    // On the switch the stage is only zeroed: a second selection, a 100 ms pause, then ABSPOS=0.
    const Record onSwitchZeroed = {"<1\r", "<1\r", "IN(1)\r", kRead5, "<1\r", "pause 100", "ABSPOS=0.0000\r"};
    const auto onSwitch = replying("IN(1)\r", "1\r\n");

    // Slow homing: at a fifth of the speed, which is restored; the position is not zeroed.
    EXPECT_EQ(IndexerMoveOAPHome(), 1);
    // 2500 is read, 500 is written, and 2500 is written back after the wait.
    EXPECT_EQ(Take(), (Record{"<1\r", "<1\r", "IN(1)\r", kRead5, "<1\r", "SPEED\r", kRead5, "<1\r",
                              "SPEED=500.000000\r", "MOVEHOME=-1\r", "BUSY\r", kRead5, "<1\r", "SPEED=2500.000000\r"}));
    indexer.answer = onSwitch;
    EXPECT_EQ(IndexerMoveOAPHome(), 1);
    EXPECT_EQ(Take(), onSwitchZeroed);
    indexer.answer = replying("SPEED\r", "0\r\n");
    // A speed that reads 0 makes slow homing fail with -3.
    EXPECT_EQ(IndexerMoveOAPHome(), -3);
    indexer.answer = replying("BUSY\r", "1\r\n");
    // A wait that never ends returns -6 after 45 one-second queries, the stage's time-out.
    EXPECT_EQ(IndexerMoveOAPHome(), -6);
    EXPECT_EQ(CountOf(Take(), "BUSY\r"), 45u);

    // Homing with the virtual offset: seek the switch, back off it, zero there.
    indexer.answer = idleIndexer;
    // The back-off is a relative move by minus the virtual offset, 751.5 by default, preceded by
    // EVENT1=-1. The seek off the switch sends EVENT1=1 and MOVEHOME=1 instead.
    const Record backOff = {"EVENT1=-1\r", "pause 100", "MOVEREG=-751.500000\r", "pause 200", "BUSY\r", kRead5,
                            "<1\r",        "pause 100", "ABSPOS=0.0000\r"};
    Record offSwitch = {"<1\r", "<1\r", "IN(1)\r", kRead5, "pause 100", "EVENT1=1\r", "pause 100", "MOVEHOME=1\r",
                        "pause 200", "BUSY\r", kRead5};
    offSwitch.insert(offSwitch.end(), backOff.begin(), backOff.end());
    EXPECT_EQ(IndexerMoveOAPHome2(), 1);
    EXPECT_EQ(Take(), offSwitch);
    indexer.answer = onSwitch;
    EXPECT_EQ(IndexerMoveOAPHome2(), 1);
    Record onSwitchHome2 = {"<1\r", "<1\r", "IN(1)\r", kRead5};
    onSwitchHome2.insert(onSwitchHome2.end(), backOff.begin(), backOff.end());
    // On the switch the seek is skipped and only the back-off and zeroing run.
    EXPECT_EQ(Take(), onSwitchHome2);

    // The stage moved to 0 while on its switch only has its position zeroed.
    EXPECT_EQ(IndexerMoveOAP(0), 1);
    EXPECT_EQ(Take(), onSwitchZeroed);

    struct HomeCase {
        const char* refused;
        int result;
    };
    indexer.answer = idleIndexer;
    for (const HomeCase& c : {HomeCase{"EVENT1=1\r", -2}, HomeCase{"MOVEHOME=1\r", -3}, HomeCase{"EVENT1=-1\r", -5},
                              HomeCase{"MOVEREG=-751.500000\r", -6}, HomeCase{"ABSPOS=0.0000\r", -8}}) {
        // Each Refuse replaces the previous one, so only one write fails per call. The refused
        // writes yield -2, -3, -5, -6 and -8 in turn.
        Refuse(c.refused);
        EXPECT_EQ(IndexerMoveOAPHome2(), c.result) << c.refused;
    }
    // A refused stage selection fails both homings first, with -1.
    Refuse("<1\r");
    EXPECT_EQ(IndexerMoveOAPHome2(), -1);
    EXPECT_EQ(IndexerMoveOAPHome(), -1);
}

TEST_F(IndexerOperations, InitializeResetsEveryMotorAndKeepsTheLastFailure) {
    indexer.answer = [](const std::string& c) -> std::optional<std::string> {
        // resets is static, so it counts across every call of this lambda. With four resets per
        // IndexerInitialize, modulo 4 gives motor i case i.
        static int resets = 0;
        if (c == "RESET\r") {
            switch (resets++ % 4) {
                case 1: return "ERR\r\n";    // motor 1: a reply without RDY
                case 2: return std::nullopt;  // motor 2: none
                default: return "RDY\r\n";
            }
        }
        return idleIndexer(c);
    };
    Refuse("<4\r");  // motor 3: neither its selection nor its zeroing
    int status[4] = {9, 9, 9, 9};
    // The call still returns 1 while three motors fail. Per-motor codes go into status: 0 for
    // success, -4 for a reply without RDY, -3 for no reply, -5 for a refused selection.
    EXPECT_EQ(IndexerInitialize(status), 1);
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[1], -4);
    EXPECT_EQ(status[2], -3);
    EXPECT_EQ(status[3], -5);
    const Record r = Take();
    const Record head(r.begin(), r.begin() + 3);
    EXPECT_EQ(head, (Record{"<1\r", "RESET\r", "read 2"}));
    EXPECT_EQ(CountOf(r, "read 2"), 4u);
    EXPECT_EQ(CountOf(r, "ABSPOS=0.0000\r"), 3u) << "motor 3's selection failed before its zeroing";
}

TEST_F(IndexerOperations, GeometryGearingAndSettings) {
    const double deg = 180 / M_PI;
    EXPECT_EQ(CalcOAPAngle(0.5f, 1), 0.0f) << "radius below 1";
    // A distance of 0.00009 also gives an angle of 0.
    EXPECT_EQ(CalcOAPAngle(15, 0.00009f), 0.0f);
    EXPECT_FLOAT_EQ(CalcOAPAngle(15, 1), static_cast<float>(std::atan2(1.0, 15.0) * deg));
    float lo = 0, hi = 0;
    // The default limits are the angles of distances 0.02 and 1 at radius 15.
    EXPECT_EQ(IndexerGetOAPMinMaxAngle(&lo, &hi), 1);
    EXPECT_FLOAT_EQ(lo, static_cast<float>(std::atan2(0.02, 15.0) * deg));
    EXPECT_FLOAT_EQ(hi, static_cast<float>(std::atan2(1.0, 15.0) * deg));
    // DistanceToMove inverts the angle: 15 · tan(angle) minus the 0.02 offset, so the top angle
    // gives 0.98.
    EXPECT_NEAR(IndexerOAPDistanceToMove(hi), 1 - 0.02, 1e-5);
    EXPECT_EQ(IndexerSetOAPVariables(0.05f, 2, 20), 1);
    // After IndexerSetOAPVariables the offset is its first argument, so angle 0 gives -0.05.
    EXPECT_NEAR(IndexerOAPDistanceToMove(0), -0.05, 1e-7);

    const float gearing[4] = {1, 50, 60, 70};
    // Motor 3's default gearing is 90. The setter replaces all four values, and motor 4 reads
    // -10002.
    EXPECT_EQ(IndexerGetMotorGearing(3), 90.0f);
    EXPECT_EQ(IndexerSetMotorGearing(gearing), 1);
    EXPECT_EQ(IndexerGetMotorGearing(3), 70.0f);
    EXPECT_EQ(IndexerGetMotorGearing(4), -10002.0f);
    EXPECT_EQ(IndexerGetOAPVirtualOffset(), 751.5f);
    IndexerSetOAPVirtualOffset(600);
    EXPECT_EQ(IndexerGetOAPVirtualOffset(), 600.0f);
    // SetDelay clamps: 5 becomes 2.0 and 0 becomes 0.001.
    EXPECT_EQ(IndexerSetDelay(5), 1);
    EXPECT_EQ(goniometer::Indexer().delay, 2.0f);
    EXPECT_EQ(IndexerSetDelay(0), 1);
    EXPECT_EQ(goniometer::Indexer().delay, 0.001f);
    EXPECT_EQ(TessaryDLLExist(), 1);
    EXPECT_EQ(IndexerSetDemoMode(1), 1);
    EXPECT_EQ(SetSendCommToFile(1), 1);

    // The defaults come back, for both controllers.
    OAP5thAxisSetGainFactor(2);
    // This also resets the fifth axis, to gain 1 and virtual home offset 25250. It leaves the
    // indexer off line and out of demo mode, and writes nothing.
    IndexerInitializeVariables();
    EXPECT_EQ(IndexerGetMotorGearing(3), 90.0f);
    EXPECT_EQ(IndexerGetOAPVirtualOffset(), 751.5f);
    EXPECT_EQ(IndexerGetDemoMode(), 0);
    EXPECT_EQ(IndexerOnLineStatus(), 0);
    EXPECT_EQ(goniometer::FifthAxis().gain, 1.0f);
    EXPECT_EQ(OAP5thAxisGetVirtualHomeOffset(), 25250);
    EXPECT_TRUE(Take().empty());
}

}  // namespace
