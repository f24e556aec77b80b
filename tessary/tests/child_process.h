#pragma once
// A step run in a child process: with a limit on the size of the files it
// writes (a full disk without touching a disk or a device: a write past the
// limit fails with EFBIG), and with a guard that ends a step that blocks,
// so that a reader stuck on a FIFO fails its test instead of hanging it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>

struct ChildLimits {
  long fileBytes = -1;  // the largest size a file may be written to; -1 no limit
  unsigned guardSeconds = 10;
};

// The step's result, or INT_MIN (with a test failure) when the child did not
// finish: it crashed or the guard ended it.
inline int InChildProcess(const std::function<int()> &step, ChildLimits limits = {}) {
  int channel[2];
  if (::pipe(channel) != 0) {
    ADD_FAILURE() << "no pipe";
    return INT_MIN;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    ::alarm(limits.guardSeconds);
    if (limits.fileBytes >= 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(limits.fileBytes), static_cast<rlim_t>(limits.fileBytes)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    }
    const int result = step();
    const bool sent = ::write(channel[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    ::_exit(sent ? 0 : 3);
  }
  ::close(channel[1]);
  int result = INT_MIN;
  const bool received = child > 0 && ::read(channel[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
  ::close(channel[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the child did not finish"
                  << (WIFSIGNALED(status) ? ": signal " + std::to_string(WTERMSIG(status)) : std::string());
    return INT_MIN;
  }
  return result;
}
