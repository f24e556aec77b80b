// The exports' commands, pauses, reads (n, t, k) and codes over a scripted line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <algorithm>
#include <string>
#include <vector>

#include "monochromator/monqar.h"
#include "monqar_codec.h"
#include "monqar_line.h"
#include "monqar_state.h"
#include "platform/win/time_source.h"

namespace {

using namespace monqar;
using Record = std::vector<std::string>;

// Answers by command; a command without an answer times out.
class ScriptedMonochromator : public Line {
public:
    // The command is recorded before the write fails, so a failed write still shows in the record.
    // An answer is used once unless its command is in repeat.
    bool Send(const char* command) override {
        record.push_back(command);
        if (failWrites) return false;
        auto it = answers.find(command);
        pending = it == answers.end() ? std::nullopt : std::optional<std::string>(it->second);
        if (it != answers.end() && !repeat.count(command)) answers.erase(it);
        return true;
    }
    // Each read records its n, t and k. The whole pending reply goes to one collector as a single
    // chunk, and a reply that does not complete gives kTimedOut. Clearing pending makes a second
    // read without a new send time out.
    int Receive(char* buffer, ReadSpec spec) override {
        record.push_back("read " + std::to_string(spec.n) + " " + std::to_string(spec.t) + " " + std::to_string(spec.k));
        if (failReads) return kReadFailed;
        if (!pending) return kTimedOut;
        const auto r = Collector(buffer, spec).Append(*pending);
        pending.reset();
        return r ? *r : kTimedOut;
    }
    Record record;
    std::map<std::string, std::string> answers;
    std::set<std::string> repeat;
    std::optional<std::string> pending;
    bool failWrites = false, failReads = false;
};

class MonqarTest : public ::testing::Test {
protected:
    // Each case starts with a blank mirror, the scripted line in place and the port marked on
    // line. TearDown puts the port line back through SetLine(nullptr).
    void SetUp() override {
        Instrument() = Mirror{};
        SetLine(&line);
        Port().onLine = 1;
    }
    void TearDown() override {
        Port().onLine = 0;
        SetLine(nullptr);
        Instrument() = Mirror{};
    }
    // Returns everything sent and read since the last call, then empties the record.
    Record Taken() {
        auto r = line.record;
        line.record.clear();
        return r;
    }
    void Answer(const std::string& command, const std::string& reply) { line.answers[command] = reply; }

