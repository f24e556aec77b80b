// The driver against the simulated monochromator on a pseudo-terminal, on a
// process clock twenty times faster than real time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include "monochromator/monqar.h"
#include "monochromator_sim/monochromator.h"
#include "monqar_codec.h"
#include "monqar_state.h"
#include "platform/win/time_source.h"
#include "sim/com_port.h"
#include "sim/peer_process.h"

namespace {

namespace fs = std::filesystem;
// Every connection and extraction in these tests uses this port number, which sim::MapComPort
// points at a simulator's device path.
constexpr int kPort = 14;

// Each test starts from an empty driver mirror and an open line to its own simulator, and TearDown
// closes that line.
class MonqarPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // The mirror is cleared before connecting so that values left by an earlier test cannot
        // answer a getter here.
        monqar::Instrument() = monqar::Mirror{};
        // The mapping must exist before MonqarEstablishComm(kPort), which opens the port by
        // number.
        sim::MapComPort(kPort, mono.Path());
        ASSERT_EQ(MonqarEstablishComm(kPort), 1);
    }
    void TearDown() override { MonqarCloseComm(); }
    // Counts exact matches in the peer's command record, so the string must include the trailing
    // carriage return, as in "@RD\r".
    size_t Count(const std::string& command) {
        const auto c = mono.Peer().Commands();
        return static_cast<size_t>(std::count(c.begin(), c.end(), command));
    }

    // As a member, the clock is constructed before mono and destroyed after it, so it covers
    // SetUp, the test body and TearDown.
    win::FastTimeSource clock{20};
    sim::Monochromator mono{sim::Monochromator::Options{20, "", nullptr}};
};

TEST_F(MonqarPeer, ResetsTakesItsTypeMovesAndReadsInBothFormats) {
    const serial::LineSettings line = mono.Peer().Line();
    EXPECT_EQ(line.baud, 9600u);
    EXPECT_EQ(line.dataBits, 7);
    EXPECT_EQ(line.parity, serial::Parity::Even);
    EXPECT_EQ(line.stopBits, serial::StopBits::One);

    EXPECT_EQ(MonqarReset(), 1);
    EXPECT_EQ(MonqarSetSystemType(2), 1);
    EXPECT_EQ(MonqarGetSystemType(), 2);
    // A refused wavelength returns 0 and must not move the instrument; the snapshot below still
    // shows 550.
    EXPECT_EQ(MonqarSetWavelength(900), 0) << "past type 2's 800 nm";
    EXPECT_EQ(MonqarSetWavelength(550), 1);
    EXPECT_EQ(MonqarOpenShutter(), 1);
    EXPECT_EQ(MonqarSetHighVoltage(900, 0), 900);
    EXPECT_EQ(MonqarSetAverages(4), 4);
    // Format 1 is read first, then 0, and each reading must equal the simulator's own value.
    for (int format : {1, 0}) {
        EXPECT_EQ(MonqarSetRecordFormat(format), 1);
        const int reading = MonqarReadDetector();
        EXPECT_EQ(reading, mono.Reading()) << format;
        EXPECT_GT(reading, 1000) << format;
    }
    const auto s = mono.Snapshot();
    EXPECT_EQ(s.wavelength, 550.0f);
    EXPECT_TRUE(s.shutter);
    EXPECT_EQ(s.highVoltage[0], 900);
    EXPECT_EQ(s.averages[0], 4);
    EXPECT_EQ(MonqarReadHighVoltage(), 900);
    EXPECT_EQ(MonqarSystemStatus(), 0);
    // Ownership of the returned text passes to the caller, who releases it with std::free.
    char* clockText = MonqarSystemClock();
    ASSERT_NE(clockText, nullptr);
    EXPECT_EQ(std::strlen(clockText), 9u);
    std::free(clockText);
    // No command sent during the whole sequence was refused by the simulator.
    EXPECT_TRUE(mono.Unknown().empty());
}

