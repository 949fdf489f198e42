// The checks before a target file is deleted or replaced.
#include "export/target/target_claim.h"

#include "platform/os/files.h"
#include "platform/sqlite/sqlite_file_use.h"

namespace vx {

// Decides whether a run may take a target file. The run lock comes first, and other programs' work
// is looked for only when no other run holds that lock. The SQLite check goes no further unless a
// regular file stands at the path.
std::string sqliteUseMessage(const std::string& path) {
  if (files::kindOf(path) != files::Kind::Regular) return {};
  std::string journal;
  switch (sqliteFileUse(path, &journal)) {
    case SqliteFileUse::Free:
      return {};
    case SqliteFileUse::Locked:
      return "Cílový soubor " + path +
             " má otevřený jiný program, který v něm právě pracuje (SQLite). Zavřete ho a spusťte "
             "export znovu.";
    case SqliteFileUse::Journal:
      return "Vedle cílového souboru " + path + " je deník SQLite " + journal +
             ": soubor zapisuje jiný program, nebo jeho zápis nebyl dokončen. Zavřete ten "
             "program a spusťte export znovu.";
  }
  return {};
}

TargetClaim::TargetClaim(const std::string& path, std::string_view busyLabel, InUseCheck inUse)
    : lock_(path) {
  if (lock_.state() == RunLock::State::HeldByAnother) {
    refusal_ = std::string(busyLabel) + path + " právě zapisuje jiný export.";
    return;
  }
  if (inUse) refusal_ = inUse(path);
  // A refused claim gives the lock up at once instead of holding it for the life of this object.
  if (!refusal_.empty()) lock_.release();
}

}  // namespace vx
