// Whether another program is working on an SQLite file: a lock held on it, a journal beside it.
#pragma once

#include <string>

namespace vx {

enum class SqliteFileUse {
  Free,     // no lock held and no journal: nobody is in the middle of work on it
  Locked,   // another connection holds a lock (a transaction of its own is under way)
  Journal,  // a rollback journal with content or a write-ahead log lies beside it
};

// Looks at an existing file without changing it: no journal is rolled back, nothing is written.
// The lock is probed by taking SQLite's exclusive lock for a moment, without waiting. A file
// that is not an SQLite database is Free. journalPath receives the journal's name for Journal.
SqliteFileUse sqliteFileUse(const std::string& path, std::string* journalPath = nullptr);

}  // namespace vx
