// The demo's peer programs, each started as a process of its own, with one
// driver call through it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "../station_home.h"
#include "goniometer/tessary_goniometer.h"
#include "peer_fixture.h"

extern char** environ;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A peer program with its path file and transcript in the station's root.
class PeerProcess {
public:
    // The programs' folder is GONIOMETER_PEERS, set by the build.
    PeerProcess(const std::string& folder, const char* name) {
        pathFile_ = folder + "/" + name + ".path";
        transcript_ = folder + "/" + name + ".transcript";
        const char* programs = std::getenv("GONIOMETER_PEERS");
        if (!programs) return;
        const std::string program = std::string(programs) + "/" + name;
        std::vector<std::string> args = {program, "--time-scale", "50", "--path-file", pathFile_,
                                         "--transcript", transcript_};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PeerProcess() { Stop(); }
    // The line's path once the program has written it.
    std::string Path() const {
        for (int i = 0; i < 500 && pid_ > 0; ++i) {
            std::string path = ReadFile(pathFile_);
            if (!path.empty() && path.back() == '\n') return path.substr(0, path.size() - 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "";
    }
    // The exit status after SIGTERM.
    int Stop() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Transcript() const { return ReadFile(transcript_); }

private:
    pid_t pid_ = -1;
    std::string pathFile_, transcript_;
};

TEST(PeerPrograms, EachAnswersADriverCall) {
    goniometer::testing::StationHome home;
    win::FastTimeSource clock(50);
    IndexerInitializeVariables();

    PeerProcess indexer(home.Root(), "indexer");
    const std::string indexerPath = indexer.Path();
    ASSERT_FALSE(indexerPath.empty());
    goniometer::testing::MapPort(5, indexerPath);
    ASSERT_EQ(IndexerEstablishComm(5, 9600, 8, 0, 1), 1);
    EXPECT_EQ(IndexerGetAbsPos(0), 3000.0f);
    IndexerCloseComm();
    EXPECT_EQ(indexer.Stop(), 0);
    EXPECT_NE(indexer.Transcript().find("ABSPOS\\r"), std::string::npos) << indexer.Transcript();

    PeerProcess stepper(home.Root(), "fifth_axis");
    const std::string stepperPath = stepper.Path();
    ASSERT_FALSE(stepperPath.empty());
    goniometer::testing::MapPort(6, stepperPath);
    ASSERT_EQ(OAP5thAxisPutOnLine(6), 1);
    EXPECT_EQ(OAP5thAxisQueryFirmware(), 1);
    OAP5thAxisPutOffLine();
    EXPECT_EQ(stepper.Stop(), 0);
    EXPECT_NE(stepper.Transcript().find("/1&\\r\\n"), std::string::npos) << stepper.Transcript();
}

}  // namespace
