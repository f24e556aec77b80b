// The controllers' command texts and reply parsers, as byte strings.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "indexer_codec.h"
#include "stepper_codec.h"

namespace {

namespace ix = goniometer::indexer;
namespace st = goniometer::stepper;

// Pairs a command as the codec builds it with the exact bytes expected on the wire.
struct CommandCase {
    std::string built;
    const char* wire;
};

TEST(IndexerCodec, CommandsFromTheirArguments) {
    // Covers each command factory and each fixed command. Argument cases pin the formats: four
    // decimals for positions, six for speeds, ramps and distances, and the sign built into
    // MOVEREG. MoveAbsolute(1.27f * 10000.0f) shows that four decimals absorb the float product's
    // error and give the same text as 12700.
    const CommandCase cases[] = {
        {ix::SelectMotor(0), "<1\r"},
        {ix::SelectMotor(2), "<3\r"},
        {ix::SelectMotor(3), "<4\r"},
        {ix::SetPosition(0), "ABSPOS=0.0000\r"},
        {ix::SetPosition(-1234.56789f), "ABSPOS=-1234.5679\r"},
        {ix::MoveAbsolute(12700), "MOVEA=12700.0000\r"},
        {ix::MoveAbsolute(1.27f * 10000.0f), "MOVEA=12700.0000\r"},
        {ix::SetSpeed(2500), "SPEED=2500.000000\r"},
        {ix::SetSpeed(2500.0f / 5), "SPEED=500.000000\r"},
        {ix::SetAcceleration(1), "ACCEL=1.000000\r"},
        {ix::SetDeceleration(5000), "DECEL=5000.000000\r"},
        {ix::MoveBack(751.5f), "MOVEREG=-751.500000\r"},
        {ix::SetOutput(1, true), "OUT(1)=1\r"},
        {ix::SetOutput(1, false), "OUT(1)=0\r"},
        {ix::SetOutput(8, true), "OUT(8)=1\r"},
        {ix::ReadInput(1), "IN(1)\r"},
        {ix::ReadInput(17), "IN(17)\r"},
        {ix::DemoPosition(32767), "32767.000000\r"},
        {ix::kGetPosition, "ABSPOS\r"},
        {ix::kGetEncoder, "ENCPOS\r"},
        {ix::kBusy, "BUSY\r"},
        {ix::kGetSpeed, "SPEED\r"},
        {ix::kHardLimitOn, "HARDLIMON\r"},
        {ix::kHardLimitOff, "HARDLIMOFF\r"},
        {ix::kStop, "STOP\r"},
        {ix::kMoveToZero, "MOVEA=0\r"},
        {ix::kSeekHomeBack, "MOVEHOME=-1\r"},
        {ix::kArmHomeEvent, "EVENT1=1\r"},
        {ix::kSeekHome, "MOVEHOME=1\r"},
        {ix::kDisarmHomeEvent, "EVENT1=-1\r"},
        {ix::kReset, "RESET\r"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.built, c.wire);
}

// Needs a comma-decimal locale installed; it tries three names and skips the test when none is
// accepted.
TEST(IndexerCodec, NumbersKeepTheirPointInACommaLocale) {
    bool comma = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) comma = true;
    if (!comma) GTEST_SKIP() << "no comma-decimal locale installed";
    // In such a locale plain printf would write a comma, so this checks that the command keeps
    // '.'.
    EXPECT_EQ(ix::MoveAbsolute(1234.5f), "MOVEA=1234.5000\r");
    // Both the stepper's integer reader and the indexer's decimal reader are checked under the
    // same comma locale.
    EXPECT_EQ(st::QueryValue("\xFF/0`1234\r\n"), 1234);
    EXPECT_EQ(ix::ParseNumber("1234.5"), 1234.5f);
    // Restores the "C" numeric locale for later tests; a failed EXPECT does not return early, so
    // this line still runs.
    std::setlocale(LC_NUMERIC, "C");
}

// Each reply goes through the callers' sequence: it is copied into a kReplySize buffer, trimmed by
// StripLineEnd and then parsed.
TEST(IndexerCodec, ReplyValues) {
    struct Case {
        const char* reply;
        std::optional<float> value;
    };
    // 1e39 passes the double parse but exceeds FLT_MAX and is refused, while 1e999 already fails
    // in the double parse. A leading LF is not a blank, so it stops the parse.
    const Case cases[] = {
        {"1234.5000\r\n", 1234.5f},
        {"1234.5000\r", 1234.5f},
        {"1234.5000", 1234.5f},
        {"\n1234.5", std::nullopt},  // a stray line end from before is no number
        {" -12.25\r\n", -12.25f},
        {"+7", 7.0f},
        {".5", 0.5f},
        {"3.8e2", 380.0f},
        {"12#$", 12.0f},
        {"", std::nullopt},
        {"\r\n", std::nullopt},
        {"-", std::nullopt},
        {"-.", std::nullopt},
        {"RDY", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e39", std::nullopt},  // beyond a float
        {"1e999", std::nullopt},
        {"`#$%&'()*+,-./", std::nullopt},  // "1234.5000" as the garbling peer sends it
    };
    for (const auto& c : cases) {
        char reply[ix::kReplySize];
        std::snprintf(reply, sizeof reply, "%s", c.reply);
        ix::StripLineEnd(reply);
        EXPECT_EQ(ix::ParseNumber(reply), c.value) << '"' << c.reply << '"';
    }
    // ParseInteger is given the untrimmed reply here; the CR LF after the 1 is ignored as trailing
    // text.
    EXPECT_EQ(ix::ParseInteger("1\r\n"), 1);
    EXPECT_EQ(ix::ParseInteger("0"), 0);
    EXPECT_EQ(ix::ParseInteger("x"), std::nullopt);
    // Eleven digits go beyond int range and give none.
    EXPECT_EQ(ix::ParseInteger("99999999999"), std::nullopt);
}

// Checks that StripLineEnd removes any run of trailing CR and LF. IsIdle and IsReady are checked
// against empty and shifted replies.
TEST(IndexerCodec, LineEndsIdleAndReady) {
    char reply[ix::kReplySize] = "12\r\n\r\n";
    ix::StripLineEnd(reply);
    EXPECT_STREQ(reply, "12");
    char inner[ix::kReplySize] = "1\r2\r";
    ix::StripLineEnd(inner);
    EXPECT_STREQ(inner, "1\r2") << "only trailing line ends go";
    EXPECT_TRUE(ix::IsIdle("0\r\n"));
    EXPECT_TRUE(ix::IsIdle("0"));
    EXPECT_TRUE(ix::IsIdle("01"));
    EXPECT_FALSE(ix::IsIdle("1\r\n"));
    EXPECT_FALSE(ix::IsIdle(""));
    // Only the first character counts, so a blank before the 0 means not idle.
    EXPECT_FALSE(ix::IsIdle(" 0"));
    EXPECT_TRUE(ix::IsReady("RDY\r\n"));
    // RDY is matched anywhere in the reply, including between other characters.
    EXPECT_TRUE(ix::IsReady("xRDYx"));
    EXPECT_FALSE(ix::IsReady("RD"));
    EXPECT_FALSE(ix::IsReady(""));
}

TEST(StepperCodec, CommandsFromTheirArguments) {
    // Every stepper command ends in CR LF after the address and its run character. Initialize(2,
    // 5, 0, 100) checks the two-digit padding of the currents, and MoveAbsolute with a negative
    // count keeps its minus sign.
    const CommandCase cases[] = {
        {st::QueryFirmware(1), "/1&\r\n"},
        {st::Initialize(1, 25, 10, 7500), "/1m25h10V7500n0f1n2aE32000au10000aC5R\r\n"},
        {st::Initialize(2, 5, 0, 100), "/2m05h00V100n0f1n2aE32000au10000aC5R\r\n"},
        {st::MoveAbsolute(1, st::ScaledSteps(1000, 1.5f)), "/1A1500R\r\n"},
        {st::MoveAbsolute(1, 251968), "/1A251968R\r\n"},
        {st::MoveAbsolute(1, -5), "/1A-5R\r\n"},
        {st::Home(1, 1875), "/1V1875Z5000000R\r\n"},
        {st::Home(1, 7500), "/1V7500Z5000000R\r\n"},
        {st::MoveAbsoluteAtSpeed(1, 7500, 25250), "/1V7500A25250R\r\n"},
        {st::SetPosition(1, 0), "/1z0R\r\n"},
        {st::SetPosition(3, 1200), "/3z1200R\r\n"},
        {st::Terminate(1), "/1T\r\n"},
        {st::QueryPosition(1), "/1?0\r\n"},
        {st::QueryEncoder(1), "/1?8\r\n"},
        {st::QueryInputs(1), "/1?4\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.built, c.wire);
}

TEST(StepperCodec, StepArithmetic) {
    EXPECT_EQ(st::ScaledSteps(1000, 1.5f), 1500);
    EXPECT_EQ(st::ScaledSteps(1001, 0.5f), 500) << "truncated";
    EXPECT_EQ(st::ScaledSteps(-1001, 0.5f), -500) << "towards zero";
    // 0.1 m / 0.0254 * 40 * 1600 is about 251968.5, truncated to 251968. 0.05 m at 20 threads per
    // inch and 200 steps per revolution is about 7874.02, giving 7874.
    EXPECT_EQ(st::StepsForDistance(0.1f, 40, 1600), 251968);
    EXPECT_EQ(st::StepsForDistance(0.001f, 40, 1600), 2519);
    EXPECT_EQ(st::StepsForDistance(0, 40, 1600), 0);
    EXPECT_EQ(st::StepsForDistance(0.05f, 20, 200), 7874);

    // An angle of 0 makes the tangent 0, so the displacement is exactly 0 for any distance.
    EXPECT_EQ(st::LinearDisplacement(1.5f, 0), 0.0f);
    EXPECT_EQ(st::LinearDisplacement(0, 0), 0.0f);
    for (const float angle : {0.2f, 1.0f, 2.0f}) {
        const double t = std::tan(angle * M_PI / 180);
        // The expected value uses the simplified form, since tan(atan(x)) is x, with 0.1416
        // written as 0.1016 + 0.04; the tolerance is 1e-9.
        const double expected = 0.8525 * t * 0.1016 / (t * 15 + 0.1016 + 0.04);
        EXPECT_NEAR(st::LinearDisplacement(15, angle), expected, 1e-9) << angle;
    }
}

TEST(StepperCodec, QueryReplies) {
    struct Case {
        const char* reply;
        std::optional<int> value;
        bool moving;
    };
    // Cases cover a byte after the number, a moving reply with no data, replies of four characters
    // or fewer, non-numeric data and both ends of int range.
    const Case cases[] = {
        {"\xFF/0`1234\r\n", 1234, false},
        {"\xFF/0`1234\x03\r\n", 1234, false},
        {"\xFF/0@-56\r\n", -56, true},
        {"\xFF/0`0\r\n", 0, false},
        {"\xFF/0@\r\n", std::nullopt, true},  // moving, no number
        {"\xFF/0`", std::nullopt, false},     // four characters
        {"", std::nullopt, false},            // demo mode's reply
        {"/0`", std::nullopt, false},
        {"\xFF/0`abc\r\n", std::nullopt, false},
        {"\xFF/0`99999999999\r\n", std::nullopt, false},
        {"\xFF/0`2147483647\r\n", 2147483647, false},
        {"\xFF/0`-2147483648\r\n", -2147483648, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(st::QueryValue(c.reply), c.value) << '"' << c.reply << '"';
        // Each case checks the moving flag alongside the value, so a reply without a number can
        // still report motion.
        EXPECT_EQ(st::IsMoving(c.reply), c.moving) << '"' << c.reply << '"';
    }
    // The demo firmware text must pass IsFirmware, and a cut-off name must not.
    EXPECT_TRUE(st::IsFirmware(st::kDemoFirmware));
    EXPECT_TRUE(st::IsFirmware("\xFF/0`EZStepper AllMotion V3.85\r\n"));
    EXPECT_FALSE(st::IsFirmware("\xFF/0`EZStep\r\n"));
}

}  // namespace
