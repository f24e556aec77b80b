// The station's demo without a desktop: station-peers starts the simulated
// instruments in a run folder, the program starts in a working folder seeded
// from the demo's seed, and Connect Goniometer, Connect Detector and Start
// Measurement run the demo macro; File > Exit ends the program. The summary
// file and the indexer's transcript tell what happened at the wire.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "detector/detrix.h"
#include "platform/win/time_source.h"
#include "program_fixture.h"
#include "tessary_measurement.h"

namespace {

namespace fs = std::filesystem;
constexpr uint32_t kScale = 20;
constexpr double kLight = 2e-5;                   // the peer's light, volts
constexpr double kHeadlampFactor = 2.0 / 4.0;     // the seed's standard over measured value
constexpr double kVoltsPerCount = 20.0 / 16777216.0;

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class StationDemo : public program_test::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (IsSkipped()) return;
        // A short run folder: the board's device paths must fit a socket address.
        char runPattern[] = "/tmp/stn-XXXXXX";
        ASSERT_NE(mkdtemp(runPattern), nullptr);
        run_ = runPattern;
        // Its standard input is a pipe the test holds: it stops when that closes.
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        peers_ = fork();
        ASSERT_GE(peers_, 0);
        if (peers_ == 0) {
            dup2(input[0], STDIN_FILENO);
            close(input[0]);
            close(input[1]);
            const std::string scale = std::to_string(kScale);
            execl(STATION_PEERS, STATION_PEERS, "--time-scale", scale.c_str(), run_.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        peersInput_ = input[1];
        for (int i = 0; i < 1000 && !fs::exists(run_ + "/ready"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(run_ + "/ready")) << "station-peers did not get ready";
        EXPECT_TRUE(fs::is_socket(run_ + "/kdriver/usb/1.sock"))
            << "the emulated board's USB interface";
        setenv("STATION_SERIAL_PORTS", (run_ + "/serial-ports").c_str(), 1);
        setenv("STATION_KDRIVER_DIR", (run_ + "/kdriver").c_str(), 1);
        // The working folder holds the demo's seed.
        for (const auto& entry : fs::directory_iterator(TESSARY_DEMO_SEED))
            fs::copy(entry.path(), fs::current_path() / entry.path().filename());
        fs::copy(TESSARY_CIE_PICTURE, fs::current_path() / "CIE1931ColorDiagram.bmp");
    }
    void TearDown() override {
        if (peers_ > 0) {
            kill(peers_, SIGTERM);
            waitpid(peers_, nullptr, 0);
        }
        if (peersInput_ >= 0) close(peersInput_);
        if (!run_.empty()) {
            std::error_code ec;
            fs::remove_all(run_, ec);
        }
        unsetenv("STATION_SERIAL_PORTS");
        unsetenv("STATION_KDRIVER_DIR");
        ProgramRun::TearDown();
    }

    std::string run_;
    pid_t peers_ = -1;
    int peersInput_ = -1;
};

TEST_F(StationDemo, TheMacroRunsAndLeavesItsSummary) {
    win::FastTimeSource clock{kScale};
    // Yes to the first-start offer; the run's own popups would be failures.
    program_test::Answer({1});
    std::string indexerLog;
    const int rc = Start([&] {
        const int main = GetPanelHandle(TessaryPanel::Main);
        ui::SendCtrlEvent(main, PANEL_GONIOMETERONLINE, ui::event::Commit, 0, 0);
        ui::SendCtrlEvent(main, PANEL_DETECTORCONNECT, ui::event::Commit, 0, 0);
        ui::SendCtrlEvent(main, PANEL_MEASURESTART, ui::event::Commit, 0, 0);
        indexerLog = Read(run_ + "/indexer.log");
    });
    EXPECT_EQ(rc, 0);
    const auto popups = program_test::Popups();
    ASSERT_EQ(popups.size(), 1u) << popups.back().first << ": " << popups.back().second;
    EXPECT_EQ(popups[0].first, "Install Default Directories");

    // The summary in the station folder's Data folder.
    const std::string data = folder_.Program() + "/Data";
    std::vector<std::string> summaries;
    for (const auto& entry : fs::directory_iterator(data)) summaries.push_back(entry.path().string());
    ASSERT_EQ(summaries.size(), 1u);
    std::vector<std::string> lines;
    {
        std::ifstream in(summaries[0]);
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
    }
    ASSERT_EQ(lines.size(), 14u + 3u) << Read(summaries[0]);
    const char* angles[] = {"0.2000", "1.0000", "0.5000"};
    const double expected = kHeadlampFactor * kLight / kVoltsPerCount;
    for (int i = 0; i < 3; ++i) {
        const std::string& row = lines[14 + static_cast<size_t>(i)];
        EXPECT_EQ(row.rfind(angles[i], 0), 0u) << row;
        EXPECT_NEAR(g_Measurement.readings[i].reading, expected, expected * 1e-3) << row;
    }
    // The unit's power: on before each point, off once at the end.
    size_t on = 0, off = 0;
    for (size_t at = 0; (at = indexerLog.find("OUT(1)=1", at)) != std::string::npos; ++at) ++on;
    for (size_t at = 0; (at = indexerLog.find("OUT(1)=0", at)) != std::string::npos; ++at) ++off;
    EXPECT_EQ(on, 3u);
    EXPECT_EQ(off, 1u);
    // The first run collected the dark table (it had never been taken).
    EXPECT_LT(DetrixDarkCurrentElapsedTime(), 300.0);
    // The settings file was written again at the exit.
    EXPECT_NE(Read("TessarySettings.txt"), Read(std::string(TESSARY_DEMO_SEED) + "/TessarySettings.txt"));
}

}  // namespace
