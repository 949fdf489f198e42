// File helpers that the C++ library already makes portable.
#include "platform/os/files.h"

#include <atomic>

namespace vx::files {

std::filesystem::path toPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string fromPath(const std::filesystem::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(toPath(path), ec);
}

void removeQuietly(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(toPath(path), ec);
}

std::string absolute(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(toPath(path), ec);
  return ec ? path : fromPath(abs);
}

std::string resolveLinks(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path p = toPath(absolute(path));
  bool followed = false;
  // The system's own bound on a chain (Linux's MAXSYMLINKS).
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
    const fs::path next = fs::read_symlink(p, ec);
    if (ec) break;
    p = next.is_absolute() ? next : p.parent_path() / next;
    followed = true;
  }
  if (!followed) return fromPath(p);
  // A relative link's "..": resolved as the system does, through the folder's own links.
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
  return fromPath(ec ? p : folder / p.filename());
}

namespace {

std::atomic<DurableStepObserver> durableStepObserver{nullptr};

}  // namespace

void observeDurableSteps(DurableStepObserver observer) noexcept {
  durableStepObserver = observer;
}

void noteDurableStep(DurableStep::Kind kind, const std::string& path, const std::string& to) {
  // No copies for the program, which observes nothing.
  if (const DurableStepObserver observer = durableStepObserver) observer({kind, path, to});
}

}  // namespace vx::files
