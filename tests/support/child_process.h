// Waiting for a child process of a test: woken by its exit (a pidfd), with a time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace vx {

// The child's wait status once it has ended (it is reaped); nothing when it is still running
// after `limit`, in which case it is left running.
std::optional<int> waitForChild(pid_t pid, std::chrono::milliseconds limit);

// The child's wait status once it has ended; nothing when it is still running after `limit`,
// in which case it is killed and reaped, so no test leaves a process behind.
std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds limit);

}  // namespace vx
