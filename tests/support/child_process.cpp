// Waiting for a child process of a test: poll on a pidfd, which is readable once it has ended.
#include "tests/support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vx {

std::optional<int> waitForChild(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  // The system call itself: Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage.
  const int fd = int(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) {
    // Not a process of ours any more (already reaped), or no pidfd: only what has ended counts.
    return waitpid(pid, &status, WNOHANG) == pid ? std::optional<int>(status) : std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int ready = poll(&p, 1, int(std::clamp<std::int64_t>(left.count(), 0, 60'000)));
    if (ready > 0 || (ready == 0 && left.count() <= 0) || (ready < 0 && errno != EINTR)) break;
  }
  close(fd);
  return waitpid(pid, &status, WNOHANG) == pid ? std::optional<int>(status) : std::nullopt;
}

std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds limit) {
  if (const std::optional<int> status = waitForChild(pid, limit)) return status;
  int status = 0;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return std::nullopt;
}

}  // namespace vx