    win::SteppedTimeSource clock;
    ScriptedMonochromator line;
};

// The parameters reply: its lines, then others up to its 21.
std::string Parameters(const std::string& lines) {
    // The parameters reader waits for the 21st CR, so "HV:700" lines pad the reply. For example,
    // "SY:1\r" has 1 CR, so 20 lines are added.
    std::string text = lines;
    for (int n = static_cast<int>(std::count(lines.begin(), lines.end(), '\r')); n < 21; ++n) text += "HV:700\r";
    return text;
}

// Every answer repeats, so a command can be answered in more than one case. Averages of 30 set t =
// 30 for "@RV 1" and "@RD". The buffer holds the parameters reader's 300 characters plus one.
TEST_F(MonqarTest, EveryReaderReadsItsCountTimeAndLines) {
    for (const auto& [command, reply] : std::map<std::string, std::string>{
             {"@RS\r", "HELLO\r"}, {"@SY 1\r", "@SY 1\r"}, {"@SY\r", "@SY 1\r"}, {"@RV\r", "-850\r"},
             {"@RV 1\r", "-100\r"}, {"@RD\r", "1234\r"}, {"@ST\r", "@A\r"}, {"@TR\r", "12:34:56\r"},
             {"@PM\r", Parameters("SY:1\r")}}) {
        Answer(command, reply);
        line.repeat.insert(command);
    }
    Instrument().averages[0] = 30;
    Instrument().recordFormat = 1;
    char buffer[301];
    struct Case {
        const char* name;
        std::function<void()> call;
        Record taken;
    };
    const Case cases[] = {
        {"reset", [] { MonqarReset(); }, {"@RS\r", "read 6 8 1"}},
        {"set type", [] { MonqarSetSystemType(1); }, {"@SY 1\r", "read 10 10 1"}},
        {"get type", [] { MonqarGetSystemType(); }, {"@SY\r", "read 10 10 1"}},
        {"high voltage", [] { MonqarReadHighVoltage(); }, {"@RV\r", "read 20 10 1"}},
        {"DAC, averages 30", [] { MonqarReadHVDAC(); }, {"@RV 1\r", "read 20 30 1"}},
        {"reading, averages 30", [] { MonqarReadDetector(); }, {"@RD\r", "read 20 30 1"}},
        {"status", [] { MonqarSystemStatus(); }, {"@ST\r", "read 5 5 1"}},
        {"clock", [] { std::free(MonqarSystemClock()); }, {"@TR\r", "read 15 2 1"}},
        {"parameters", [] { std::free(MonqarSystemParameters()); }, {"@PM\r", "read 300 4 21"}},
        {"parameters 2", [&] { MonqarSystemParameters2(buffer); }, {"@PM\r", "read 300 4 21"}},
        {"direct", [&] { MonqarDirectWrite("@XY\r"); MonqarDirectRead(buffer); }, {"@XY\r", "read 99 5 21"}},
        {"auto-subtract", [] { MonqarAutoSubtract(); }, {"@AS\r", "@RV 1\r", "read 20 30 1"}},
    };
    for (const Case& c : cases) {
        clock.ClearRecords();
        c.call();
        EXPECT_EQ(Taken(), c.taken) << c.name;
        // Every command goes out after a 150-ms pause.
        size_t commands = 0;
        // Any entry not starting "read " is a command, and each command must come with exactly one
        // 150-ms pause.
        for (const auto& t : c.taken) commands += t.rfind("read ", 0) != 0;
        const auto pauses = clock.Pauses();
        EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 150u), static_cast<long>(commands)) << c.name;
    }
    // With averages of 10, below 26, the reading waits 20 seconds.
    Instrument().averages[0] = 10;
    MonqarReadDetector();
    EXPECT_EQ(Taken(), (Record{"@RD\r", "read 20 20 1"}));
    // The parameters settle 1.1 s after the command.
    clock.ClearRecords();
    MonqarSystemParameters2(buffer);
    EXPECT_EQ(clock.Pauses(), (std::vector<uint32_t>{150, 1100}));
}

