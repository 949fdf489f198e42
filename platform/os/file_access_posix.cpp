// File access on POSIX: mode bits, owner and group, the process's umask.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/os/descriptor_posix.h"
#include "platform/os/file_access.h"
#include "platform/os/files.h"

namespace vx::file_access {

namespace {

// The mode SQLite and the earlier private files gave a new file before the umask.
constexpr mode_t kNewFileMode = 0644;

// The process's umask, read without changing it: umask(2) can only set it, and setting it even
// for a moment would change files other threads create meanwhile.
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    try {
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    } catch (...) {
      break;
    }
  }
  // Kernels before 4.7 don't show it.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// Gives the file, which the process owns, that mode. A file system without Unix modes (FAT,
// NTFS through FUSE) refuses with EPERM: its mount options decide for every file alike then.
void setMode(int fd, mode_t mode) {
  if (::fchmod(fd, mode) != 0 && errno != EPERM) files::failWith(errno, files::Stage::Transfer);
}

}  // namespace

bool createOwnerOnlyFile(const std::string& path) {
  // The mode is set by the creation itself: no moment in which others could open it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno != EEXIST) files::failWith(errno, files::Stage::Open);
  return false;
}

bool isReadOnly(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return (st.st_mode & S_IWUSR) == 0;
}

Taken takeAccessOf(const std::string& replaced, const std::string& replacement) {
  Descriptor fd(::open(replacement.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) files::failWith(errno, files::Stage::Open);
  // The file itself, never what a link of its name points to: that could be anyone's file.
  struct stat old {};
  const bool found = ::lstat(replaced.c_str(), &old) == 0;
  if (!found && errno != ENOENT) files::failWith(errno, files::Stage::Open);
  if (!found || !S_ISREG(old.st_mode)) {
    setMode(fd.get(), kNewFileMode & ~currentUmask());
    return Taken::All;
  }
  struct stat own {};
  if (::fstat(fd.get(), &own) != 0) files::failWith(errno, files::Stage::Transfer);
  Taken taken = Taken::All;
  // Before the mode: a change of owner clears the set-user and set-group bits.
  if ((old.st_uid != own.st_uid || old.st_gid != own.st_gid) &&
      ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
    if (errno != EPERM) files::failWith(errno, files::Stage::Transfer);
    taken = Taken::OwnerOnly;
    // The group still where the process is a member of it; its bits are dropped anyway.
    if (old.st_gid != own.st_gid) {
      const int ignored = ::fchown(fd.get(), static_cast<uid_t>(-1), old.st_gid);
      static_cast<void>(ignored);
    }
  }
  // Set-user, set-group and sticky bits are not taken: the file is data, never a program.
  setMode(fd.get(), taken == Taken::All ? old.st_mode & 0777 : old.st_mode & S_IRWXU);
  return taken;
}

}  // namespace vx::file_access
