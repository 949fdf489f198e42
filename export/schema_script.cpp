// Reading and running the schema script.
#include "export/schema_script.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "export/fce_import_so.h"
#include "platform/asqlite3.h"
#include "platform/errors.h"

namespace vx {

namespace {

[[noreturn]] void throwInOut(int err) {
  // The run-time library's texts for the classic codes; anything else by number.
  switch (err) {
    case ENOENT:
      throw EInOutError("File not found", 2);
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
      throw EInOutError("Invalid filename", 3);
    case EMFILE:
    case ENFILE:
      throw EInOutError("Too many open files", 4);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EAGAIN:
      throw EInOutError("File access denied", 5);
    default:
      throw EInOutError("I/O error " + std::to_string(err), err);
  }
}

class ScriptFile {
 public:
  explicit ScriptFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throwInOut(errno);
    // Others may read the script meanwhile, not rewrite it (for writers that honour locks).
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_SETLK, &lock) != 0 && errno != ENOLCK && errno != EINVAL) {
      int err = errno;
      ::close(fd_);
      throwInOut(err == EACCES ? EAGAIN : err);
    }
  }
  ~ScriptFile() { ::close(fd_); }
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string readSchemaScript(const std::string& path) {
  ScriptFile file(path);
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t got = ::read(file.fd(), buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      throwInOut(errno);
    }
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      char c = buf[i];
      if (c == '\x1a') return text;
      if (c == '\r' || c == '\n') continue;  // line ends vanish: lines are joined as they stand
      text.push_back(c);
    }
  }
  return text;
}

void runSchemaScript(const std::string& path, TASQLite3Query& query1) {
  std::string script = readSchemaScript(path);
  query1.SQL.Clear();
  query1.StartTransaction();
  for (const std::string& statement : rozdelretezec(';', script)) {
    query1.SQL.SetText(statement);
    query1.ExecSQL();
  }
  query1.Commit();
}

}  // namespace vx