TEST_F(MonqarPeer, NotReadyIsAskedOnceMoreAndErrorsPassUnchanged) {
    ASSERT_EQ(MonqarReset(), 1);
    MonqarSetRecordFormat(1);
    struct Case {
        std::vector<int> codes;
        int result;
        size_t asked;
    };
    const int reading = mono.Reading();
    // A single 8000000 makes the driver ask again and return the real reading after two @RD.
    // 9000123 is returned unchanged after one. A second code after a not-ready, whether 8000000 or
    // 9500000, gives kReadingFailed with no third request.
    for (const Case& c : {Case{{8000000}, reading, 2}, Case{{9000123}, 9000123, 1},
                          Case{{8000000, 8000000}, monqar::kReadingFailed, 2},
                          Case{{8000000, 9500000}, monqar::kReadingFailed, 2}}) {
        // Clearing the record makes Count see only this case's requests.
        mono.Peer().ClearRecord();
        mono.QueueReadingCodes(c.codes);
        EXPECT_EQ(MonqarReadDetector(), c.result) << c.codes[0];
        EXPECT_EQ(Count("@RD\r"), c.asked) << c.codes[0];
    }
}

TEST_F(MonqarPeer, SettingsFromTheInstrument) {
    ASSERT_EQ(MonqarReset(), 1);
    ASSERT_EQ(MonqarSetSystemType(1), 1);
    MonqarSetTimeConstSpeed(0, 1);
    MonqarSetAverages(16);
    MonqarSetRejFilt(600);
    MonqarSetWavelength(700);
    MonqarSetDAC(1, 42);
    // Clearing the mirror forces MonqarGetSettings to fill every field from the instrument's
    // replies rather than from what the setters stored.
    monqar::Instrument() = monqar::Mirror{};
    EXPECT_EQ(MonqarGetSettings(), 1);
    const monqar::Mirror& m = monqar::Instrument();
    EXPECT_EQ(m.systemType, 1);
    EXPECT_EQ(m.timeConstSpeed[0], 1);
    EXPECT_EQ(m.averages[0], 16);
    EXPECT_EQ(m.rejectionFilter, 600);
    EXPECT_EQ(m.wavelength, 700.0f);
    EXPECT_EQ(m.dacValue[0], 42);
    // The test never set this voltage, so the 700 comes from the instrument's own state.
    EXPECT_EQ(m.highVoltage[0], 700);
    // A type the instrument should not have is refused.
    mono.SetSystemType(3);
    // A system type outside those the driver accepts makes the whole settings read fail with 0.
    EXPECT_EQ(MonqarGetSettings(), 0);
}

TEST_F(MonqarPeer, SilentHungUpAndOverLong) {
    // The simulator drops every command with this prefix. A reset then fails with 0, and a
    // detector read returns kReadingFailed.
    mono.SetUnanswered("@RS");
    EXPECT_EQ(MonqarReset(), 0);
    mono.SetUnanswered("@RD");
    EXPECT_EQ(MonqarReadDetector(), monqar::kReadingFailed);
    mono.SetUnanswered(std::nullopt);
    // A reply longer than its reader's 15 characters keeps 15.
    mono.Peer().SetHandler([&](const std::string& c) -> std::optional<sim::Reply> {
        if (c == "@TR\r") return sim::Reply(std::string(200, '1') + "\r");
        return mono.Answer(c);
    });
    char* text = MonqarSystemClock();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), std::string(15, '1'));
    std::free(text);
    // An unreadable reply gives -1. Once replies are clean again, the next read works, so a
    // garbled reply does not end the connection.
    mono.Peer().SetGarbled(true);
    EXPECT_EQ(MonqarReadHighVoltage(), -1);
    mono.Peer().SetGarbled(false);
    EXPECT_EQ(MonqarReadHighVoltage(), 700);

    // After the peer hangs up, commands fail and the driver closes its port; the handle is left as
    // INVALID_HANDLE_VALUE.
    mono.Peer().HangUp();
    EXPECT_EQ(MonqarOpenShutter(), 0);
    EXPECT_EQ(MonqarGetWavelength(), -1.0f) << "off line";
    EXPECT_EQ(monqar::Port().handle, win::INVALID_HANDLE_VALUE);
}

