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
