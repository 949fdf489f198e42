// Finding and removing the private files of killed runs beside a target.
#include "export/leftover_work_files.h"

#include <charconv>
#include <map>
#include <new>

#include "platform/files.h"

namespace vx {

namespace {

constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};
constexpr std::string_view kCompanions[] = {"-journal", "-wal", "-shm"};

std::string decimal(std::uint64_t n) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
  return std::string(buffer, end);
}

// A private file that SQLite had not written to yet is empty.
bool emptyOrSqlite(const std::string& path) {
  try {
    const std::string start = files::readStart(path, kSqliteHeader.size());
    return start.empty() || start == kSqliteHeader;
  } catch (const files::FileError&) {
    return false;
  }
}

}  // namespace

std::string workFilePrefix(const std::string& target) {
  return target + ".";
}

bool isWorkFileName(std::string_view targetName, std::string_view name) {
  return !targetName.empty() &&
         files::isUniqueName(name, workFilePrefix(std::string(targetName)), kWorkFileSuffix);
}

LeftoverRemoval removeLeftoverWorkFiles(const std::string& target) {
  LeftoverRemoval result;
  std::string targetName, folder;
  std::map<std::string, std::uint64_t> sizes;
  try {
    targetName = files::fromPath(files::toPath(target).filename());
    if (targetName.empty() || !target.ends_with(targetName)) return result;
    folder = target.substr(0, target.size() - targetName.size());
    for (files::FolderFile& f : files::regularFiles(folder.empty() ? "." : folder))
      sizes.emplace(std::move(f.name), f.size);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return result;  // a name the system cannot take, a folder it cannot read
  }
  auto remove = [&](const std::string& name) {
    const std::string path = folder + name;
    try {
      files::remove(path);
      ++result.removed;
      result.bytes += sizes.at(name);
    } catch (const files::FileError& e) {
      result.warnings.push_back("Varování: zbytek přerušeného převodu " + path +
                                " nelze odstranit (" + e.what() + ").");
    }
  };
  for (const auto& [name, size] : sizes) {
    if (!isWorkFileName(targetName, name) || !emptyOrSqlite(folder + name)) continue;
    // The companions first: a run killed meanwhile leaves the database, which the next finds.
    for (std::string_view companion : kCompanions) {
      const std::string other = name + std::string(companion);
      if (sizes.contains(other)) remove(other);
    }
    remove(name);
  }
  return result;
}

std::string sizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kKilo = 1024, kMega = kKilo * kKilo;
  if (bytes < kKilo) return decimal(bytes) + " B";
  // Rounded to the unit; a value that rounds up to the next unit is shown in it.
  if (const std::uint64_t k = (bytes + kKilo / 2) / kKilo; k < kKilo) return decimal(k) + " kB";
  if (const std::uint64_t m = (bytes + kMega / 2) / kMega; m < kKilo) return decimal(m) + " MB";
  const std::uint64_t tenths = (bytes / kKilo * 10 + kMega / 2) / kMega;
  return decimal(tenths / 10) + "," + decimal(tenths % 10) + " GB";
}

std::string leftoversRemovedLine(int files, std::uint64_t bytes) {
  // The subject is the leftover(s); the count takes 1 soubor, 2–4 soubory, 0 and 5+ souborů.
  const std::string count = decimal(static_cast<std::uint64_t>(files));
  const std::string size = " (" + sizeText(bytes) + ").";
  if (files == 1) return "Odstraněn zbytek přerušeného převodu: 1 soubor" + size;
  const char* noun = files >= 2 && files <= 4 ? " soubory" : " souborů";
  return "Odstraněny zbytky přerušeného převodu: " + count + noun + size;
}

}  // namespace vx
