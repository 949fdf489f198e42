// A held folder on POSIX: a descriptor of it, and unlinkat relative to it.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/held_folder.h"

namespace vx::files {

// Keeps a descriptor of the folder from construction to destruction and deletes files relative to
// it, so a renamed folder is still the one worked in. If the open failed, handle_ is -1 and remove
// builds the path from the folder's name.
HeldFolder::HeldFolder(const std::string& folder)
    : folder_(folder), handle_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

HeldFolder::~HeldFolder() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool HeldFolder::remove(const std::string& name, std::uint64_t& sizeLeft) noexcept {
  const int folder = handle_ >= 0 ? static_cast<int>(handle_) : AT_FDCWD;
  const std::string named = handle_ >= 0 ? name : folder_ + "/" + name;
  if (::unlinkat(folder, named.c_str(), 0) == 0 || errno == ENOENT) return true;
  struct stat st {};
  // The size of a link itself, not its target's; 0 when it cannot be read.
  sizeLeft = ::fstatat(folder, named.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                 ? static_cast<std::uint64_t>(st.st_size)
                 : 0;
  return false;
}

}  // namespace vx::files
