/*
 * Runs a peer program as a child process, with its standard output (and, if asked, its standard
 * error) sent to a pipe that the parent reads line by line. The plain constructor reads the
 * child's first line, keeps the text after ": " as the path, and closes the pipe. The KeepOutput
 * form leaves the pipe open for Line. Stop and Wait reap the child, and the destructor kills and
 * reaps one that is still running.
 */
#include "sim/peer_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sim {

void PeerProcess::Spawn(const std::string& program, std::vector<std::string> args, bool withErrors) {
    // The program path itself becomes argv[0].
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    // No child is started when the pipe cannot be made.
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (withErrors) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Only the read end stays with the parent. Because the parent's write end was closed, reads
    // reach end of file once the child's copies close.
    out_ = out[0];
}

PeerProcess::PeerProcess(const std::string& program, std::vector<std::string> args) {
    Spawn(program, std::move(args), false);
    // Expects the form RunPeerProgram prints, "<name>: <path>"; an empty or colon-less line leaves
    // path_ unset.
    const std::string line = pid_ > 0 ? Line() : std::string();
    ::close(out_);
    out_ = -1;
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) path_ = line.substr(colon + 2);
}

PeerProcess::PeerProcess(const std::string& program, std::vector<std::string> args, KeepOutput) {
    Spawn(program, std::move(args), true);
}

PeerProcess::~PeerProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
}

// Reads one byte at a time, so nothing past the newline is consumed. Returns an empty string on
// timeout, error or end of file, and any partial line is dropped.
std::string PeerProcess::Line(int limitMs) {
    std::string line;
    char c;
    while (out_ >= 0) {
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, limitMs) <= 0 || ::read(out_, &c, 1) != 1) return {};
        if (c == '\n') return line;
        line.push_back(c);
    }
    return line;
}

void PeerProcess::Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
}

int PeerProcess::Stop(int signal) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    return Wait();
}

int PeerProcess::Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // -1 for a child that was ended by a signal, as with Stop's kill.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace sim
