// The fifth axis's operations over a scripted line: commands, reply time-outs,
// the end-of-move polls and homing's codes by step.
#include <cmath>
#include <functional>

#include "script_line.h"

namespace {

using goniometer::testing::Record;

// Wraps data in the reply frame these tests use, ending in CRLF. The status character defaults to
// '`', which the queries treat as idle; '@' is treated as moving, and a position query then
// returns 2.
std::string Reply(const std::string& data, char status = '`') { return std::string("\xFF/0") + status + data + "\r\n"; }

// A stepper that arrives at once: homing makes its position 0, a move sets it.
class InstantAxis {
public:
    // Each command first updates the simulated position and is then answered. A move followed by a
    // query therefore sees the new position at once.
    std::optional<std::string> operator()(const std::string& c) {
        int speed = 0, steps = 0;
        // The homing text is checked first and resets the position to 0. A speed-plus-absolute
        // move, a plain absolute move and the z set-position command each set the position to
        // their step count.
        if (c.find("Z5000000R") != std::string::npos) position = 0;
        else if (std::sscanf(c.c_str(), "/1V%dA%dR", &speed, &steps) == 2) position = steps;
        else if (std::sscanf(c.c_str(), "/1A%dR", &steps) == 1) position = steps;
        else if (std::sscanf(c.c_str(), "/1z%dR", &steps) == 1) position = steps;
        if (c == "/1?0\r\n") return Reply(std::to_string(position));
        // The encoder answers twice the position, so a test can tell it from the position query:
        // 1500 reads as 3000.
        if (c == "/1?8\r\n") return Reply(std::to_string(position * 2));
        if (c == "/1?4\r\n") return Reply("5");
        if (c == "/1&\r\n") return Reply("EZStepper AllMotion V3.85 8-15-06");
        // Any other command gets an empty idle reply, which the write operations accept.
        return Reply("");
    }
    int position = 0;
};

// By default the scripted stepper is routed through an InstantAxis. Tests swap stepper.answer or
// stepper.sendResult per case, and Take() drains the recorded wire entries.
class FifthAxisOperations : public goniometer::testing::ScriptedControllers {
protected:
    void SetUp() override {
        ScriptedControllers::SetUp();
        // std::ref makes the fixture's own axis the answer, so axis.position seen by the test is
        // the position the commands changed, not that of a copy.
        stepper.answer = std::ref(axis);
    }
    // Makes the write of one exact command text return code, -2 by default or -1 for the off-line
    // case. Every other write returns 0.
    void Refuse(const std::string& command, int code = -2) {
        stepper.sendResult = [command, code](const std::string& c) { return c == command ? code : 0; };
    }
    // Answers the position query from a list, the last one repeated.
    void Positions(std::vector<std::string> replies) {
        // n is mutable state of the lambda, so each call advances through the replies. Only the
        // position query consumes entries; other commands still reach the axis.
        stepper.answer = [this, replies, n = size_t(0)](const std::string& c) mutable -> std::optional<std::string> {
            if (c != "/1?0\r\n") return axis(c);
            // The index is clamped to the last entry, so {400, 500} answers 400, then 500 for
            // every later poll.
            const std::string r = replies[std::min(n, replies.size() - 1)];
            ++n;
            return r;
        };
    }
    InstantAxis axis;
};

TEST_F(FifthAxisOperations, CommandsRepliesAndValues) {
    EXPECT_EQ(OAP5thAxisQueryFirmware(), 1);
    // The firmware query is followed by a 100 ms pause after its reply is read.
    EXPECT_EQ(Take(), (Record{"/1&\r\n", "read 2", "pause 100"}));
    EXPECT_EQ(OAP5thAxisInitialize(), 1);
    EXPECT_EQ(Take(), (Record{"/1m25h10V7500n0f1n2aE32000au10000aC5R\r\n", "read 2"}));
    EXPECT_EQ(OAP5thAxisTerminate(), 1);
    EXPECT_EQ(Take(), (Record{"/1T\r\n", "read 2"}));

    // A gain of 1.5 scales the commanded count, so 1000 goes out as A1500. moveTarget keeps the
    // unscaled 1000 that the end-of-move wait compares against.
    EXPECT_EQ(OAP5thAxisSetGainFactor(1.5f), 1.5f);
    EXPECT_EQ(OAP5thAxisMoveAbsolute(1000), 1);
    EXPECT_EQ(Take(), (Record{"/1A1500R\r\n", "read 2"}));
    EXPECT_EQ(goniometer::FifthAxis().moveTarget, 1000) << "the unscaled count";
    OAP5thAxisSetGainFactor(1);

    int value = -1;
    EXPECT_EQ(OAP5thAxisGetAbsolutePosition(&value), 1);
    EXPECT_EQ(value, 1500);
    EXPECT_EQ(OAP5thAxisGetEncoderPosition(&value), 1);
    EXPECT_EQ(value, 3000);
    EXPECT_EQ(OAP5thAxisGetInputs(&value), 1);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(Take(), (Record{"/1?0\r\n", "read 2", "/1?8\r\n", "read 2", "/1?4\r\n", "read 2"}));
    // z sets the controller's count without a move, and lastPosition records the value.
    EXPECT_EQ(OAP5thAxisSetAbsPosition(1200), 1);
    EXPECT_EQ(Take(), (Record{"/1z1200R\r\n", "read 2"}));
    EXPECT_EQ(goniometer::FifthAxis().lastPosition, 1200);

    // The address goes into every command.
    EXPECT_EQ(OAP5thAxisSetAddress(3), 3);
    OAP5thAxisTerminate();
    EXPECT_EQ(Take(), (Record{"/3T\r\n", "read 2"}));
}

TEST_F(FifthAxisOperations, QueryRepliesTheirStatusAndTheirFailures) {
    struct Case {
        const char* name;
        std::optional<std::string> reply;
        int demo;
        int result;
        int value;
    };
    const Case cases[] = {
        {"idle", Reply("1234"), 0, 1, 1234},
        {"moving", Reply("-56", '@'), 0, 2, -56},
        {"moving without a number", Reply("", '@'), 0, 2, 0},
        {"short", std::string("\xFF/0`"), 0, -3, 0},
        {"garbled", std::string("\xFF^_1`abc\r\n"), 0, -3, 0},  // the idle 1234 with its characters rotated
        {"over-long number", Reply("99999999999"), 0, -3, 0},
        {"no reply", std::nullopt, 0, -3, 0},
        {"demo mode's empty reply", std::string(""), 1, 1, 0},
    };
    for (const auto& c : cases) {
        // Every command, whatever its text, receives this case's reply.
        stepper.answer = [&c](const std::string&) { return c.reply; };
        // Only the last case runs in demo mode. There an empty reply counts as success with a
        // value of 0.
        goniometer::FifthAxis().port.demo = c.demo;
        // The 99 sentinel shows the out-value is always written: every failing case stores 0
        // instead of leaving it untouched.
        int value = 99;
        EXPECT_EQ(OAP5thAxisGetAbsolutePosition(&value), c.result) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        value = 99;
        EXPECT_EQ(OAP5thAxisGetEncoderPosition(&value), c.result) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    goniometer::FifthAxis().port.demo = 0;
    stepper.answer = [](const std::string&) { return Reply("7", '@'); };
    int inputs = 0;
    EXPECT_EQ(OAP5thAxisGetInputs(&inputs), 1) << "inputs have no moving status";
    EXPECT_EQ(inputs, 7);
    stepper.answer = [](const std::string&) { return Reply("", '@'); };
    // An inputs reply without a number fails with -3, whatever its status.
    EXPECT_EQ(OAP5thAxisGetInputs(&inputs), -3);

    // Writes: off line, failed, short; and the firmware without its name.
    stepper.answer = std::ref(axis);
    for (const int code : {-1, -2}) {
        Refuse("/1?0\r\n", code);
        EXPECT_EQ(OAP5thAxisGetAbsolutePosition(&inputs), code);
    }
    // Every write reports one byte fewer than the command's length. Initialize treats this as a
    // failed write, -2.
    stepper.sendResult = [](const std::string& c) { return static_cast<int>(c.size()) - 1; };
    EXPECT_EQ(OAP5thAxisInitialize(), -2) << "a command not written whole";
    // nullptr restores the default write behaviour before the firmware check.
    stepper.sendResult = nullptr;
    stepper.answer = [](const std::string&) { return Reply("Other motor 1.0"); };
    // The exchange itself succeeds, but a reply without the expected firmware name gives -4.
    EXPECT_EQ(OAP5thAxisQueryFirmware(), -4);
}

TEST_F(FifthAxisOperations, LinearMovesAndSettings) {
    EXPECT_EQ(OAP5thAxisMoveLinearDistance(0.1f), 1);
    // With the default screw settings, 0.1 m gives 251968 steps, which is 64000 per inch (0.1 /
    // 0.0254 = 3.937 in).
    EXPECT_EQ(Take(), (Record{"/1A251968R\r\n", "read 2"}));
    // Distances outside 0 to 0.1 m are refused with -2, and nothing is sent, as the empty record
    // below shows.
    EXPECT_EQ(OAP5thAxisMoveLinearDistance(0.1001f), -2);
    EXPECT_EQ(OAP5thAxisMoveLinearDistance(-0.001f), -2);
    // No distance at all, as an angle of not-a-number gives one.
    for (const float metres : {std::nanf(""), HUGE_VALF, -HUGE_VALF, OAP5thAxisLinearDispCalc(1.5f, std::nanf(""))})
        EXPECT_EQ(OAP5thAxisMoveLinearDistance(metres), -2) << metres;
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(OAP5thAxisSetLeadScrewThreadsPerInch(20), 1);
    EXPECT_EQ(OAP5thAxisSetAbsPositionPerRev(200), 1);
    // With 20 threads per inch and 200 counts per revolution, one inch is 4000 counts: 0.05 m =
    // 1.9685 in, giving 7874.
    EXPECT_EQ(OAP5thAxisMoveLinearDistance(0.05f), 1);
    EXPECT_EQ(Take(), (Record{"/1A7874R\r\n", "read 2"}));
    // A move whose reply never comes gives -3.
    stepper.answer = [](const std::string&) { return std::nullopt; };
    EXPECT_EQ(OAP5thAxisMoveLinearDistance(0.05f), -3);
    // The off-line check comes before the write and gives -1.
    goniometer::FifthAxis().port.onLine = 0;
    EXPECT_EQ(OAP5thAxisMoveLinearDistance(0.05f), -1);

    // Gains of 2.5 and 0.4 both return 1.0, while 2 is returned as given.
    EXPECT_EQ(OAP5thAxisSetGainFactor(2.5f), 1.0f);
    EXPECT_EQ(OAP5thAxisSetGainFactor(0.4f), 1.0f);
    EXPECT_EQ(OAP5thAxisSetGainFactor(2), 2.0f);
    // A run current of 120 returns 0, and runCurrent then reads 0.
    EXPECT_EQ(OAP5thAxisSetMotorCurrent(120), 0);
    EXPECT_EQ(goniometer::FifthAxis().runCurrent, 0);
    EXPECT_EQ(OAP5thAxisSetMotorHoldCurrent(-1), 0);
    EXPECT_EQ(OAP5thAxisSetMotorHoldCurrent(100), 100);
    EXPECT_EQ(OAP5thAxisSetMotorSpeed(5000), 5000);
    EXPECT_EQ(OAP5thAxisSetHomeMotorSpeed(1000), 1000);
    EXPECT_EQ(OAP5thAxisSetVirtualHomeOffset(100), 100);
    EXPECT_EQ(OAP5thAxisGetVirtualHomeOffset(), 100);
    EXPECT_EQ(OAP5thAxisSetAvailable(1), 1);
    EXPECT_EQ(OAP5thAxisGetAvailable(), 1);
    EXPECT_EQ(OAP5thAxisLinearDispCalc(1.5f, 0), 0.0f);
}

TEST_F(FifthAxisOperations, MoveDoneAtTheTargetOrWhenTheAxisStandsStill) {
    // moveTarget is set directly, so the polls compare against 1000 without any move being issued.
    goniometer::FifthAxis().moveTarget = 1000;
    // Two moving replies, then 999, which is within 2 steps of 1000. The wait ends on the third
    // poll, with an 80 ms pause between polls.
    Positions({Reply("0", '@'), Reply("500", '@'), Reply("999")});
    EXPECT_EQ(OAP5thAxisMoveDone(1), 1);
    EXPECT_EQ(Take(), (Record{"/1?0\r\n", "read 2", "pause 80", "/1?0\r\n", "read 2", "pause 80", "/1?0\r\n", "read 2"}));

    struct Case {
        const char* name;
        std::vector<std::string> positions;
        int n;
        int result;
        size_t polls;
    };
    // Traces: for 400 then 998, the 998 is never within 2 steps, but it is followed by six more
    // equal polls (8 in all), which counts as standing still. With n = 3, 400 then 500 ends the
    // same way after 8 polls. Eleven distinct positions with n = 1 exhaust 10 polls and return 0.
    // Garbage on the second poll fails with -2.
    const Case cases[] = {
        {"within 2 steps below", {Reply("999")}, 1, 1, 1},
        {"within 2 steps above", {Reply("1001")}, 1, 1, 1},
        {"2 steps off is not there", {Reply("400"), Reply("998")}, 1, 1, 8},
        {"standing still for more than 5 polls", {Reply("400"), Reply("500")}, 3, 1, 8},
        {"moving without a number keeps polling", {Reply("", '@'), Reply("", '@'), Reply("1000")}, 1, 1, 3},
        {"still moving after 10 n polls", {Reply("1"), Reply("2"), Reply("3"), Reply("4"), Reply("5"), Reply("6"),
                                            Reply("7"), Reply("8"), Reply("9"), Reply("10"), Reply("11")}, 1, 0, 10},
        {"a failed query", {Reply("1"), "garbage"}, 1, -2, 2},
    };
    for (const auto& c : cases) {
        Positions(c.positions);
        EXPECT_EQ(OAP5thAxisMoveDone(c.n), c.result) << c.name;
        const Record r = Take();
        // Only the position queries are counted, not the reads and pauses between them.
        EXPECT_EQ(static_cast<size_t>(std::count(r.begin(), r.end(), "/1?0\r\n")), c.polls) << c.name;
    }
    goniometer::FifthAxis().port.onLine = 0;
    EXPECT_EQ(OAP5thAxisMoveDone(1), -1);

    // With a gain the axis goes beyond the recorded target and the move ends standing still.
    goniometer::FifthAxis().port.onLine = 1;
    stepper.answer = std::ref(axis);
    // With gain 2 the axis reaches 2000 while moveTarget stays 1000, so the wait can only end by
    // standing still: the first poll plus six equal ones make 7.
    OAP5thAxisSetGainFactor(2);
    EXPECT_EQ(OAP5thAxisMoveAbsolute(1000), 1);
    EXPECT_EQ(axis.position, 2000);
    EXPECT_EQ(OAP5thAxisMoveDone(1), 1);
    const Record r = Take();
    EXPECT_EQ(std::count(r.begin(), r.end(), "/1?0\r\n"), 7);
}

TEST_F(FifthAxisOperations, HomingStepsAndTheirCodes) {
    EXPECT_EQ(OAP5thAxisSendHome(), 1);
    // Homing has four steps. First a seek at speed 7500, then the same seek at 1875, a quarter of
    // it. Then a move to the virtual home offset 25250, followed by a 2 s pause. Last, z0 makes
    // that point the zero. Each of the first three steps is followed by an end-of-move poll.
    EXPECT_EQ(Take(), (Record{"/1V7500Z5000000R\r\n", "read 2", "/1?0\r\n", "read 2", "/1V1875Z5000000R\r\n", "read 2",
                              "/1?0\r\n", "read 2", "/1V7500A25250R\r\n", "read 2", "pause 2000", "/1?0\r\n", "read 2",
                              "/1z0R\r\n", "read 2"}));
    EXPECT_EQ(axis.position, 0);
    // moveTarget keeps the 25250 of the last move; z0 does not change it.
    EXPECT_EQ(goniometer::FifthAxis().moveTarget, 25250);

    struct Case {
        const char* command;
        bool refused;  // else unanswered
        int result;
    };
    // Each step owns consecutive codes: refused write, then no reply, then a failed end-of-move
    // wait (first three steps only). The first step's codes are -3, -4 and -5, and each later step
    // adds 3.
    const Case cases[] = {
        {"/1V7500Z5000000R\r\n", true, -3},  {"/1V7500Z5000000R\r\n", false, -4},
        {"/1V1875Z5000000R\r\n", true, -6},  {"/1V1875Z5000000R\r\n", false, -7},
        {"/1V7500A25250R\r\n", true, -9},    {"/1V7500A25250R\r\n", false, -10},
        {"/1z0R\r\n", true, -12},            {"/1z0R\r\n", false, -13},
    };
    for (const auto& c : cases) {
        // Refuse sets only sendResult and the unanswered lambda sets only answer, so both hooks
        // are reset for every case.
        stepper.sendResult = nullptr;
        stepper.answer = std::ref(axis);
        const std::string command = c.command;
        if (c.refused)
            Refuse(command);
        else
            stepper.answer = [this, command](const std::string& s) { return s == command ? std::nullopt : axis(s); };
        EXPECT_EQ(OAP5thAxisSendHome(), c.result) << c.command << (c.refused ? " refused" : " unanswered");
    }
    // The k-th end-of-move wait fails; each ends at its first poll from a target of 0.
    for (const auto& [k, code] : {std::pair{1, -5}, std::pair{2, -8}, std::pair{3, -11}}) {
        stepper.sendResult = nullptr;
        goniometer::FifthAxis().moveTarget = 0;
        int queries = 0;
        // k = k copies the structured binding into the lambda, because C++17 lambdas cannot
        // capture a structured binding directly.
        stepper.answer = [this, &queries, k = k](const std::string& s) -> std::optional<std::string> {
            if (s == "/1?0\r\n" && ++queries == k) return std::nullopt;
            return axis(s);
        };
        EXPECT_EQ(OAP5thAxisSendHome(), code) << k;
    }
    goniometer::FifthAxis().port.onLine = 0;
    // Off line, homing fails at once with -1.
    EXPECT_EQ(OAP5thAxisSendHome(), -1);
}

}  // namespace
