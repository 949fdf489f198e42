// Names on POSIX: realpath on the folder, stat, pathconf.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/os/file_names.h"
#include "platform/os/files.h"

namespace vx::files {

namespace {

namespace fs = std::filesystem;

// The folder resolved and the name as written, or as a link there names it: what the
// rename would replace.
fs::path destination(const std::string& name) {
  // A link at the end is written through: what it names is replaced.
  fs::path p = fs::path(resolveLinks(name)).lexically_normal();
  fs::path file = p.filename();
  if (file.empty() || file == "." || file == "..") {
    std::error_code ec;
    fs::path whole = fs::weakly_canonical(p, ec);
    return ec ? p : whole;
  }
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
  return (ec ? p.parent_path() : folder) / file;
}

}  // namespace

bool sameDestination(const std::string& a, const std::string& b) {
  return destination(a) == destination(b);
}

bool sameExistingFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

NameLimit nameLimit(const std::string& path, std::size_t extra) {
  const fs::path p = fs::path(absolute(path));
  long limit = ::pathconf(p.parent_path().c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  NameLimit result;
  result.fits = p.filename().native().size() + extra <= static_cast<std::size_t>(limit);
  result.limitText = std::to_string(limit) + " bajtů na jeden název souboru";
  return result;
}

}  // namespace vx::files