// The words of the extraction file, from the peer's EPROM image.
std::vector<std::string> ExpectedLines(int type) {
    // The type's 256-byte blocks are joined into one table, so indices run on across block
    // boundaries.
    std::vector<uint8_t> table;
    const monqar::BlockSpan blocks = monqar::BlocksOfType(type);
    for (int b = blocks.first; b <= blocks.last; ++b)
        for (int i = 0; i < 256; ++i) table.push_back(sim::MonochromatorModel::EpromByte(b, i));
    struct Pass {
        int first, last, skip;
    };
    // Each type has two passes; types 1 and 2 read the same range twice. Each pass steps by 2 from
    // 218 to 408, which is 96 words. Dropping the skip leaves 95, and the two passes give 190
    // words.
    const Pass passes[3][2] = {{{218, 408, 370}, {218, 408, 370}},
                               {{163, 353, 315}, {163, 353, 315}},
                               {{182, 372, 334}, {451, 641, 603}}};
    std::vector<std::string> lines = {"EXTRACTED Orvane Monqar NonLinearity Correction Values V1.0"};
    // n runs on across both passes, so the 19-word grouping continues from one pass into the next.
    int n = 0;
    for (const Pass& p : passes[type - 1])
        for (int k = p.first; k <= p.last; k += 2) {
            if (k == p.skip) continue;
            // Little-endian word: byte k-1 is the low byte and byte k the high one, so 0x34 then
            // 0x12 gives 4660.
            lines.push_back(std::to_string(table[k] * 256 + table[k - 1]));
            // 190 words give 10 "5000" lines. With the header, that makes the 201 lines checked
            // below.
            if (++n % 19 == 0) lines.push_back("5000");
        }
    return lines;
}

std::vector<std::string> FileLines(const fs::path& path) {
    // The file is read in binary so that "\r\n" arrives unchanged for the split below.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    std::vector<std::string> lines;
    // Only text ended by "\r\n" becomes a line; anything after the last "\r\n" is dropped.
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// An extraction from a monochromator of its own, set up by `prepare`.
int Extract(int type, const fs::path& file, const std::function<void(sim::MonochromatorModel&)>& prepare = nullptr) {
    // The extraction uses its own simulator, separate from the fixture's, and remaps kPort to it
    // on each call.
    sim::Monochromator mono{sim::Monochromator::Options{20, "", nullptr}};
    if (prepare) prepare(mono);
    sim::MapComPort(kPort, mono.Path());
    // The driver opens the port by number itself and returns its own result code, where 0 is
    // success.
    return MonqarEPROMEXTRACT(type, file.c_str(), kPort);
}

TEST_F(MonqarPeer, EpromExtractionOfEachType) {
    // The fixture's connection is closed first so that the extraction can open the port itself.
    MonqarCloseComm();
    const fs::path file = fs::temp_directory_path() / ("monqar-eprom-" + std::to_string(::getpid()) + ".txt");
    for (int type = 1; type <= 3; ++type) {
        ASSERT_EQ(Extract(type, file), 0) << type;
        const auto lines = FileLines(file);
        EXPECT_EQ(lines, ExpectedLines(type)) << type;
        EXPECT_EQ(lines.size(), 201u);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "5000"), 10);
        // The extraction leaves the port closed whether or not a connection was open before.
        EXPECT_EQ(monqar::Port().handle, win::INVALID_HANDLE_VALUE) << "closed afterwards";
    }
    fs::remove(file);
}

TEST_F(MonqarPeer, EpromExtractionFailures) {
    MonqarCloseComm();
    const fs::path file = fs::temp_directory_path() / ("monqar-eprom-f-" + std::to_string(::getpid()) + ".txt");
    ::setenv("STATION_COM15", "/dev/no-such-port", 1);
    // Ports 0 and 100 are refused with 1. Port 15 is mapped to a device that does not exist, which
    // also gives 1.
    EXPECT_EQ(MonqarEPROMEXTRACT(1, file.c_str(), 0), 1);
    EXPECT_EQ(MonqarEPROMEXTRACT(1, file.c_str(), 100), 1);
    EXPECT_EQ(MonqarEPROMEXTRACT(1, file.c_str(), 15), 1);
    // Codes by failing step: 2 for an unknown type, 4 for an unanswered reset, 5 for a short block
    // and 6 when the file cannot be created.
    EXPECT_EQ(Extract(4, file), 2);
    EXPECT_EQ(Extract(1, file, [](sim::MonochromatorModel& m) { m.SetUnanswered("@RS"); }), 4);
    const auto shortBlock = [](sim::MonochromatorModel& m) { m.SetShortBlock(31); };
    EXPECT_EQ(Extract(1, file, shortBlock), 5);
    // Type 2 reads none of block 31, so shortening that block leaves its extraction at 0.
    EXPECT_EQ(Extract(2, file, shortBlock), 0) << "block 31 is not type 2's";
    const fs::path folder = fs::temp_directory_path() / ("monqar-no-folder-" + std::to_string(::getpid()));
    EXPECT_EQ(Extract(2, folder / "x.txt"), 6);
    fs::remove(file);
}

