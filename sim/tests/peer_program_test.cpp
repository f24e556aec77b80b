// A peer as a process of its own: pty_script_peer (SIM_SCRIPT_PEER, set by
// CTest) started standalone, driven through the serial layer, stopped by SIGTERM.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/serial/rs232.h"
#include "sim/pty_peer.h"

// Handed to posix_spawn so the peer gets the test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads a whole file as bytes, line ends and escapes untouched, for the exact comparisons below.
std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program with its standard output and error on pipes.
class PeerProcess {
public:
    // If SIM_SCRIPT_PEER is unset, a pipe cannot be made or the spawn fails, pid_ ends as -1 and
    // Started() is false.
    explicit PeerProcess(std::vector<std::string> args) {
        const char* program = std::getenv("SIM_SCRIPT_PEER");
        if (!program) return;
        args.insert(args.begin(), program);
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, standard output and error go to the pipes' write ends and the read ends
        // are closed; the parent closes its write ends after the spawn, so reads meet end of file
        // once the child has ended.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~PeerProcess() {
        // A peer still running when a test fails is killed and reaped. One that Wait already
        // reaped is left alone, since its pid may have been reused.
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }
    bool Started() const { return pid_ > 0; }

    // The first line of its standard output (empty once it has ended without one).
    std::string FirstLine() {
        // Reads one byte at a time so nothing past the newline is taken from the pipe. Each byte
        // waits up to 10 s. A timeout, end of file or error returns the partial line; the newline
        // is kept when it came.
        std::string line;
        char c;
        while (line.find('\n') == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0 || ::read(out_, &c, 1) != 1) break;
            line.push_back(c);
        }
        return line;
    }
    // Its exit status once it has ended; -1 for a death by signal.
    int Wait() {
        // Returns -2 when waitpid fails. Marking the child reaped keeps the destructor from
        // signalling a pid that is no longer its child.
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return -2;
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Signal(int signal) const { ::kill(pid_, signal); }
    std::string Errors() const {
        // Reads to end of file, so it returns only once the child's standard error has closed.
        std::string all;
        char buf[256];
        ssize_t n;
        while ((n = ::read(err_, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
        return all;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int out_ = -1, err_ = -1;
};

class PeerProgram : public ::testing::Test {
protected:
    // mkdtemp gives each test a fresh folder for its script, link, path file and transcript;
    // TearDown removes it with whatever the peer left.
    void SetUp() override {
        ASSERT_NE(std::getenv("SIM_SCRIPT_PEER"), nullptr) << "SIM_SCRIPT_PEER names the program under test";
        char tmpl[] = "/tmp/peer_program_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string File(const std::string& name, const std::string& text) const {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    fs::path dir_;
};

TEST_F(PeerProgram, RunsStandalonePrintsItsPathAnswersItsScriptAndStopsOnSigterm) {
    // Script lines read COMMAND => REPLY with escapes spelled out: the \\r in this source puts a
    // backslash and an r into the file.
    const std::string script = File("indexer.script",
                                    "# the indexer's greeting and one move\n"
                                    "ID?\\r => SIM 1.0\\r\n"
                                    "MOVE 5\\r => OK\\r\n");
    const std::string link = (dir_ / "ttyS9").string(), pathFile = (dir_ / "path").string(),
                      transcript = (dir_ / "transcript").string();
    PeerProcess peer({"--script", script, "--link", link, "--path-file", pathFile, "--transcript", transcript});
    ASSERT_TRUE(peer.Started());
    // The name, a colon and a space, then the path: the form station-peers reads from the first
    // line of its serial peers.
    ASSERT_EQ(peer.FirstLine(), "pty_script_peer: " + link + "\n") << peer.Errors();
    EXPECT_EQ(Slurp(pathFile), link + "\n");

    // Port 9 at 19200 baud, parity code 2 (even), 7 data bits and 1 stop bit, which the transcript
    // must record as 19200 7E1.
    ASSERT_EQ(rs232::OpenComConfig(9, link.c_str(), 19200, 2, 7, 1, 512, 512), 0);
    ASSERT_EQ(rs232::SetComTime(9, 10.0), 0);
    char buf[64] = {};
    for (const auto& [command, reply] : {std::pair{"ID?\r", "SIM 1.0"}, std::pair{"MOVE 5\r", "OK"}}) {
        ASSERT_EQ(rs232::ComWrt(9, command, static_cast<int>(std::strlen(command))),
                  static_cast<int>(std::strlen(command)));
        // The expected replies lack the carriage return this read stops at; std::max turns a
        // negative error result into an empty string.
        const int n = rs232::ComRdTerm(9, buf, sizeof buf, '\r');
        EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max(n, 0))), reply);
    }
    EXPECT_EQ(rs232::CloseCom(9), 0);

    peer.Signal(SIGTERM);
    EXPECT_EQ(peer.Wait(), 0) << peer.Errors();
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the line's path went with it";
    EXPECT_FALSE(fs::exists(pathFile));
    const std::string log = Slurp(transcript);
    // In the transcript the line settings are marked =, commands > and replies <, with bytes
    // escaped as in the script.
    EXPECT_NE(log.find(" = 19200 7E1\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" > ID?\\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" < SIM 1.0\\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" > MOVE 5\\r\n"), std::string::npos) << log;
}

TEST_F(PeerProgram, RefusesBadArgumentsAndScriptsWithAReason) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const std::string bad = File("bad.script", "ID?\\r => ok\\r\nwait 5\n");
    const std::string good = File("good.script", "ID?\\r => ok\\r\n");
    const std::string precious = File("notes.txt", "keep me");
    // Usage mistakes must end with status 2 and unreadable or invalid input with 1; each message
    // is matched as a substring of standard error.
    const Case cases[] = {
        {"unknown option", {"--speed", "9600"}, 2, "unknown option --speed"},
        {"option without its value", {"--script"}, 2, "--script needs a value"},
        {"no script", {}, 1, "--script FILE is required"},
        {"missing script", {"--script", (dir_ / "none.script").string()}, 1, "cannot read"},
        {"bad script", {"--script", bad}, 1, "bad.script: line 2: "},
        {"link over a file", {"--script", good, "--link", precious}, 1, "exists and is not a link"},
    };
    for (const auto& c : cases) {
        // Each case runs its own process. Wait comes before Errors so that standard error has
        // reached end of file.
        PeerProcess peer(c.args);
        ASSERT_TRUE(peer.Started()) << c.name;
        EXPECT_EQ(peer.Wait(), c.status) << c.name;
        EXPECT_NE(peer.Errors().find(c.message), std::string::npos) << c.name << ": " << peer.Errors();
    }
    EXPECT_EQ(Slurp(precious), "keep me");
}

TEST(PeerScript, ParsesExchangesDelaysAndChunks) {
    std::string error;
    // Blank lines and # comments are skipped, even with CRLF endings; the four exchanges keep
    // their order.
    const auto exchanges = sim::ParseScript(
        "# comment\r\n"
        "\n"
        "ID?\\r => SIM 1.0\\r\\n\n"
        "delay 500\n"
        "MOVE 5\\r => OK\\r\\n\n"
        "chunks 4 20\n"
        "DAT?\\r => 1.0,2.0,\\x7F\n"
        "QUIET\\r =>\n",
        &error);
    ASSERT_TRUE(exchanges) << error;
    ASSERT_EQ(exchanges->size(), 4u);
    EXPECT_EQ((*exchanges)[0].command, "ID?\r");
    EXPECT_EQ((*exchanges)[0].reply.Bytes(), "SIM 1.0\r\n");
    // A delay directive becomes a leading 500 ms pause on the reply of the exchange after it.
    EXPECT_EQ((*exchanges)[1].reply.parts.front().pause, 500ms);
    const auto& chunked = (*exchanges)[2].reply.parts;
    // chunks 4 20 splits the 9 reply bytes 1.0,2.0,\x7F into parts of 4, 4 and 1 bytes, with a 20
    // ms pause before the second part.
    ASSERT_EQ(chunked.size(), 3u);
    EXPECT_EQ(chunked[0].bytes, "1.0,");
    EXPECT_EQ(chunked[1].pause, 20ms);
    EXPECT_EQ(chunked[2].bytes, "\x7F");
    EXPECT_EQ((*exchanges)[3].reply.Bytes(), "") << "a command the instrument does not answer";
    EXPECT_EQ((*exchanges)[1].reply.parts.size(), 1u) << "a directive holds for one exchange only";

    struct Bad {
        const char* text;
        const char* error;
    };
    // Each script must fail with an error that starts with its line number, which rfind at
    // position 0 checks. The faults are an unknown escape, a short hex escape, a non-numeric
    // delay, a zero chunk size, an empty command and a trailing directive.
    for (const Bad b : {Bad{"A => B\nB\\q => C\n", "line 2: "}, Bad{"A => \\x4\n", "line 1: "},
                        Bad{"delay soon\nA => B\n", "line 1: "}, Bad{"chunks 0 5\nA => B\n", "line 1: "},
                        Bad{" => B\n", "line 1: an exchange without a command"},
                        Bad{"A => B\ndelay 5\n", "line 2: a directive with no exchange after it"}}) {
        EXPECT_FALSE(sim::ParseScript(b.text, &error)) << b.text;
        EXPECT_EQ(error.rfind(b.error, 0), 0u) << b.text << " gave " << error;
    }
    // Escaping writes carriage return, line feed, tab and backslash by name and other non-printing
    // bytes as hex; unescaping must restore all 8 bytes.
    const std::string bytes("\r\n\t\\ok\x01\xFF", 8);
    EXPECT_EQ(sim::EscapeBytes(bytes), "\\r\\n\\t\\\\ok\\x01\\xFF");
    EXPECT_EQ(sim::UnescapeBytes(sim::EscapeBytes(bytes)), bytes);
}

}  // namespace
