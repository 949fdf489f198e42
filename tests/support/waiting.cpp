// Waiting on inotify for a folder's changes; asking again and again where nothing announces one.
#include "tests/support/waiting.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "tests/support/cli_process.h"

namespace vx {

namespace {

// An inotify descriptor, closed with the object.
class Watch {
 public:
  Watch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("inotify_init1 failed");
  }
  ~Watch() { close(fd_); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  void add(const std::filesystem::path& folder) {
    constexpr uint32_t kChanges = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                  IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE;
    if (inotify_add_watch(fd_, folder.c_str(), kChanges) < 0)
      throw std::runtime_error("cannot watch " + folder.string());
  }

  // Returns once a change has come or the time is up, with the changes read.
  void wait(std::chrono::milliseconds left) {
    pollfd p{fd_, POLLIN, 0};
    poll(&p, 1, int(std::min<std::chrono::milliseconds::rep>(left.count(), 60'000)));
    char events[4096];
    while (read(fd_, events, sizeof events) > 0) {
    }
  }

 private:
  int fd_;
};

}  // namespace

bool waitForChange(const std::vector<std::filesystem::path>& folders,
                   const std::function<bool()>& holds, std::chrono::milliseconds limit) {
  // Watching before the first look: no change falls between the look and the wait.
  Watch watch;
  for (const auto& folder : folders) watch.add(folder);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (holds()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    watch.wait(left + std::chrono::milliseconds(1));
  }
}

bool waitForText(const std::string& file, const std::string& text,
                 std::chrono::milliseconds limit) {
  return waitForChange(
      {std::filesystem::path(file).parent_path()},
      [&] { return readWholeFile(file).find(text) != std::string::npos; }, limit);
}

bool waitUntil(const std::function<bool()>& holds, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (holds()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace vx
