#pragma once
// A peer program started as a process of its own, as the demo starts it: the
// device path it prints on its first line, a clean stop by SIGTERM.
#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace sim {

class PeerProcess {
public:
    // The program and its arguments; Path() is empty when it did not start.
    explicit PeerProcess(const std::string& program, std::vector<std::string> args);
    // Starts the program with its standard output and error on one pipe and
    // reads nothing: the caller takes the lines with Line().
    struct KeepOutput {};
    PeerProcess(const std::string& program, std::vector<std::string> args, KeepOutput);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The device path of its first output line ("<name>: <path>").
    const std::string& Path() const { return path_; }
    // The next output line without its end (KeepOutput only); empty at the
    // end of the output or when none came within the real-time limit.
    std::string Line(int limitMs = 10000);
    void Signal(int signal);
    // The signal (SIGTERM by default) and the exit status (-1 when it did not end normally).
    int Stop(int signal = SIGTERM);
    // The exit status once it ends by itself.
    int Wait();

private:
    void Spawn(const std::string& program, std::vector<std::string> args, bool withErrors);

    pid_t pid_ = -1;
    int out_ = -1;
    std::string path_;
};

}  // namespace sim
