// The simulated camera accessory: what it understands, what it ignores, and
// the line settings it answers at.
#include "camera_accessory/camera_accessory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/rs232.h"
#include "sim/com_port.h"

namespace {

using namespace std::chrono_literals;

// Rows run in order on one model, and all three state values are checked after every row. A
// rejected command must therefore leave the previous row's state intact.
TEST(CameraAccessoryModel, UnderstandsExactlyItsThreeCommands) {
    struct Case {
        const char* command;
        bool known;
        int shutter, led, aperture;
        const char* reply;
    };
    // In order, on one accessory: each row's state follows the rows above.
    const Case cases[] = {
        {"shu 1\r", true, 1, 0, 0, ""},
        {"shu 0\r", true, 0, 0, 0, ""},
        {"shu 2\r", false, 0, 0, 0, ""},
        {"SHU 1\r", false, 0, 0, 0, ""},
        {"shu  1\r", false, 0, 0, 0, ""},
        {"led 0 ffe\r", true, 0, 0xffe, 0, ""},
        {"led 0 0\r", true, 0, 0, 0, ""},
        {"led 0 3ff\r", true, 0, 0x3ff, 0, ""},
        {"led 0 FFE\r", false, 0, 0x3ff, 0, ""},
        {"led 0 03ff\r", false, 0, 0x3ff, 0, ""},
        {"led 0 1000\r", false, 0, 0x3ff, 0, ""},
        {"led 1 2\r", false, 0, 0x3ff, 0, ""},
        {"led 0 \r", false, 0, 0x3ff, 0, ""},
        {"apr 3\r", true, 0, 0x3ff, 3, "apr 3\r\nOk\r\n"},
        {"apr 5\r", true, 0, 0x3ff, 5, "apr 5\r\nOk\r\n"},
        {"apr 6\r", false, 0, 0x3ff, 5, ""},
        {"apr -1\r", false, 0, 0x3ff, 5, ""},
        {"apr 1\n", false, 0, 0x3ff, 5, ""},
        {"zoom 2\r", false, 0, 0x3ff, 5, ""},
    };
    sim::CameraAccessoryModel accessory;
    std::vector<std::string> unknown;
    for (const auto& c : cases) {
        // known starts as the opposite of the expected value, so the check fails unless Answer
        // writes it.
        bool known = !c.known;
        const auto reply = accessory.Answer(c.command, &known);
        EXPECT_EQ(known, c.known) << c.command;
        // No reply is compared as the empty string, matching the rows whose reply is "".
        EXPECT_EQ(reply ? reply->Bytes() : "", c.reply) << c.command;
        EXPECT_EQ(accessory.ShutterMode(), c.shutter) << c.command;
        EXPECT_EQ(accessory.LedLevel(), c.led) << c.command;
        EXPECT_EQ(accessory.Aperture(), c.aperture) << c.command;
        if (!c.known) {
            std::string command = c.command;
            // Unknown() keeps commands without their CR, so the expected list drops it. "apr 1\n"
            // keeps its LF because it has no CR.
            if (command.back() == '\r') command.pop_back();
            unknown.push_back(command);
        }
    }
    EXPECT_EQ(accessory.Unknown(), unknown);
}

TEST(CameraAccessoryModel, TheLensTakesItsTimePerStepScaledByTheTimeScale) {
    sim::CameraAccessoryModel real, fast(10.0);
    for (auto* accessory : {&real, &fast}) {
        const auto first = accessory->Answer("apr 4\r");
        ASSERT_TRUE(first.has_value());
        // Two parts: the echo with no pause, then "Ok" after the lens travel from 0 to 4.
        ASSERT_EQ(first->parts.size(), 2u);
        EXPECT_EQ(first->parts[0].pause, 0ms);
        const auto again = accessory->Answer("apr 4\r");
        // A second move to step 4 travels zero steps, so the "Ok" pause is 0.
        EXPECT_EQ(again->parts[1].pause, 0ms);  // already there
    }
    real.Answer("apr 1\r");
    // Moving from 1 to 3 is two steps: 500 ms at scale 1 and 50 ms at scale 10.
    EXPECT_EQ(real.Answer("apr 3\r")->parts[1].pause, 2 * sim::CameraAccessoryModel::kApertureStep);
    fast.Answer("apr 1\r");
    EXPECT_EQ(fast.Answer("apr 3\r")->parts[1].pause, 2 * sim::CameraAccessoryModel::kApertureStep / 10);
}

// On a line: only at 9600 8N1, and what it does not know is noted.
TEST(CameraAccessoryLine, AnswersOnlyAtItsLineSettingsAndNotesWhatItIgnores) {
    constexpr int kPort = 9;
    // Scale 1000 shrinks a three-step move from 750 ms to 1 ms.
    sim::CameraAccessory accessory(sim::CameraAccessory::Options{1000.0, "", nullptr});
    std::mutex lock;
    std::vector<std::string> notes;
    accessory.Peer().SetTap([&](sim::TapEvent event, std::string_view bytes) {
        std::lock_guard<std::mutex> g(lock);
        if (event == sim::TapEvent::Note) notes.emplace_back(bytes);
    });
    sim::MapComPort(kPort, accessory.Path());
    struct Line {
        long baud;
        int parity, dataBits;
        bool answers;
    };
    // Two wrong settings come first, then 9600 8N1. The aperture must stay 0 until the third
    // setting.
    for (const Line& line : {Line{115200, 0, 8, false}, Line{9600, 2, 7, false}, Line{9600, 0, 8, true}}) {
        ASSERT_EQ(rs232::OpenComConfig(kPort, "", line.baud, line.parity, line.dataBits, 1, 4096, 2048), 0);
        // The silent cases get a short timeout since nothing comes back. The answered case leaves
        // room for the delayed "Ok".
        rs232::SetComTime(kPort, line.answers ? 10.0 : 0.3);
        ASSERT_EQ(rs232::ComWrt(kPort, "apr 3\r", 6), 6);
        char reply[64] = {};
        const int n = rs232::ComRdTerm(kPort, reply, sizeof reply, 'k');
        // The expected text ends in "O" because the read stops at the 'k' terminator and does not
        // return it.
        EXPECT_EQ(std::string(reply, n > 0 ? n : 0), line.answers ? "apr 3\r\nO" : "") << line.baud;
        EXPECT_EQ(accessory.Aperture(), line.answers ? 3 : 0) << line.baud;
        rs232::CloseCom(kPort);
    }
    ASSERT_EQ(rs232::OpenComConfig(kPort, "", 9600, 0, 8, 1, 4096, 2048), 0);
    // 9 is outside 0 to 5, so at the right settings this is noted as unknown, with its CR escaped
    // as \r.
    ASSERT_EQ(rs232::ComWrt(kPort, "apr 9\r", 6), 6);
    // The note follows the command's arrival; real time only bounds a failing test.
    const auto noted = [&] {
        std::lock_guard<std::mutex> g(lock);
        return notes.size() >= 3;
    };
    // Waits up to about 5 s for the third note. The tap may fire on another thread, hence the
    // lock.
    for (int i = 0; i < 500 && !noted(); ++i) std::this_thread::sleep_for(10ms);
    rs232::CloseCom(kPort);
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(notes, (std::vector<std::string>{"not at 9600 8N1: ignored", "not at 9600 8N1: ignored",
                                               "unknown command apr 9\\r"}));
    // Clears the tap, because its lambda refers to notes and lock, which end with this test.
    accessory.Peer().SetTap(nullptr);
}

}  // namespace
