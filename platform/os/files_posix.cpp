// Files on POSIX: /proc/self/exe, open(2) with an advisory read lock, mkostemp, fsync, rename
// and readdir.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <system_error>

#include "platform/os/descriptor_posix.h"
#include "platform/os/files.h"

namespace vx::files {

namespace {

// Reads, places, inspects, flushes and renames files through POSIX calls; fail turns an errno into
// a FileError with a Failure class, a Stage and the system's text. Reads open a descriptor first
// and check it with fstat, so the check and the read concern the same file. Writes go through
// placeFile, which fills and syncs a temporary file before that file takes the target's name.
// flushToDisk, renameOver and flushFolderOf are separate steps that report themselves through
// noteDurableStep.
Failure classify(int err) {
  switch (err) {
    case ENOENT:
      return Failure::NotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    // readFile and readStart also raise EINVAL themselves, for a name that is neither a regular
    // file nor a folder.
    case EINVAL:
    case ELOOP:
      return Failure::InvalidName;
    case EMFILE:
    case ENFILE:
      return Failure::TooManyOpen;
    case EACCES:
    case EPERM:
    case EISDIR:
    // readFile reports a lock conflict as EAGAIN, so a file locked by a writer counts as denied.
    case EAGAIN:
      return Failure::AccessDenied;
    default:
      return Failure::Other;
  }
}

[[noreturn]] void fail(int err, Stage stage = Stage::Transfer) {
  throw FileError(classify(err), stage, err, std::generic_category().message(err));
}

}  // namespace

std::string systemMessage(int systemCode) {
  return std::generic_category().message(systemCode);
}

std::string executableDir() {
  std::error_code ec;
  // With ec given, a failed lookup does not throw; the current folder serves instead.
  // "/opt/app/tool" gives "/opt/app/".
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return fromPath(exe.parent_path()) + "/";
}

std::string readFile(const std::string& path, Sharing sharing) {
  // O_NONBLOCK keeps a FIFO of that name from blocking the open.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) fail(errno, Stage::Open);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail(errno);
  if (!S_ISREG(st.st_mode)) fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  if (sharing == Sharing::ReadOnly) {
    // Others may read meanwhile, not rewrite it (for writers that honour locks).
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    // ENOLCK and EINVAL mean that no lock can be had here, and the file is read without one. A
    // conflicting lock may show as EACCES or EAGAIN; both become EAGAIN, so the message speaks of
    // a busy file and not of permissions.
    if (::fcntl(fd.get(), F_SETLK, &lock) != 0 && errno != ENOLCK && errno != EINVAL)
      fail(errno == EACCES ? EAGAIN : errno);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    // A signal may interrupt the read before any byte arrives; that is no failure, so it is tried
    // again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(errno);
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

namespace {

// The bytes go to a temporary file in the same folder, which then takes the name: renamed over
// it (replace), or linked to it only when the name is free. False when it was taken.
bool placeFile(const std::string& path, std::string_view bytes, bool ownerOnly, bool replace) {
  // "data/app.db" gives the pattern "data/.app.db.XXXXXX". Staying in the target's folder matters,
  // since rename and link do not work across file systems.
  const auto slash = path.rfind('/');
  std::string temp = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  temp += '.';
  temp += slash == std::string::npos ? path : path.substr(slash + 1);
  temp += ".XXXXXX";
  // mkostemp creates the file 0600, so a secret in it is never readable by others.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) fail(errno, Stage::Open);
  // From here errors are collected, not thrown: fd is a plain int and the temporary file must be
  // unlinked before fail leaves the function. The first error is the one kept.
  int error = 0;
  // fchmod is not subject to the umask, so the file ends up 0644 exactly.
  if (!ownerOnly && ::fchmod(fd, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH) != 0) error = errno;
  for (std::size_t done = 0; error == 0 && done < bytes.size();) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      error = errno;
      break;
    }
    // write may take fewer bytes than offered; the next round goes on from done.
    done += static_cast<std::size_t>(put);
  }
  // Synced before it gets the target's name, so that after a crash the name does not lead to data
  // that never reached the disk.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  bool taken = false;
  if (error == 0 && replace && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  // link fails with EEXIST when the name exists, so the test and the taking of the name are one
  // step.
  if (error == 0 && !replace && ::link(temp.c_str(), path.c_str()) != 0) {
    if (errno == EEXIST)
      taken = true;
    else
      error = errno;
  }
  // After a successful rename the temporary name is gone. After link it is a second name of the
  // same file, and has to go whether or not the target was free.
  if (error != 0 || !replace) ::unlink(temp.c_str());
  if (error != 0) fail(error);
  return !taken;
}

}  // namespace

void replaceFile(const std::string& path, std::string_view bytes, bool ownerOnly) {
  placeFile(path, bytes, ownerOnly, true);
}

bool writeNewFile(const std::string& path, std::string_view bytes, bool ownerOnly) {
  return placeFile(path, bytes, ownerOnly, false);
}

Kind kindOf(const std::string& path) {
  struct stat st {};
  // stat follows links, so a dangling link is Missing too, as is a path that cannot be examined.
  if (::stat(path.c_str(), &st) != 0) return Kind::Missing;
  if (S_ISREG(st.st_mode)) return Kind::Regular;
  if (S_ISDIR(st.st_mode)) return Kind::Directory;
  return Kind::Other;
}

Identity identityOf(const std::string& path, Links links) {
  struct stat st {};
  const int rc = links == Links::Kept ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
  if (rc != 0) return {};
  Identity::Kind kind = Identity::Kind::Other;
  if (S_ISREG(st.st_mode)) kind = Identity::Kind::Regular;
  if (S_ISLNK(st.st_mode)) kind = Identity::Kind::Link;
  if (S_ISDIR(st.st_mode)) kind = Identity::Kind::Directory;
  // Device and inode together name a file, so two paths to the same file compare alike.
  return {kind, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool endsWithSeparator(std::string_view path) {
  return !path.empty() && path.back() == '/';
}

void remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(errno, Stage::Open);
}

std::vector<FolderFile> regularFiles(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) fail(errno, Stage::Open);
  std::vector<FolderFile> found;
  // readdir gives null both at the end and on error; only errno tells them apart, so it is cleared
  // before each call. The fstatat in the loop may set it as well.
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    // Not followed: a link of a private file's name is none of ours.
    struct stat st {};
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode))
      found.push_back({entry->d_name, static_cast<std::uint64_t>(st.st_size)});
    errno = 0;
  }
  if (errno != 0) fail(errno);
  return found;
}

std::string readStart(const std::string& path, std::size_t n) {
  // O_NOFOLLOW makes a link in the last place fail with ELOOP, which classify reports as
  // InvalidName.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (fd.get() < 0) fail(errno, Stage::Open);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail(errno);
  if (!S_ISREG(st.st_mode)) fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  std::string bytes(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd.get(), bytes.data() + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) fail(errno);
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  // With n = 16 and a file of 10 bytes, 10 bytes are returned; a short file is no error.
  bytes.resize(got);
  return bytes;
}

void flushToDisk(const std::string& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) fail(errno, Stage::Open);
  if (::fsync(fd.get()) != 0) fail(errno);
  noteDurableStep(DurableStep::Kind::FlushFile, path);
}

// Best effort: a folder that cannot be opened or synced is passed over, and the step is noted
// either way.
void flushFolderOf(const std::string& path) noexcept {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  noteDurableStep(DurableStep::Kind::FlushFolderOf, path);
}

void renameOver(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) fail(errno);
  noteDurableStep(DurableStep::Kind::Rename, from, to);
}

void failWith(int systemCode, Stage stage) {
  fail(systemCode, stage);
}

}  // namespace vx::files
