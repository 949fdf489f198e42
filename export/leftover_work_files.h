// The private files a run writes beside its target before it renames one over it, and the
// removal of those that killed runs left behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// A private file of target is named workFilePrefix(target) + a unique part + kWorkFileSuffix
// (files::createUniqueFile); the suffix keeps SQLite's component from adding an extension.
std::string workFilePrefix(const std::string& target);
inline constexpr std::string_view kWorkFileSuffix = ".tmp";

// True when name (without folder) has the exact form of a private file of the target named
// targetName (without folder). Letter case counts.
bool isWorkFileName(std::string_view targetName, std::string_view name);

// What removeLeftoverWorkFiles did.
struct LeftoverRemoval {
  int removed = 0;                    // files removed, SQLite's companions included
  std::uint64_t bytes = 0;            // their size
  std::vector<std::string> warnings;  // one Czech line for each file that could not be removed
};

// Removes the private files of target (its absolute path) that earlier runs left: names of the
// private form whose content is empty or a SQLite database, with their "-journal", "-wal" and
// "-shm" files. Nothing else is touched: other names, a file of that name with other content, a
// link. Only for a run that holds the target's run lock, so no run of ours is writing one of
// them. A file that cannot be removed stays and gets a warning; a folder that cannot be read
// removes nothing (whoever writes there meets the reason). Throws nothing but std::bad_alloc.
LeftoverRemoval removeLeftoverWorkFiles(const std::string& target);

// The line that tells what was removed, e.g. "Odstraněny zbytky přerušeného převodu: 3 soubory
// (182 MB)."; files > 0.
std::string leftoversRemovedLine(int files, std::uint64_t bytes);

// A size as the operator reads it: "0 B", "900 B", "12 kB", "182 MB", "1,4 GB" (binary
// multiples, as the system's file manager counts them; whole numbers rounded, tenths of GB).
std::string sizeText(std::uint64_t bytes);

}  // namespace vx
