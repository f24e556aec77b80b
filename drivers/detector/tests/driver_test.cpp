// The exports' commands, reply time-outs, codes and arithmetic over a scripted line.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/win/crt_rand.h"
#include "platform/win/time.h"
#include "scripted_head.h"

namespace {

using namespace detrix;
using detrix::testing::DetrixTest;
using Record = std::vector<std::string>;

// The record entry each reply wait leaves. Every command in these tests is followed by one.
const std::string R = "read 2";  // every reply is awaited 2 s

using Silent = std::optional<std::optional<std::string>>;
// An outer empty lets the scripted head answer as usual, an inner empty gives no reply at all, and
// a string is the reply given.
Silent Say(std::string reply) { return std::optional<std::string>(std::move(reply)); }
Silent Quiet() { return std::optional<std::string>(); }

// Each case checks the commands and waits of one export in order. The get-range case returns 5
// because the set-range case before it set 5.
TEST_F(DetrixTest, EveryCommandAwaitsItsReplyTwoSeconds) {
    int counts = 0;
    struct Case {
        const char* name;
        std::function<int()> call;
        int result;
        Record taken;
    };
    head.range = 4;
    const Case cases[] = {
        {"handshake", [] { return DetrixHandshake(); }, 1, {"\r", R}},
        {"set range", [] { return DetrixSetRange(5); }, 1, {"RNG 5\r", R}},
        {"get range", [] { return DetrixGetRange(); }, 5, {"RNG\r", R}},
        {"open", [] { return DetrixSetShutter(1); }, 1, {"SHU O\r", R}},
        {"ask shutter", [] { return DetrixGetShutter(); }, 1, {"SHU\r", R}},
        {"mode 0", [&] { return DetrixReadADC(&counts, 0); }, 1, {"SHU C\r", R, "ADC\r", R}},
        {"mode 1", [&] { return DetrixReadADC(&counts, 1); }, 1, {"SHU O\r", R, "ADC\r", R, "SHU C\r", R}},
        {"mode 2", [&] { return DetrixReadADC(&counts, 2); }, 1, {"SHU O\r", R, "ADC\r", R}},
        {"mode 3", [&] { return DetrixReadADC(&counts, 3); }, 1, {"ADC\r", R}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(Taken(), c.taken) << c.name;
    }
    // The shutter settles 50 ms after each of its commands.
    clock.ClearRecords();
    DetrixSetShutter(0);
    uint32_t paused = 0;
    for (uint32_t p : clock.Pauses()) paused += p;
    EXPECT_EQ(paused, 50u);
}

// Each case reopens the shutter and sets range 5 beforehand, so no case inherits the state of the
// one before.
TEST_F(DetrixTest, FailuresGiveEachCommandsCode) {
    int counts = 7;
    struct Case {
        const char* name;
        std::function<Silent(const std::string&)> head;
        std::function<int()> call;
        int result;
    };
    const auto silent = [](const std::string&) { return Quiet(); };
    // "Error" holds no "Ok", no leading number and neither shutter word, so every parser refuses
    // it.
    const auto refusing = [](const std::string&) { return Say("Error\r\n"); };
    const Case cases[] = {
        {"handshake silent", silent, [] { return DetrixHandshake(); }, -3},
        {"handshake refused", refusing, [] { return DetrixHandshake(); }, -4},
        {"set range silent", silent, [] { return DetrixSetRange(5); }, -4},
        {"set range refused", refusing, [] { return DetrixSetRange(5); }, -5},
        {"get range silent", silent, [] { return DetrixGetRange(); }, -4},
        {"get range without a number", refusing, [] { return DetrixGetRange(); }, -4},
        {"shutter silent", silent, [] { return DetrixSetShutter(1); }, -3},
        {"shutter reply not examined", refusing, [] { return DetrixSetShutter(1); }, 1},
        {"ask shutter silent", silent, [] { return DetrixGetShutter(); }, -3},
        {"ask shutter neither", refusing, [] { return DetrixGetShutter(); }, -4},
        {"reading silent", silent, [&] { return DetrixReadADC(&counts, 3); }, -4},
        {"reading without a number", refusing, [&] { return DetrixReadADC(&counts, 3); }, -4},
        {"reading, shutter silent", silent, [&] { return DetrixReadADC(&counts, 0); }, -2},
    };
    for (const Case& c : cases) {
        head.override = c.head;
        head.open = true;
        ModuleState().range = 5;
        ModuleState().shutter = 1;
        EXPECT_EQ(c.call(), c.result) << c.name;
    }
    // Failed range operations leave the range 0; a failed shutter query leaves it closed;
    // a failed reading leaves 0 counts.
    head.override = silent;
    ModuleState().range = 5;
    DetrixGetRange();
    EXPECT_EQ(ModuleState().range, 0);
    head.override = refusing;
    ModuleState().range = 5;
    DetrixSetRange(6);
    EXPECT_EQ(ModuleState().range, 0);
    ModuleState().shutter = 1;
    DetrixGetShutter();
    EXPECT_EQ(ModuleState().shutter, 0);
    counts = 7;
    DetrixReadADC(&counts, 3);
    EXPECT_EQ(counts, 0);

    // After the last reading's conversion the shutter must close again.
    head.override = [](const std::string& c) { return c == "SHU C\r" ? Quiet() : Silent(); };
    EXPECT_EQ(DetrixReadADC(&counts, 1), -5);
}

// Values outside the signed 24-bit span give -4 and leave the counts at 0. Both ends of the span
// still read.
TEST_F(DetrixTest, CountsBeyondTheConverterAreNoReading) {
    struct Case {
        const char* reply;
        int result;
        int counts;
    };
    const Case cases[] = {
        {"8388607\r\n", 1, 16777215},
        {"-8388608\r\n", 1, 0},
        {"8388608\r\n", -4, 0},
        {"-8388609\r\n", -4, 0},
        {"-9000000\r\n", -4, 0},
        {"2147483647\r\n", -4, 0},
    };
    for (const Case& c : cases) {
        head.override = [&](const std::string& command) { return command == "ADC\r" ? Say(c.reply) : Silent(); };
        int counts = 7;
        EXPECT_EQ(DetrixReadADC(&counts, 3), c.result) << c.reply;
        EXPECT_EQ(counts, c.counts) << c.reply;
    }
    float mean = 1, sd = 1, max = 1, min = 1;
    // The first reading fails, so its -4 comes straight back from the statistics.
    EXPECT_EQ(DetrixReadADCStats(3, 0, 0, 3, &mean, &sd, &max, &min), -4) << "no wrapped counts in the statistics";
}

// The first handshake's refused write gives -2 and takes the head off line, so the second gets -1
// with no write.
TEST_F(DetrixTest, AFailedWriteTakesTheHeadOffLine) {
    head.failWrites = true;
    EXPECT_EQ(DetrixHandshake(), -2);
    EXPECT_EQ(DetrixGetOnLine(), 0);
    EXPECT_EQ(DetrixHandshake(), -1);
    struct Case {
        const char* name;
        std::function<int()> call;
        int result;
    };
    int counts;
    for (const Case& c : {Case{"set range", [] { return DetrixSetRange(5); }, -3},
                          Case{"get range", [] { return DetrixGetRange(); }, -3},
                          Case{"shutter", [] { return DetrixSetShutter(0); }, -2},
                          Case{"ask shutter", [] { return DetrixGetShutter(); }, -2},
                          Case{"reading", [&] { return DetrixReadADC(&counts, 3); }, -3}}) {
        // Put back on line so each call really attempts its write and reports its own code for the
        // refusal.
        ModuleState().onLine = 1;
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(DetrixGetOnLine(), 0) << c.name;
    }
}

// A range below 3 is refused before any command is sent, with the range already cleared. A range
// above 10 is refused as well, and 10 itself is accepted.
TEST_F(DetrixTest, SetRangeClearsTheRangeFirstAndChecksTheLimits) {
    ModuleState().range = 5;
    EXPECT_EQ(DetrixSetRange(2), -2);
    EXPECT_EQ(ModuleState().range, 0);
    EXPECT_TRUE(Taken().empty());
    EXPECT_EQ(DetrixSetRange(11), -2);
    EXPECT_EQ(DetrixSetRange(10), 1);
    EXPECT_EQ(ModuleState().range, 10);
}

TEST_F(DetrixTest, StatisticsOverTheReadings) {
    // n is clamped to 1..10.
    for (const auto& [n, taken] : {std::pair{0, 1}, std::pair{1, 1}, std::pair{3, 3}, std::pair{25, 10}}) {
        float mean = -1, sd = -1, max = -1, min = -1;
        ASSERT_EQ(DetrixReadADCStats(n, 0, 0, 3, &mean, &sd, &max, &min), 1);
        const Record r = Taken();
        EXPECT_EQ(std::count(r.begin(), r.end(), "ADC\r"), taken) << n;
        EXPECT_EQ(mean, 8388608.0f);
        EXPECT_EQ(sd, 0.0f);
    }

    // Readings 1000, 2000, 6000 counts above the offset at range 4, dark 500.5.
    ASSERT_EQ(DetrixSetRange(4), 1);
    // Index 1 is range 4 less rangeStart 3.
    ModuleState().dark[4 - 3] = 8388608.0f + 500.5f;
    int next = 0;
    const int signedCounts[] = {1000, 2000, 6000};
    // The converter cycles through the three values. next is reset per case so each case sees
    // 1000, 2000 and 6000.
    head.convert = [&](int, bool) { return signedCounts[next++ % 3]; };
    struct Case {
        int gain, dark;
        float mean, sd, max, min;
    };
    // sd of 1000, 2000, 6000: sqrt((2000^2 + 1000^2 + 3000^2) / 2) = sqrt(7e6).
    const float sdCounts = std::sqrt(7e6f);
    // The rows show in turn: raw counts with the offset; after the dark subtraction; and then
    // times 10^-4 for range 4.
    const Case cases[] = {
        {0, 0, 8388608.0f + 3000.0f, sdCounts, 8388608.0f + 6000.0f, 8388608.0f + 1000.0f},
        {0, 1, 2500.0f, sdCounts, 5500.0f, 500.0f},  // the dark entry truncated: 500
        {1, 1, 1e-4f * 2500.0f, 1e-4f * sdCounts, 1e-4f * 5500.0f, 1e-4f * 500.0f},
    };
    for (const Case& c : cases) {
        next = 0;
        float mean, sd, max, min;
        ASSERT_EQ(DetrixReadADCStats(3, c.gain, c.dark, 3, &mean, &sd, &max, &min), 1);
        EXPECT_FLOAT_EQ(mean, c.mean) << c.gain << c.dark;
        EXPECT_NEAR(sd, c.sd, c.sd * 1e-5f) << c.gain << c.dark;
        EXPECT_FLOAT_EQ(max, c.max) << c.gain << c.dark;
        EXPECT_FLOAT_EQ(min, c.min) << c.gain << c.dark;
    }
    // Off line the statistics return -1 before any reading.
    ModuleState().onLine = 0;
    float mean;
    EXPECT_EQ(DetrixReadADCStats(3, 0, 0, 3, &mean, &mean, &mean, &mean), -1);
}

// Each case leaves a range outside 3..10: 0 after a failed query, or 57 as reported. Every
// corrected reading must then be refused with -6 and leave the outputs untouched.
TEST_F(DetrixTest, ACorrectedReadingOutsideTheAllowedRangesIsRefused) {
    struct Case {
        const char* name;
        std::function<Silent(const std::string&)> rangeReply;
        int getRange;
    };
    const Case cases[] = {
        {"no range reply", [](const std::string& c) { return c == "RNG\r" ? Quiet() : Silent(); }, -4},
        {"garbled range", [](const std::string& c) { return c == "RNG\r" ? Say("#\r\n") : Silent(); }, -4},
        {"range 57", [](const std::string& c) { return c == "RNG\r" ? Say("57\r\n") : Silent(); }, 57},
    };
    head.convert = [](int, bool) { return 1234; };
    for (const Case& c : cases) {
        // A nonzero dark entry would show in the mean if a subtraction slipped through.
        ModuleState().dark[0] = 1.0f;
        head.override = c.rangeReply;
        EXPECT_EQ(DetrixGetRange(), c.getRange) << c.name;
        for (const auto& [gain, dark] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
            float mean = -7, sd = -7, max = -7, min = -7;
            EXPECT_EQ(DetrixReadADCStats(5, gain, dark, 0, &mean, &sd, &max, &min), -6) << c.name;
            EXPECT_EQ(mean, -7);
            EXPECT_EQ(sd, -7);
            EXPECT_EQ(max, -7);
            EXPECT_EQ(min, -7);
        }
        Taken();
        float mean, sd, max, min;
        // An uncorrected reading in mode 3 still works at that range.
        EXPECT_EQ(DetrixReadADCStats(2, 0, 0, 3, &mean, &sd, &max, &min), 1) << c.name;
        EXPECT_EQ(mean, 8388608.0f + 1234.0f) << c.name;
    }
}

TEST_F(DetrixTest, DarkTableByRange) {
    // The shutter is closed for dark readings, so each entry becomes 2^23 + 100 times the range.
    head.convert = [](int range, bool open) { return open ? 0 : 100 * range; };
    ASSERT_EQ(DetrixAccumulateDarkCurrent(3), 1);
    Record rangesSet;
    for (const auto& c : Taken())
        if (c.rfind("RNG ", 0) == 0) rangesSet.push_back(c);
    EXPECT_EQ(rangesSet, (Record{"RNG 3\r", "RNG 4\r", "RNG 5\r", "RNG 6\r", "RNG 7\r", "RNG 8\r", "RNG 9\r", "RNG 10\r"}));

    // Twelve entries filled with -1 show that only ranges 3..10 are written.
    float values[12];
    std::fill(std::begin(values), std::end(values), -1.0f);
    int start = 0, end = 0;
    DetrixGetStoredDarkCurrent(&start, &end, values);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 10);
    for (int r = 0; r < 12; ++r)
        EXPECT_EQ(values[r], r >= 3 && r <= 10 ? 8388608.0f + 100.0f * r : -1.0f) << r;

    // The stamp of the accumulation, and a table that survives going off line.
    EXPECT_EQ(DetrixDarkCurrentElapsedTime(), 0.0);
    clock.Advance(5000);
    EXPECT_EQ(DetrixDarkCurrentElapsedTime(), 5.0);
    // Going off line keeps the table, but the dark calls then return -1.
    DetrixPutOffLine();
    DetrixGetStoredDarkCurrent(&start, &end, values);
    EXPECT_EQ(values[7], 8388608.0f + 700.0f);
    EXPECT_EQ(DetrixAccumulateDarkCurrent(3), -1);
    EXPECT_EQ(DetrixDarkCurrent(5, 3), -1);
    DetrixClearDarkCurrent();
    DetrixGetStoredDarkCurrent(&start, &end, values);
    EXPECT_EQ(values[7], 0.0f);

    // A single range: its own entry and no stamp.
    ModuleState().onLine = 1;
    clock.Advance(3000);
    ASSERT_EQ(DetrixDarkCurrent(6, 1), 1);
    DetrixGetStoredDarkCurrent(&start, &end, values);
    EXPECT_EQ(values[6], 8388608.0f + 600.0f);
    EXPECT_EQ(DetrixDarkCurrentElapsedTime(), 8.0);
    // With conversions silent, a single range gives -3 and range 2 is refused by the range setter
    // with -2. The accumulation passes the first range's -3 through, since a missed reply leaves
    // the head on line.
    head.override = [](const std::string& c) { return c == "ADC\r" ? Quiet() : Silent(); };
    EXPECT_EQ(DetrixDarkCurrent(6, 1), -3);
    EXPECT_EQ(DetrixDarkCurrent(2, 1), -2);
    EXPECT_EQ(DetrixAccumulateDarkCurrent(1), -3);
}

// The dark table has 10 entries, so at most 10 ranges fit. The call returns the end asked for
// whether or not the pair was kept.
TEST_F(DetrixTest, AllowedRangesKeepTheDarkTableInBounds) {
    struct Case {
        int start, end;
        bool kept;
    };
    for (const Case& c : {Case{0, 9, true}, Case{2, 2, true}, Case{0, 10, false}, Case{5, 3, false},
                          Case{-1, 4, false}, Case{1, 11, false}, Case{3, 10, true}}) {
        DetrixSetMinMaxAllowedRange(3, 10);
        EXPECT_EQ(DetrixSetMinMaxAllowedRange(c.start, c.end), c.end);
        EXPECT_EQ(ModuleState().rangeStart, c.kept ? c.start : 3) << c.start << ".." << c.end;
        EXPECT_EQ(ModuleState().rangeEnd, c.kept ? c.end : 10) << c.start << ".." << c.end;
    }
}

// A light whose voltage at the input is multiplied by 10^range, clipped to the converter.
std::function<int(int, bool)> Light(double volts) {
    // For 2e-5 V: range 5 gives 2 V, that is 1677721 counts, and the mean 2^23 + 1677721 lies
    // between the default thresholds. Range 6 clips at the top, and range 4 falls under the lower
    // threshold.
    return [volts](int range, bool open) {
        const double v = std::clamp(open ? volts * std::pow(10.0, range) : 0.0, -10.0, 10.0);
        return std::clamp(static_cast<int>(v / kVoltsPerCount), kAdcMinCount, kAdcMaxCount);
    };
}

// Changes are counted as range commands sent during the call. From 10, a 2e-5 V light steps down
// through 9, 8, 7, 6 and 5, which makes five changes.
TEST_F(DetrixTest, AutoRange) {
    struct Case {
        const char* name;
        double volts;
        int startRange;
        int result;
        int changes;
    };
    const Case cases[] = {
        {"within at once", 2e-5, 5, 5, 0},
        {"too strong at the lowest range", 1.0, 3, 3, 0},
        {"too strong", 2e-5, 10, 5, 5},
        {"too weak", 2e-5, 3, 5, 2},
        {"weak even at the highest", 1e-12, 8, 10, 2},
        {"too strong even at the lowest", 1.0, 5, -6, 2},
        {"too weak at the highest already", 1e-12, 10, -6, 0},
    };
    for (const Case& c : cases) {
        head.convert = Light(c.volts);
        ASSERT_EQ(DetrixSetRange(c.startRange), 1);
        Taken();
        EXPECT_EQ(DetrixAutoRange(1), c.result) << c.name;
        const Record r = Taken();
        EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const std::string& s) { return s.rfind("RNG ", 0) == 0; }),
                  c.changes)
            << c.name;
        // The shutter is opened and left open for every reading.
        EXPECT_EQ(std::count(r.begin(), r.end(), "SHU C\r"), 0) << c.name;
    }

    // A head that swings between too strong and too weak gives up after 20 changes.
    head.convert = [](int range, bool) { return range % 2 ? 8000000 : -8000000; };
    ASSERT_EQ(DetrixSetRange(6), 1);
    EXPECT_EQ(DetrixAutoRange(1), -5);

    // The first measurement fails, giving -2 before any range change.
    head.override = [](const std::string& c) { return c == "ADC\r" ? Quiet() : Silent(); };
    EXPECT_EQ(DetrixAutoRange(1), -2);
    int reads = 0;
    // Only the first conversion answers. At range 8 the 1 V light is too strong, range 7 is set,
    // and its measurement fails with -4.
    head.override = [&](const std::string& c) { return c == "ADC\r" && reads++ ? Quiet() : Silent(); };
    head.convert = Light(1.0);
    ASSERT_EQ(DetrixSetRange(8), 1);
    EXPECT_EQ(DetrixAutoRange(1), -4);
    // The range stays 7 from the case before. Too strong again, so setting range 6 is tried, and
    // its silence gives -3.
    head.override = [](const std::string& c) { return c.rfind("RNG ", 0) == 0 ? Quiet() : Silent(); };
    EXPECT_EQ(DetrixAutoRange(1), -3);
    // Off line the call gives -1 and clears the range.
    ModuleState().onLine = 0;
    ModuleState().range = 4;
    EXPECT_EQ(DetrixAutoRange(1), -1);
    EXPECT_EQ(ModuleState().range, 0);
}