// A pseudo-terminal keeps 8 data bits without parity and refused the 7E1 a
// second time; the line is reopened as a reconnecting station does.
TEST_F(MonqarPeer, TheLineOpensAgainAndAgainOnTheSamePseudoTerminal) {
    ASSERT_EQ(MonqarReset(), 1);
    for (int again = 0; again < 2; ++again) {
        // Closing reports a non-zero result while a line is open.
        EXPECT_NE(MonqarCloseComm(), 0);
        ASSERT_EQ(MonqarEstablishComm(kPort), 1) << again;
        // Each reopen sets the pseudo-terminal to the instrument's line settings again.
        EXPECT_EQ(mono.Peer().Line(), sim::MonochromatorModel::kLine);
        EXPECT_EQ(MonqarReset(), 1) << again;
    }
    MonqarCloseComm();
    const fs::path file = fs::temp_directory_path() / ("monqar-again-" + std::to_string(::getpid()) + ".txt");
    // An extraction opens and closes the port itself, even after the fixture's connections on the
    // same device.
    EXPECT_EQ(MonqarEPROMEXTRACT(1, file.c_str(), kPort), 0) << "after an earlier connection on the same line";
    EXPECT_EQ(FileLines(file), ExpectedLines(1));
    EXPECT_EQ(MonqarEPROMEXTRACT(2, file.c_str(), kPort), 0);
    EXPECT_EQ(FileLines(file), ExpectedLines(2));
    fs::remove(file);
}

// The monochromator answers at 9600 7E1 only.
TEST_F(MonqarPeer, AtAnotherLineSettingTheInstrumentDoesNotAnswer) {
    struct Case {
        win::DWORD baud;
        unsigned char byteSize, parity;
        int reset;
    };
    const Case cases[] = {{9600, 8, win::NOPARITY, 0},
                          {9600, 7, win::ODDPARITY, 0},
                          {19200, 7, win::EVENPARITY, 0},
                          {9600, 7, win::EVENPARITY, 1}};
    for (const Case& c : cases) {
        // The port is reopened with the driver's settings, then changed through its handle to this
        // case's setting. Only 9600 7E1 gets a reset reply.
        ASSERT_EQ(MonqarEstablishComm(kPort), 1);
        win::DCB dcb{};
        ASSERT_TRUE(win::GetCommState(monqar::Port().handle, &dcb));
        dcb.BaudRate = c.baud;
        dcb.ByteSize = c.byteSize;
        dcb.Parity = c.parity;
        ASSERT_TRUE(win::SetCommState(monqar::Port().handle, &dcb));
        EXPECT_EQ(MonqarReset(), c.reset) << c.baud << " " << int(c.byteSize) << " " << int(c.parity);
    }
}

