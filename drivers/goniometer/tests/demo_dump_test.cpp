// Demo modes (no device opened, readings made up) and the command dump in the
// station's temp folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "goniometer/tessary_goniometer.h"
#include "platform/win/time_source.h"
#include "station_home.h"

namespace {

namespace fs = std::filesystem;

class DemoAndDump : public ::testing::Test {
protected:
    void SetUp() override {
        IndexerInitializeVariables();
        ::unsetenv("STATION_COM77");
        ::unsetenv("STATION_COM78");
    }
    void TearDown() override { IndexerInitializeVariables(); }

    // home provides the station folder whose temp folder holds the dump that Dump() reads back.
    goniometer::testing::StationHome home;
    win::FastTimeSource clock{1000};
};

// Turns the dump on, then drives both controllers in demo mode on ports with no device behind
// them. It checks the made-up readings and the traffic left in the dump.
TEST_F(DemoAndDump, DemoModesOpenNothingAndLeaveTheirTrafficInTheDump) {
    EXPECT_EQ(SetSendCommToFile(1), 1);
    EXPECT_EQ(IndexerSetDemoMode(1), 1);
    // No device stands behind COM77: demo mode does not try.
    ASSERT_EQ(IndexerEstablishComm(77, 9600, 8, 0, 1), 1);
    EXPECT_EQ(IndexerOnLineStatus(), 1);
    const float position = IndexerGetAbsPos(1);
    EXPECT_GE(position, 0.0f);
    EXPECT_LE(position, 32767.0f);
    // The demo position must be a whole number between 0 and 32767.
    EXPECT_EQ(position, std::floor(position));
    EXPECT_EQ(IndexerGetLastAbsPosition(1), position);
    EXPECT_EQ(Indexer_DigInput(0, 1), 0);
    EXPECT_EQ(IndexerGetEncoderPosition(2), 0.0f);
    EXPECT_EQ(IndexerGetMotorSpeed(3), 0.0f);
    EXPECT_EQ(IndexerBusy(5), 1);
    int status[4];
    EXPECT_EQ(IndexerInitialize(status), 1);
    for (const int s : status) EXPECT_EQ(s, -4) << "no reset reply arrives in demo mode";

    EXPECT_EQ(OAP5thAxisSetDemoMode(1), 1);
    ASSERT_EQ(OAP5thAxisPutOnLine(78), 1);
    int steps = 99;
    // The call succeeds in demo mode and overwrites the 99 with 0.
    EXPECT_EQ(OAP5thAxisGetAbsolutePosition(&steps), 1);
    EXPECT_EQ(steps, 0) << "nothing read past the empty reply";
    EXPECT_EQ(OAP5thAxisGetInputs(&steps), 1);
    EXPECT_EQ(OAP5thAxisQueryFirmware(), 1);
    EXPECT_EQ(OAP5thAxisMoveDone(1), 1);
    EXPECT_EQ(OAP5thAxisSendHome(), 1);

    const std::string dump = home.Dump();
    // Motor 1 goes out as "<2" because selection adds one. Each demo read leaves "Demo Read" in
    // the dump, and each dumped line ends in CR LF.
    EXPECT_EQ(dump.rfind("<2\r\nABSPOS\r\nDemo Read\r\n<1\r\nIN(1)\r\nDemo Read\r\n", 0), 0u) << dump.substr(0, 80);
    EXPECT_NE(dump.find("RESET\r\nDemo Read\r\n"), std::string::npos);
    EXPECT_NE(dump.find("/1?0\r\n"), std::string::npos);
    EXPECT_NE(dump.find("/1&\r\n"), std::string::npos);
    EXPECT_EQ(dump.find("EZStepper"), std::string::npos) << "stepper replies are not dumped";
    EXPECT_EQ(dump.find("\r\r"), std::string::npos) << "commands lose their own line ends";

    // Opening the indexer port with the dump on empties it.
    IndexerEstablishComm(77, 9600, 8, 0, 1);
    EXPECT_EQ(home.Dump(), "");
    IndexerSelectMotor(0);
    // After the reopen emptied the dump, the next command is its only line.
    EXPECT_EQ(home.Dump(), "<1\r\n");
    SetSendCommToFile(0);
    IndexerSelectMotor(1);
    EXPECT_EQ(home.Dump(), "<1\r\n") << "nothing while the dump is off";
}

// The temp folder must be readable by its owner only. The dump must not write through a link at
// its own path or through a temp folder replaced by a link.
TEST_F(DemoAndDump, TheDumpIsPrivateAndFollowsNoLink) {
    SetSendCommToFile(1);
    IndexerSetDemoMode(1);
    IndexerEstablishComm(77, 9600, 8, 0, 1);
    IndexerSelectMotor(0);
    struct stat st{};
    // lstat examines a link itself rather than its target, so a linked folder would not pass as
    // the real one.
    ASSERT_EQ(::lstat((home.Root() + "/temp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(home.Dump(), "<1\r\n");

    // A link planted at the dump's path is not written through.
    const std::string victim = home.Root() + "/victim.txt";
    std::ofstream(victim) << "keep";
    fs::remove(home.DumpPath());
    // The dump file is replaced by a link to victim; both a command and a reopen, which empties
    // the dump, are tried through it.
    fs::create_symlink(victim, home.DumpPath());
    IndexerSelectMotor(1);
    IndexerEstablishComm(77, 9600, 8, 0, 1);
    std::ifstream in(victim);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep");

    // Nor is a temp folder that is a link: the dump is skipped.
    const std::string elsewhere = home.Root() + "/elsewhere";
    fs::create_directory(elsewhere);
    fs::remove_all(home.Root() + "/temp");
    fs::create_directory_symlink(elsewhere, home.Root() + "/temp");
    // Commands still return success when the dump is skipped.
    EXPECT_EQ(IndexerSelectMotor(2), 1) << "a skipped dump fails no command";
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