// The threshold setters return the value they store.
TEST_F(DetrixTest, ConverterFacts) {
    EXPECT_EQ(DetrixGetGainCorrection(5), 1e-5f);
    EXPECT_EQ(DetrixGetGainCorrection(0), 1.0f);
    EXPECT_EQ(DetrixGetADCOffset(), 8388608);
    float minV, maxV, vpc;
    int bits, offset, minCount, maxCount;
    DetrixGetADCInfo(&minV, &maxV, &bits, &offset, &vpc, &minCount, &maxCount);
    EXPECT_EQ(minV, -10.0f);
    EXPECT_EQ(maxV, 10.0f);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(offset, 8388608);
    EXPECT_EQ(vpc, 20.0f / 16777216.0f);
    EXPECT_EQ(minCount, -8388608);
    EXPECT_EQ(maxCount, 8388607);
    EXPECT_EQ(DetrixSetAutoRangeThresholdUpper(123), 123);
    EXPECT_EQ(DetrixSetAutoRangeThresholdLower(45), 45);
}

TEST_F(DetrixTest, DemoHead) {
    ModuleState().onLine = 0;
    DetrixSetDemoMode(1);
    DetrixSetDemoModeConstantReading(1);
    // Demo mode opens no port and is on line at once.
    ASSERT_EQ(DetrixPutOnLine(4), 1);
    EXPECT_EQ(DetrixHandshake(), 1);
    int counts = 0;
    // Range 0 before any range was set reads the range-3 voltage: trunc(0.0001 / (20 / 2^24)) = 83.
    EXPECT_EQ(DetrixReadADC(&counts, 0), 1);
    EXPECT_EQ(counts, 83);
    ASSERT_EQ(DetrixSetRange(10), 1);
    // The demo head answers the range query with the range it holds.
    EXPECT_EQ(DetrixGetRange(), 10);
    EXPECT_EQ(DetrixReadADC(&counts, 0), 1);
    EXPECT_EQ(counts, 1090);
    // Mode 2 leaves the shutter open, so the query reports 1 and the reading uses the open
    // voltage.
    EXPECT_EQ(DetrixReadADC(&counts, 2), 1);
    EXPECT_EQ(DetrixGetShutter(), 1);
    EXPECT_EQ(counts, 4194);  // 0.005 V
    // The demo head's auto range keeps the range without measuring.
    EXPECT_EQ(DetrixAutoRange(3), 10);

    // Without constant reading: times rand() / 32767.
    DetrixSetDemoModeConstantReading(0);
    // Seeding twice makes the rand() the reading draws equal to r.
    win::srand(7);
    const int r = win::rand();
    win::srand(7);
    EXPECT_EQ(DetrixReadADC(&counts, 3), 1);
    EXPECT_EQ(counts, static_cast<int>(0.005 * (r / 32767.0) / kVoltsPerCount));
    EXPECT_TRUE(Taken().empty()) << "the demo head has no line";
    // In demo mode going off line closes nothing and returns 0.
    EXPECT_EQ(DetrixPutOffLine(), 0);
    DetrixSetDemoMode(0);
}

TEST_F(DetrixTest, LastCommandAndReplyAndTheHelpers) {
    // The scripted head's range makes the reply "7\r\n".
    head.range = 7;
    DetrixGetRange();
    char text[1000];
    CopyLastCommand(text);
    EXPECT_STREQ(text, "RNG\r");
    CopyLastReply(text);
    EXPECT_STREQ(text, "7\r\n");
    EXPECT_EQ(TestOnLine(), 1);
    ModuleState().onLine = 0;
    EXPECT_EQ(TestOnLine(), -1);
    EXPECT_EQ(GetDemoMode(), 0);
}

TEST_F(DetrixTest, DelayWaitsOnTheClockOrSleeps) {
    clock.ClearRecords();
    // Above 200 ms the delay is one sleep of the full length.
    Delay(300);
    EXPECT_EQ(clock.Pauses(), (std::vector<uint32_t>{300}));
    clock.ClearRecords();
    const uint64_t t0 = win::GetTickCount64();
    // At 200 ms the delay waits on the tick count until exactly 200 ms have passed.
    Delay(200);
    EXPECT_EQ(win::GetTickCount64() - t0, 200u);
}

}  // namespace
