#pragma once
// A peer program started as a process of its own, as the demo starts it: the
// device path it prints on its first line, a clean stop by SIGTERM.
#include <sys/types.h>

#include <string>
#include <vector>

namespace sim {

class PeerProcess {
public:
    // The program and its arguments; Path() is empty when it did not start.
    explicit PeerProcess(const std::string& program, std::vector<std::string> args);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The device path of its first output line ("<name>: <path>").
    const std::string& Path() const { return path_; }
    // SIGTERM and the exit status (-1 when it did not end normally).
    int Stop();

private:
    pid_t pid_ = -1;
    std::string path_;
};

}  // namespace sim
