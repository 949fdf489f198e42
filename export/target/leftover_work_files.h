// The private files a run writes beside its target and its report before it renames them over
// those names, and the removal of those that killed runs left behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// A private file of destination is named workFilePrefix(destination) + a unique part +
// kWorkFileSuffix (files::createUniqueFile). The marker ".~vx" is what users don't type, so a
// file they named (a dated backup "cil.db.20241215.tmp") never has the form; the suffix keeps
// SQLite's component from adding an extension.
inline constexpr std::string_view kWorkFileMarker = ".~vx";
inline constexpr std::string_view kWorkFileSuffix = ".tmp";
std::string workFilePrefix(const std::string& destination);

// How many characters a private file's name adds to its destination's name: the marker, the
// unique part and the suffix.
std::size_t workFileNameExtra();

// True when name (without folder) has the exact form of a private file of the destination named
// destinationName (without folder). Letter case counts.
bool isWorkFileName(std::string_view destinationName, std::string_view name);

// What a removal did.
struct LeftoverRemoval {
  int removed = 0;                    // files removed, SQLite's companions included
  std::uint64_t bytes = 0;            // their size
  std::vector<std::string> paths;     // the removed files, in the order they went
  std::vector<std::string> warnings;  // one Czech line for each file that could not be removed
};

// Removes the private files of target (its absolute path) that killed runs left: names of the
// private form whose content is empty or a SQLite database. Their "-journal" and "-wal" go too
// when empty or starting with SQLite's header for a journal or a log; their "-shm" only after
// the file itself went. Nothing else is touched: other names, other content, a link. Only for a
// run that holds the target's run lock, so no run of ours is writing one of them. A file that
// cannot be removed stays and gets a warning; a folder that cannot be read removes nothing
// (whoever writes there meets the reason). Throws nothing but std::bad_alloc.
LeftoverRemoval removeLeftoverWorkFiles(const std::string& target);

// As removeLeftoverWorkFiles, for the private files of a report (its absolute path): names of
// the private form that are empty or start with header, the first bytes every report has.
LeftoverRemoval removeLeftoverReportFiles(const std::string& report, std::string_view header);

// The lines that tell what was removed: the count, e.g. "Odstraněny zbytky přerušeného převodu:
// 3 soubory (182 MB).", then each removed file on a line of its own, then the warnings. None
// when nothing was removed and nothing failed.
std::vector<std::string> leftoverRemovalLines(const LeftoverRemoval& removal);

// The count line alone; files > 0.
std::string leftoversRemovedLine(int files, std::uint64_t bytes);

// A size as the operator reads it: "0 B", "900 B", "12 kB", "182 MB", "1,4 GB" (binary
// multiples, as the system's file manager counts them; whole numbers rounded, tenths of GB).
std::string sizeText(std::uint64_t bytes);

}  // namespace vx
