// Unique names from random letters, the file made by the owner-only creation.
#include "platform/os/unique_files.h"

#include <cerrno>
#include <random>
#include <system_error>

#include "platform/os/file_access.h"
#include "platform/os/files.h"

namespace vx::files {

namespace {

// The unique part of createUniqueFile's names: lower case on every file system.
constexpr std::string_view kUniqueLetters = "abcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

bool isUniqueName(std::string_view name, std::string_view prefix, std::string_view suffix) {
  if (name.size() != prefix.size() + kUniquePartLength + suffix.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  for (const char c : name.substr(prefix.size(), kUniquePartLength))
    if (kUniqueLetters.find(c) == std::string_view::npos) return false;
  return true;
}

std::string createUniqueFile(const std::string& prefix, const std::string& suffix) {
  std::random_device entropy;
  for (int attempt = 0;; ++attempt) {
    std::string name = prefix;
    for (std::size_t i = 0; i < kUniquePartLength; ++i)
      name += kUniqueLetters[entropy() % kUniqueLetters.size()];
    name += suffix;
    if (file_access::createOwnerOnlyFile(name)) return name;
    if (attempt > 100) {
      throw FileError(Failure::Other, Stage::Open, EEXIST, std::generic_category().message(EEXIST));
    }
  }
}

}  // namespace vx::files