// What the instrument takes, and what it refuses and records.
TEST(MonochromatorModel, TakesOnlyItsTypesVoltagesAndWavelengths) {
    struct Case {
        const char* command;
        std::optional<std::string> reply;
        bool refused;
    };
    // System types 1, 2 and 8 are accepted and echoed, and others get "ERR\r". Voltages must be
    // integers from 300 to 1600, with no reply either way. A wavelength follows "@MV" with no
    // space; 600 and 1110 are taken, while 289.9, 1200, nan and an empty value are refused.
    const Case cases[] = {
        {"@SY 2\r", "@SY 2\r", false},  {"@SY 3\r", "ERR\r", true},          {"@SY 0\r", "ERR\r", true},
        {"@SY x\r", "ERR\r", true},     {"@SY 8\r", "@SY 8\r", false},       {"@SY 1\r", "@SY 1\r", false},
        {"@HV 300\r", std::nullopt, false}, {"@HV 1600\r", std::nullopt, false}, {"@HV 299\r", std::nullopt, true},
        {"@HV 1601\r", std::nullopt, true}, {"@HV 500.5\r", std::nullopt, true}, {"@HV 9x\r", std::nullopt, true},
        {"@MV1110.000000\r", std::nullopt, false}, {"@MV1200.000000\r", std::nullopt, true},
        {"@MV289.9\r", std::nullopt, true},         {"@MVnan\r", std::nullopt, true},
        {"@MV\r", std::nullopt, true},              {"@MV 500\r", std::nullopt, true},
        {"@MV600.000000\r", std::nullopt, false},
    };
    sim::MonochromatorModel mono(1000);
    std::vector<std::string> refused;
    for (const Case& c : cases) {
        const auto reply = mono.Answer(c.command);
        EXPECT_EQ(reply ? std::optional<std::string>(reply->Bytes()) : std::nullopt, c.reply) << c.command;
        // Refused commands are recorded without their trailing carriage return.
        if (c.refused) refused.push_back(std::string(c.command).substr(0, std::strlen(c.command) - 1));
    }
    EXPECT_EQ(mono.Unknown(), refused);
    const auto s = mono.Snapshot();
    // Only accepted commands change state, so the last accepted values remain.
    EXPECT_EQ(s.systemType, 1);
    EXPECT_EQ(s.highVoltage[0], 1600);
    EXPECT_EQ(s.wavelength, 600.0f);
}

// --time-scale F runs the instrument's own durations F times faster, as for every peer.
TEST(MonochromatorModel, TheTimeScaleRunsTheInstrumentFaster) {
    // The @RD pause is 5 ms divided by the scale: 5 ms at 1, 1 ms at 5 and 10 ms at 0.5.
    for (const auto& [scale, reading] : {std::pair{1.0, 5}, {5.0, 1}, {0.5, 10}}) {
        sim::MonochromatorModel mono(scale);
        EXPECT_EQ(mono.Answer("@RD\r")->parts.at(0).pause, std::chrono::milliseconds(reading)) << scale;
    }
}

// The port starts raw whatever the line held: XOFF and XON in a reply are bytes
// of the reply, and the next command goes out at once.
TEST(MonqarOnATerminalLine, AnXoffInAReplyStopsNothing) {
    win::FastTimeSource clock{20};
    sim::PtyPeer line(sim::FreshAdapterLine());
    sim::MonochromatorModel mono(20);
    line.SetInstrumentLine(sim::MonochromatorModel::kLine);
    line.SetHandler([&](const std::string& c) -> std::optional<sim::Reply> {
        // The reply carries XOFF (0x13) and XON (0x11) inside the time text.
        if (c == "@TR\r") return sim::Reply("12:\x13" "00\x11:00\r");
        return mono.Answer(c);
    });
    sim::MapComPort(kPort, line.SlavePath());
    ASSERT_EQ(MonqarEstablishComm(kPort), 1);
    // The driver's open leaves the line raw even though the adapter's line started otherwise.
    EXPECT_TRUE(line.LineIsRaw());
    char* text = MonqarSystemClock();
    ASSERT_NE(text, nullptr);
    // Both control bytes and the closing carriage return reach the caller unchanged.
    EXPECT_STREQ(text, "12:\x13" "00\x11:00\r");
    std::free(text);
    // A reset goes out and gets its answer right after the XOFF, so output was not paused.
    EXPECT_EQ(MonqarReset(), 1);
    MonqarCloseComm();
}

// The program, as the demo starts it.
TEST(MonochromatorProgram, ResetsThroughTheProgram) {
    const char* program = std::getenv("MONOCHROMATOR_PROGRAM");
    ASSERT_NE(program, nullptr);
    // The program starts as system type 8, which MonqarGetSystemType must read back after the
    // reset.
    sim::PeerProcess peer(program, {"--system-type", "8"});
    ASSERT_FALSE(peer.Path().empty());
    sim::MapComPort(kPort, peer.Path());
    win::FastTimeSource clock(20);
    ASSERT_EQ(MonqarEstablishComm(kPort), 1);
    EXPECT_EQ(MonqarReset(), 1);
    EXPECT_EQ(MonqarGetSystemType(), 8);
    MonqarCloseComm();
    // Stopping the peer process must report 0.
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
