// The run lock on POSIX: flock on a lock file, which does not meet SQLite's fcntl locks.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/os/run_lock.h"

namespace vx {

RunLock::RunLock(const std::string& targetPath) : path_(targetPath + ".vxlock") {
  const auto slash = path_.rfind('/');
  folder_ = slash == std::string::npos
                ? AT_FDCWD
                : ::open(path_.substr(0, slash + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened is met by the lock's own open below.
  name_ = folder_ == AT_FDCWD || folder_ < 0 ? path_ : path_.substr(slash + 1);
  if (folder_ < 0) folder_ = AT_FDCWD;
  // A holder removes the file on release: a lock taken on a removed file is taken again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int fd =
        ::openat(folder_, name_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      const int err = errno;
      reason_ = std::generic_category().message(err);
      accessDenied_ = err == EACCES || err == EPERM || err == EROFS;
      state_ = State::Unavailable;
      return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      state_ = err == EWOULDBLOCK ? State::HeldByAnother : State::Unavailable;
      if (state_ == State::Unavailable) reason_ = std::generic_category().message(err);
      return;
    }
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && ::fstatat(folder_, name_.c_str(), &named, 0) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      handle_ = fd;
      state_ = State::Held;
      return;
    }
    ::close(fd);
  }
  state_ = State::HeldByAnother;
}

RunLock::~RunLock() {
  release();
  if (folder_ >= 0) ::close(folder_);
}

void RunLock::release() noexcept {
  const std::intptr_t fd = handle_.exchange(-1);
  if (fd < 0) return;
  // Removed while still held, so nobody takes the lock of a file about to disappear.
  ::unlinkat(folder_, name_.c_str(), 0);
  ::close(static_cast<int>(fd));
}

}  // namespace vx
