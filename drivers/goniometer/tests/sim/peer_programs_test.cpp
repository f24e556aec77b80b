// The demo's peer programs, each started as a process of its own, with one
// driver call through it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../station_home.h"
#include "goniometer/tessary_goniometer.h"
#include "peer_fixture.h"
#include "sim/peer_process.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A peer program from GONIOMETER_PEERS (set by the build) at 50 times real
// time, with its transcript in the station's root.
struct PeerProgram {
    PeerProgram(const std::string& folder, const char* name)
        : transcript(folder + "/" + name + ".transcript"),
          process(std::string(std::getenv("GONIOMETER_PEERS") ? std::getenv("GONIOMETER_PEERS") : "") + "/" + name,
                  {"--time-scale", "50", "--transcript", transcript}) {}
    std::string Transcript() const { return ReadFile(transcript); }

    const std::string transcript;
    sim::PeerProcess process;
};

TEST(PeerPrograms, EachAnswersADriverCall) {
    goniometer::testing::StationHome home;
    win::FastTimeSource clock(50);
    IndexerInitializeVariables();

    PeerProgram indexer(home.Root(), "indexer");
    const std::string indexerPath = indexer.process.Path();
    ASSERT_FALSE(indexerPath.empty());
    sim::MapComPort(5, indexerPath);
    ASSERT_EQ(IndexerEstablishComm(5, 9600, 8, 0, 1), 1);
    EXPECT_EQ(IndexerGetAbsPos(0), 3000.0f);
    IndexerCloseComm();
    EXPECT_EQ(indexer.process.Stop(), 0);
    EXPECT_NE(indexer.Transcript().find("ABSPOS\\r"), std::string::npos) << indexer.Transcript();

    PeerProgram stepper(home.Root(), "fifth_axis");
    const std::string stepperPath = stepper.process.Path();
    ASSERT_FALSE(stepperPath.empty());
    sim::MapComPort(6, stepperPath);
    ASSERT_EQ(OAP5thAxisPutOnLine(6), 1);
    EXPECT_EQ(OAP5thAxisQueryFirmware(), 1);
    OAP5thAxisPutOffLine();
    EXPECT_EQ(stepper.process.Stop(), 0);
    EXPECT_NE(stepper.Transcript().find("/1&\\r\\n"), std::string::npos) << stepper.Transcript();
}

}  // namespace
