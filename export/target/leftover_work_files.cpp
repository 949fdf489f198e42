// Finding and removing the private files of killed runs beside a target or a report.
#include "export/target/leftover_work_files.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <initializer_list>
#include <map>
#include <new>

#include "platform/os/files.h"
#include "platform/os/unique_files.h"

namespace vx {

namespace {

constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};
// A rollback journal's magic, and a write-ahead log's in its two byte orders.
constexpr std::string_view kJournalHeader{"\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8};
constexpr std::string_view kWalHeaders[] = {{"\x37\x7f\x06\x82", 4}, {"\x37\x7f\x06\x83", 4}};

std::string decimal(std::uint64_t n) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
  return std::string(buffer, end);
}

// Empty, or starting with one of the headers; a file that cannot be read is no leftover.
bool emptyOrStartsWith(const std::string& path, std::initializer_list<std::string_view> headers) {
  std::size_t longest = 0;
  for (std::string_view h : headers) longest = std::max(longest, h.size());
  try {
    const std::string start = files::readStart(path, longest);
    if (start.empty()) return true;
    for (std::string_view h : headers)
      if (std::string_view(start).starts_with(h)) return true;
    return false;
  } catch (const files::FileError&) {
    return false;
  }
}

class Removal {
 public:
  // False when the destination's folder cannot be listed (nothing is removed then).
  bool list(const std::string& destination) {
    try {
      name_ = files::fromPath(files::toPath(destination).filename());
      if (name_.empty() || !destination.ends_with(name_)) return false;
      folder_ = destination.substr(0, destination.size() - name_.size());
      for (files::FolderFile& f : files::regularFiles(folder_.empty() ? "." : folder_))
        sizes_.emplace(std::move(f.name), f.size);
      return true;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      return false;  // a name the system cannot take, a folder it cannot read
    }
  }

  // Calls f with each private file's name alone and its path.
  void forEachWorkFile(const std::function<void(const std::string&, const std::string&)>& f) {
    for (const auto& [name, size] : sizes_)
      if (isWorkFileName(name_, name)) f(name, folder_ + name);
  }

  bool has(const std::string& name) const { return sizes_.contains(name); }
  std::string path(const std::string& name) const { return folder_ + name; }

  bool remove(const std::string& name) {
    const std::string path = folder_ + name;
    try {
      files::remove(path);
      ++result.removed;
      result.bytes += sizes_.at(name);
      result.paths.push_back(path);
      return true;
    } catch (const files::FileError& e) {
      result.warnings.push_back("Varování: zbytek přerušeného převodu " + path +
                                " nelze odstranit (" + e.what() + ").");
      return false;
    }
  }

  LeftoverRemoval result;

 private:
  std::string name_, folder_;
  std::map<std::string, std::uint64_t> sizes_;
};

}  // namespace

std::string workFilePrefix(const std::string& destination) {
  return destination + std::string(kWorkFileMarker);
}

std::size_t workFileNameExtra() {
  return kWorkFileMarker.size() + files::kUniquePartLength + kWorkFileSuffix.size();
}

bool isWorkFileName(std::string_view destinationName, std::string_view name) {
  return !destinationName.empty() &&
         files::isUniqueName(name, workFilePrefix(std::string(destinationName)), kWorkFileSuffix);
}

LeftoverRemoval removeLeftoverWorkFiles(const std::string& target) {
  Removal r;
  if (!r.list(target)) return {};
  r.forEachWorkFile([&](const std::string& name, const std::string& path) {
    if (!emptyOrStartsWith(path, {kSqliteHeader})) return;
    // The journal and the log first: a run killed meanwhile leaves the database, which the next
    // finds again.
    const std::string journal = name + "-journal", wal = name + "-wal", shm = name + "-shm";
    if (r.has(journal) && emptyOrStartsWith(r.path(journal), {kJournalHeader})) r.remove(journal);
    if (r.has(wal) && emptyOrStartsWith(r.path(wal), {kWalHeaders[0], kWalHeaders[1]}))
      r.remove(wal);
    // The shared memory holds no header; it is SQLite's only beside its database.
    if (r.remove(name) && r.has(shm)) r.remove(shm);
  });
  return std::move(r.result);
}

LeftoverRemoval removeLeftoverReportFiles(const std::string& report, std::string_view header) {
  Removal r;
  if (!r.list(report)) return {};
  r.forEachWorkFile([&](const std::string& name, const std::string& path) {
    if (emptyOrStartsWith(path, {header})) r.remove(name);
  });
  return std::move(r.result);
}

std::vector<std::string> leftoverRemovalLines(const LeftoverRemoval& removal) {
  std::vector<std::string> lines;
  if (removal.removed > 0) {
    lines.push_back(leftoversRemovedLine(removal.removed, removal.bytes));
    for (const std::string& path : removal.paths) lines.push_back("  " + path);
  }
  for (const std::string& warning : removal.warnings) lines.push_back(warning);
  return lines;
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