// Type 1's limits make 1200 nm and a second wavelength of 200 fall outside, so nothing is sent for
// them. SetHighVoltage returns the volts sent. SetAverages returns the count asked for, even when
// "@AV1" goes out. Out-of-range values, a null peak array, ten offsets and direct commands of the
// wrong length send nothing.
TEST_F(MonqarTest, CommandsWithoutReplies) {
    Instrument().systemType = 1;
    Instrument().limits = LimitsOfType(1);
    const float peaks[2] = {253.7f, 435.8f};
    const float offsets[2] = {-0.5f, 1.25f};
    struct Case {
        const char* name;
        std::function<int()> call;
        int result;
        Record taken;
    };
    const Case cases[] = {
        {"move", [] { return MonqarSetWavelength(550); }, 1, {"@MV550.000000\r"}},
        {"move past the type's limits", [] { return MonqarSetWavelength(1200); }, 0, {}},
        {"second", [] { return MonqarWavelengthToggle(600); }, 1, {"@R2600\r"}},
        {"second past the limits", [] { return MonqarWavelengthToggle(200); }, 0, {}},
        {"open", [] { return MonqarOpenShutter(); }, 1, {"@OS\r"}},
        {"close", [] { return MonqarCloseShutter(); }, 1, {"@CS\r"}},
        {"lamp on", [] { return MonqarRefLampOn(); }, 1, {"@ON\r"}},
        {"lamp off", [] { return MonqarRefLampOff(); }, 1, {"@OF\r"}},
        {"detector", [] { return MonqarSetDetector(1, 0); }, 1, {"@DT 1 1 0 0\r"}},
        {"detector, bad channel", [] { return MonqarSetDetector(1, 2); }, 0, {}},
        {"high voltage 2000", [] { return MonqarSetHighVoltage(2000, 0); }, 300, {"@HV 300\r"}},
        {"high voltage", [] { return MonqarSetHighVoltage(900, 0); }, 900, {"@HV 900\r"}},
        {"averages", [] { return MonqarSetAverages(10); }, 10, {"@AV10 F\r"}},
        {"averages outside", [] { return MonqarSetAverages(300); }, 300, {"@AV1 F\r"}},
        {"DAC mode 1", [] { return MonqarSetDAC(1, 77); }, 1, {"@NS\r", "@DK77\r"}},
        {"DAC bad value", [] { return MonqarSetDAC(1, 4096); }, 0, {}},
        {"no auto-subtract", [] { return MonqarNoAutoSubtract(1); }, 1, {"@NS\r"}},
        {"range auto", [] { return MonqarSetRange(0, 2); }, 1, {"@RG\r"}},
        {"range fixed", [] { return MonqarSetRange(1, 2); }, 1, {"@RG2 1\r"}},
        {"range bad", [] { return MonqarSetRange(1, 4); }, 0, {}},
        {"format", [] { return MonqarSetRecordFormat(7); }, 1, {"@FM 1\r"}},
        {"linearity", [] { return MonqarSetLinearityCorr(7); }, 1, {"@NL 0\r"}},
        {"rejection filter 900", [] { return MonqarSetRejFilt(900); }, 1, {"@RF590\r"}},
        {"peaks", [&] { return MonqarSetWLPeaks(peaks, 2); },
         1, {"@PK 253.7 435.8   0.0   0.0   0.0   0.0   0.0   0.0   0.0\r"}},
        {"peaks, none", [&] { return MonqarSetWLPeaks(nullptr, 2); }, 0, {}},
        {"offsets", [&] { return MonqarSetWLOffsets(offsets, 2); }, 1, {"@WO 251 12 0 0 0 0 0 0 0\r"}},
        {"offsets, ten", [&] { return MonqarSetWLOffsets(offsets, 10); }, 0, {}},
        {"pair 1", [] { return MonqarSampleByPair1(); }, 1, {"@CP 0 21 1500 466\r"}},
        {"pair 2", [] { return MonqarSampleByPair2(); }, 1, {"@SP 195 17 8 17 2\r"}},
        {"direct, too short", [] { return MonqarDirectWrite("@"); }, -1, {}},
        {"direct, too long", [] { return MonqarDirectWrite(std::string(101, 'x').c_str()); }, -1, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(Taken(), c.taken) << c.name;
    }
    // The mirror keeps what was asked, not what was sent: the rejection filter is 900 although 590
    // went out. highVoltage holds the last call's 900.
    const Mirror& m = Instrument();
    EXPECT_EQ(m.wavelength, 550.0f);
    EXPECT_EQ(m.secondWavelength, 600);
    EXPECT_EQ(m.highVoltage[0], 900);
    EXPECT_EQ(m.averages[0], 10);
    EXPECT_EQ(m.rejectionFilter, 900);
    EXPECT_EQ(m.offsets[1], 1.25f);
    EXPECT_EQ(m.peaks[2], 0.0f);
    EXPECT_EQ(m.recordFormat, 1);
    // Channel 0 reads back 2 after the fixed range and 4 after auto range. The DAC set in mode 1
    // reads back as -77. Channel 2 for GetDAC and channel 3 for GetRefLamp fall outside the two
    // channels.
    EXPECT_EQ(MonqarGetRange(0), 2);
    MonqarSetRange(0, 2);
    EXPECT_EQ(MonqarGetRange(0), 4);
    EXPECT_EQ(MonqarGetDAC(0), -77);
    EXPECT_EQ(MonqarGetDAC(2), 4096);
    EXPECT_EQ(MonqarGetRefLamp(0), 0);
    EXPECT_EQ(MonqarGetRefLamp(3), -1);
    // Speeds 0..2 are accepted and 3 is refused. Speed 2 then shows as the "S" suffix of the next
    // averages command.
    EXPECT_EQ(MonqarSetTimeConstSpeed(0, 2), 1);
    EXPECT_EQ(MonqarSetTimeConstSpeed(0, 3), 0);
    EXPECT_EQ(MonqarGetTimeConstSpeed(0), 2);
    Taken();
    MonqarSetAverages(20);
    EXPECT_EQ(Taken(), (Record{"@AV20 S\r"}));
    EXPECT_EQ(MonqarGetWavelength(), 550.0f);
}

// Format 1 takes the whole reply, and format 0 takes the number after the wavelength; a format-0
// reply with one field fails. Codes from 9000000 up pass through. A not-ready reply is sent once
// more, and a second not-ready or an error code then fails. Without a reply there is only one
// send.
TEST_F(MonqarTest, ReadingsRetryOnceAndPassErrorCodes) {
    struct Case {
        const char* name;
        int format;
        std::vector<std::string> replies;  // to successive "@RD"
        int result;
        int reads;
    };
    const Case cases[] = {
        {"format 1", 1, {"123456\r"}, 123456, 1},
        {"format 0", 0, {"  550.000 4321\r"}, 4321, 1},
        {"format 0, short", 0, {"550\r"}, kReadingFailed, 1},
        {"error code", 1, {"9000123\r"}, 9000123, 1},
        {"error code, format 0", 0, {"9000123\r"}, 9000123, 1},
        {"not ready, then ready", 1, {"8000000\r", "777\r"}, 777, 2},
        {"not ready twice", 1, {"8000000\r", "8000000\r"}, kReadingFailed, 2},
        {"not ready, then an error", 1, {"8000000\r", "9100000\r"}, kReadingFailed, 2},
        {"garbled", 1, {"#$%\r"}, kReadingFailed, 1},
        {"silent", 1, {}, kReadingFailed, 1},
    };
    for (const Case& c : cases) {
        Instrument().recordFormat = c.format;
        size_t next = 0;
        line.answers.clear();
        line.repeat.clear();
        // Successive replies to "@RD", one set up after each send.
        const auto replies = c.replies;
        int reads = 0;
        // Answers are used once, so the next "@RD" reply has to be queued after each send.
        auto answerNext = [&] {
            if (next < replies.size()) line.answers["@RD\r"] = replies[next++];
        };
        answerNext();
        class Chained : public Line {
        public:
            Chained(ScriptedMonochromator* l, std::function<void()> more, int* reads)
                : l_(l), more_(std::move(more)), reads_(reads) {}
            // reads counts sends; each send also queues the next scripted reply.
            bool Send(const char* c) override {
                ++*reads_;
                const bool ok = l_->Send(c);
                more_();
                return ok;
            }
            int Receive(char* b, ReadSpec s) override { return l_->Receive(b, s); }

        private:
            ScriptedMonochromator* l_;
            std::function<void()> more_;
            int* reads_;
        } chained(&line, answerNext, &reads);
        SetLine(&chained);
        EXPECT_EQ(MonqarReadDetector(), c.result) << c.name;
        EXPECT_EQ(reads, c.reads) << c.name;
        SetLine(&line);
    }
    // With the port off line, the reading fails without sending anything.
    Port().onLine = 0;
    EXPECT_EQ(MonqarReadDetector(), kReadingFailed);
}

// A reply without a number gives -1, and a good one is stored in the mirror for that channel. Type
// 7 and a reply without "@SY" both give 0. The answer is used once, so the third "@SY" meets
// silence and gives -1.
TEST_F(MonqarTest, NoNumberIsNoValue) {
    Answer("@RV\r", "?!\r");
    EXPECT_EQ(MonqarReadHighVoltage(), -1);
    Answer("@RV 1\r", "--\r");
    EXPECT_EQ(MonqarReadHVDAC(), -1);
    Answer("@RV\r", "-850\r");
    EXPECT_EQ(MonqarReadHighVoltage(), 850);
    EXPECT_EQ(MonqarGetHighVoltage(0), 850);
    Answer("@RV 1\r", "-4000\r");
    EXPECT_EQ(MonqarReadHVDAC(), 4000);
    EXPECT_EQ(MonqarGetDAC(0), 4000);
    Answer("@ST\r", "@\r");
    EXPECT_EQ(MonqarSystemStatus(), -1);
    Answer("@SY\r", "@SY 7\r");
    EXPECT_EQ(MonqarGetSystemType(), 0);
    Answer("@SY\r", "nothing\r");
    EXPECT_EQ(MonqarGetSystemType(), 0);
    EXPECT_EQ(MonqarGetSystemType(), -1) << "silent";
}

// Each case answers the three commands of the settings read. RF:5905 is expected as a filter of
// 590, and a wavelength of 900 is outside type 2's limit of 800. In every failing case the
// mirror's system type stays 0.
TEST_F(MonqarTest, SettingsFromTheParameters) {
    const std::string good = "SY:2\rTC:1\rAVG:16\rRF:5905\rWL:550.5\r";
    struct Case {
        const char* name;
        std::string parameters;
        int result;
    };
    const Case cases[] = {
        {"all keys", good, 1},
        {"type outside", "SY:3\rTC:1\rAVG:16\rRF:5905\rWL:550.5\r", 0},
        {"speed outside", "SY:2\rTC:3\rAVG:16\rRF:5905\rWL:550.5\r", 0},
        {"averages outside", "SY:2\rTC:1\rAVG:0\rRF:5905\rWL:550.5\r", 0},
        {"wavelength outside the type's", "SY:2\rTC:1\rAVG:16\rRF:5905\rWL:900\r", 0},
        {"key missing", "SY:2\rTC:1\rAVG:16\rWL:550.5\r", 0},
    };
    for (const Case& c : cases) {
        Instrument() = Mirror{};
        Answer("@RV\r", "-700\r");
        Answer("@PM\r", Parameters(c.parameters));
        Answer("@RV 1\r", "-12\r");
        EXPECT_EQ(MonqarGetSettings(), c.result) << c.name;
        if (c.result) {
            const Mirror& m = Instrument();
            EXPECT_EQ(m.systemType, 2);
            EXPECT_EQ(m.limits.max, 800);
            EXPECT_EQ(m.timeConstSpeed[0], 1);
            EXPECT_EQ(m.averages[0], 16);
            EXPECT_EQ(m.rejectionFilter, 590);
            EXPECT_EQ(m.wavelength, 550.5f);
            EXPECT_EQ(m.dacValue[0], 12);
        } else {
            EXPECT_EQ(Instrument().systemType, 0) << c.name;
        }
        Taken();
    }
}

// A failed write returns 0 and takes the port off line. Later calls send nothing, GetWavelength
// gives -1 and a direct write returns 0 until onLine is 1 again. A failed read also takes the port
// off line.
TEST_F(MonqarTest, AFailedWriteOrReadClosesThePort) {
    line.failWrites = true;
    EXPECT_EQ(MonqarOpenShutter(), 0);
    EXPECT_EQ(Port().onLine, 0);
    EXPECT_EQ(MonqarCloseShutter(), 0);
    EXPECT_TRUE(Taken().size() == 1) << "off line: nothing more is sent";
    EXPECT_EQ(MonqarGetWavelength(), -1.0f);
    EXPECT_EQ(MonqarDirectWrite("@OS\r"), 0);
    line.failWrites = false;
    Port().onLine = 1;
    EXPECT_EQ(MonqarDirectWrite("@OS\r"), 1);
    line.failReads = true;
    EXPECT_EQ(MonqarReadHighVoltage(), -1);
    EXPECT_EQ(Port().onLine, 0);
    // The reset goes out also off line, and puts the instrument on line.
    line.failReads = false;
    Answer("@RS\r", "HELLO\r");
    // The reset returns 0 here because no port is open.
    EXPECT_EQ(MonqarReset(), 0) << "no port is open";
}

// The check reading after "@HV" waits 20 seconds although averages[0] is 40, and averages[0] stays
// 40 afterward. The "@RD" answer was used once, so the second check gets no reply and the call
// returns 0.
TEST_F(MonqarTest, HighVoltageCheckReadsWithOneAverage) {
    Instrument().averages[0] = 40;
    Instrument().recordFormat = 1;
    Answer("@RD\r", "1000\r");
    EXPECT_EQ(MonqarSetHighVoltage(2000, 1), 300);
    EXPECT_EQ(Taken(), (Record{"@HV 300\r", "@RD\r", "read 20 20 1"}));
    EXPECT_EQ(Instrument().averages[0], 40);
    EXPECT_EQ(MonqarSetHighVoltage(800, 1), 0) << "the check reading failed";
    EXPECT_EQ(Instrument().averages[0], 40);
}

}  // namespace
