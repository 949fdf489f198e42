// The probe of an SQLite file's use, through SQLite's own locking on either platform.
#include "platform/sqlite/sqlite_file_use.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>

#include "platform/os/files.h"

namespace vx {

namespace {

// A rollback journal SQLite would call hot needs content and a header that is not zeroed
// (a persisted journal after a commit has its header cleared).
bool journalHasContent(const std::string& path) {
  std::ifstream in(files::toPath(path), std::ios::binary);
  if (!in) return false;
  char header[8] = {};
  in.read(header, sizeof header);
  return in.gcount() > 0 && std::any_of(header, header + in.gcount(), [](char c) { return c; });
}

}  // namespace

SqliteFileUse sqliteFileUse(const std::string& path, std::string* journalPath) {
  // Checked before SQLite opens the file: its first read would roll a hot journal back.
  const std::string journal = path + "-journal";
  const std::string wal = path + "-wal";
  for (const std::string* name : {&journal, &wal}) {
    const bool found = name == &journal ? journalHasContent(*name) : files::exists(*name);
    if (found) {
      if (journalPath) *journalPath = *name;
      return SqliteFileUse::Journal;
    }
  }
  sqlite3* db = nullptr;
  SqliteFileUse use = SqliteFileUse::Free;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    const int rc = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) use = SqliteFileUse::Locked;
    if (rc == SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3_close_v2(db);
  return use;
}

}  // namespace vx
