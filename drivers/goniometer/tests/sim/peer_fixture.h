#pragma once
// The drivers against the goniometer's peers on pseudo-terminals, with the
// process's clock and the peers running the same factor faster than real time.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include "../station_home.h"
#include "goniometer/tessary_goniometer.h"
#include "goniometer_peers/fifth_axis_peer.h"
#include "goniometer_peers/indexer_peer.h"
#include "module_state.h"
#include "platform/serial/comm.h"
#include "platform/win/time_source.h"
#include "sim/com_port.h"

namespace goniometer::testing {

using Commands = std::vector<std::string>;

// The commands with each run of busy polls (the indexer's busy test, the
// stepper's position query) kept once.
inline Commands Collapsed(const Commands& commands) {
    Commands out;
    for (const auto& c : commands)
        if (out.empty() || out.back() != c || (c != "BUSY\r" && c.find("?0\r\n") == std::string::npos))
            out.push_back(c);
    return out;
}

// The collapsed commands once they are the expected ones (or after a real
// second): the last commands of an operation may still be on their way.
inline Commands CollapsedOnce(const goniometer_peers::LinePeer& peer, const Commands& expected) {
    for (int i = 0; i < 100 && Collapsed(peer.Commands()) != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Collapsed(peer.Commands());
}

// The line as both controllers set it: 9600 baud, 8 data bits, no parity, one stop bit.
inline void ExpectLineSettings(win::HANDLE h) {
    win::DCB dcb{};
    ASSERT_TRUE(win::GetCommState(h, &dcb));
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, win::NOPARITY);
    EXPECT_EQ(dcb.StopBits, win::ONESTOPBIT);
}

inline size_t CountOf(const Commands& commands, const std::string& command) {
    return static_cast<size_t>(std::count(commands.begin(), commands.end(), command));
}

// Both controllers on line on peers: the indexer on COM3, the fifth axis on COM12.
template <uint32_t Scale>
class ControllersOnPeers : public ::testing::Test {
protected:
    static constexpr int kIndexerPort = 3;
    static constexpr int kStepperPort = 12;

    void SetUp() override {
        IndexerInitializeVariables();
        sim::MapComPort(kIndexerPort, indexer.SlavePath());
        sim::MapComPort(kStepperPort, stepper.SlavePath());
        ASSERT_EQ(IndexerEstablishComm(kIndexerPort, 9600, 8, 0, 1), 1);
        ASSERT_EQ(OAP5thAxisPutOnLine(kStepperPort), 1);
    }
    void TearDown() override {
        IndexerCloseComm();
        OAP5thAxisPutOffLine();
        IndexerInitializeVariables();
    }

    StationHome home;
    win::FastTimeSource clock{Scale};
    goniometer_peers::IndexerPeer indexer{Scale};
    goniometer_peers::FifthAxisPeer stepper{Scale};
};

}  // namespace goniometer::testing
