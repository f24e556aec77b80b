// The station's simulated instruments for the demo and its test:
//   station-peers [--time-scale F] [--source FILE] [--source-scale K] [--noise N] RUN
// starts the indexer, the fifth axis, the detector head and the monochromator
// as children on pseudo-terminals, and the emulated board (the station's
// spectroradiometer, station_board.h; the three options go to it) behind the
// device port in RUN/kdriver; each child ends when this program
// dies. It writes the port map RUN/serial-ports (COM1 indexer, COM2 fifth
// axis, COM3 detector head, COM4 monochromator), then RUN/ready. It stops its
// children and removes what it wrote on SIGTERM, SIGINT or when its standard
// input closes; a child that never reports makes it fail naming it. A child
// that dies later is reported on standard error with its exit status or
// signal; the others and the port map stay until the end, so that the
// program's port of that instrument fails to open (its device is gone) rather
// than falling back to a device of the machine. Its exit status is then 1.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "station_board.h"

namespace {

namespace fs = std::filesystem;

// How a child tells that it is ready.
enum class Report {
    kFirstLine,  // a serial peer: "<name>: <device path>" on its first line, with a transcript
    kReadyLine,  // the emulated board: each device path on a line of its own, then "ready"
};

struct Peer {
    const char* name;
    const char* program;
    int com;           // 0: no serial port
    bool fasterScale;  // its --time-scale makes its time run F times faster (the board's: durations x F)
    std::vector<std::string> extra;
    Report report = Report::kFirstLine;
    pid_t pid = -1;
    int out = -1;
    std::string path;
};

constexpr int kReportMs = 10000;    // a child that names no path in this time failed
constexpr int kStopWaitMs = 3000;   // SIGTERM, then this long before SIGKILL
constexpr double kDemoLight = 2e-5;  // volts at the detector head's input

volatile sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

std::string FormatScale(double f) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", f);
    return text;
}

bool Start(Peer& p, const std::string& run, double scale) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    std::vector<std::string> args{p.program};
    if (p.report == Report::kFirstLine) {
        args.push_back("--transcript");
        args.push_back(run + "/" + p.name + ".log");
    }
    if (scale != 1.0) {
        args.push_back("--time-scale");
        args.push_back(FormatScale(p.fasterScale ? scale : 1.0 / scale));
    }
    args.insert(args.end(), p.extra.begin(), p.extra.end());
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, STDIN_FILENO);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(p.program, argv.data());
        std::fprintf(stderr, "station-peers: cannot start %s: %s\n", p.program, std::strerror(errno));
        _exit(127);
    }
    close(pipeFds[1]);
    p.pid = pid;
    p.out = pipeFds[0];
    // Whole lines of its output until it has reported, within the limit.
    std::string output;
    std::vector<std::string> lines;
    const auto reported = [&] {
        if (p.report == Report::kFirstLine) return !lines.empty();
        return !lines.empty() && lines.back() == "ready";
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReportMs);
    while (!reported()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{p.out, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(p.out, buffer, sizeof buffer);
        if (n <= 0) return false;
        output.append(buffer, static_cast<size_t>(n));
        for (size_t end; !reported() && (end = output.find('\n')) != std::string::npos; output.erase(0, end + 1))
            lines.push_back(output.substr(0, end));
    }
    if (p.report == Report::kReadyLine) {
        // The first device path; a board that published none did not start.
        p.path = lines.size() > 1 ? lines.front() : "";
        return !p.path.empty();
    }
    const std::string& line = lines.front();
    const auto colon = line.find(": ");
    if (colon == std::string::npos) return false;
    p.path = line.substr(colon + 2);
    return !p.path.empty();
}

void StopAll(std::vector<Peer>& peers) {
    for (auto& p : peers)
        if (p.pid > 0) kill(p.pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
    for (auto& p : peers) {
        if (p.pid <= 0) continue;
        while (waitpid(p.pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(p.pid, SIGKILL);
                waitpid(p.pid, nullptr, 0);
                break;
            }
            usleep(10000);
        }
        p.pid = -1;
        if (p.out >= 0) close(p.out);
    }
}

// "exit status 3", "killed by signal 9 (Killed)".
std::string HowItEnded(int status) {
    char text[96];
    if (WIFEXITED(status)) std::snprintf(text, sizeof text, "exit status %d", WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        std::snprintf(text, sizeof text, "killed by signal %d (%s)", WTERMSIG(status), strsignal(WTERMSIG(status)));
    else std::snprintf(text, sizeof text, "status %d", status);
    return text;
}

int Usage() {
    std::fprintf(stderr, "usage: station-peers [--time-scale F] [--source FILE] [--source-scale K] [--noise N] RUN\n"
                         "  --time-scale F     the instruments' time runs F times faster than real time\n"
                         "  --source FILE      the spectroradiometer's light source (default: CIE illuminant A)\n"
                         "  --source-scale K   the source's values x K\n"
                         "  --noise N          the spectroradiometer's noise in counts (default 4)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double scale = 1.0;
    std::string run;
    // Handed to the board, which checks them.
    std::vector<std::string> light;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--time-scale" && i + 1 < argc) {
            char* end = nullptr;
            scale = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end || !(scale > 0)) return Usage();
        } else if ((a == "--source" || a == "--source-scale" || a == "--noise") && i + 1 < argc) {
            light.push_back(a);
            light.push_back(argv[++i]);
        } else if (!a.empty() && a[0] != '-' && run.empty()) {
            run = a;
        } else {
            return Usage();
        }
    }
    if (run.empty()) return Usage();
    struct stat st{};
    if (stat(run.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "station-peers: %s is not a folder\n", run.c_str());
        return 1;
    }
    // The device port takes absolute folders only.
    run = fs::absolute(run).lexically_normal().string();
    while (run.size() > 1 && run.back() == '/') run.pop_back();
    signal(SIGPIPE, SIG_IGN);
    struct sigaction stop{};
    stop.sa_handler = OnStop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGHUP, &stop, nullptr);

    std::vector<Peer> peers{
        {"indexer", STATION_PEER_INDEXER, 1, true, {}, Report::kFirstLine, -1, -1, {}},
        {"fifth_axis", STATION_PEER_FIFTH_AXIS, 2, true, {}, Report::kFirstLine, -1, -1, {}},
        {"detector_head", STATION_PEER_DETECTOR_HEAD, 3, true, {"--light", FormatScale(kDemoLight), "--no-noise"},
         Report::kFirstLine, -1, -1, {}},
        {"monochromator", STATION_PEER_MONOCHROMATOR, 4, true, {}, Report::kFirstLine, -1, -1, {}},
        {"board", STATION_PEER_BOARD, 0, false, {"--dir", run + "/kdriver"}, Report::kReadyLine, -1, -1, {}},
    };
    std::vector<std::string>& board = peers.back().extra;
    for (const std::string& a : station::SpectroradiometerBoardArguments()) board.push_back(a);
    board.insert(board.end(), light.begin(), light.end());
    const std::string ports = run + "/serial-ports", ready = run + "/ready", kdriver = run + "/kdriver";
    // The board's run-time folder is removed at the end only when it is ours.
    std::error_code ec;
    const bool ownKdriver = !fs::exists(fs::symlink_status(kdriver, ec));
    int status = 0;
    for (auto& p : peers) {
        if (!Start(p, run, scale)) {
            std::fprintf(stderr, "station-peers: the %s peer did not start\n", p.name);
            status = 1;
            break;
        }
    }
    if (status == 0) {
        std::ofstream map(ports);
        for (const auto& p : peers)
            if (p.com > 0) map << "COM" << p.com << "=" << p.path << "\n";
        map.close();
        std::ofstream(ready) << "ready\n";
        std::printf("ready\n");
        std::fflush(stdout);
        // Until a signal or standard input's end.
        while (!g_stop) {
            pollfd fd{STDIN_FILENO, POLLIN, 0};
            const int r = poll(&fd, 1, 200);
            if (r > 0) {
                char buffer[64];
                if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
            }
            for (auto& p : peers) {
                int how = 0;
                if (p.pid <= 0 || waitpid(p.pid, &how, WNOHANG) != p.pid) continue;
                std::fprintf(stderr, "station-peers: the %s peer ended (%s)%s\n", p.name, HowItEnded(how).c_str(),
                             p.com > 0 ? (": COM" + std::to_string(p.com) + " no longer opens").c_str() : "");
                std::fflush(stderr);
                p.pid = -1;
                status = 1;
            }
        }
    }
    StopAll(peers);
    unlink(ports.c_str());
    unlink(ready.c_str());
    for (const auto& p : peers)
        if (p.report == Report::kFirstLine) unlink((run + "/" + p.name + ".log").c_str());
    if (ownKdriver) fs::remove_all(kdriver, ec);
    return status;
}
