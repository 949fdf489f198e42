// The SQLite database and query components through which the Target database is written.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/string_list.h"

struct sqlite3;

namespace vx {

// The page cache of a private file (below): none set is SQLite's own.
struct PrivateFileCache {
  std::int64_t boundKiB = 0;  // the most a table's cache may take; 0: not a private file
  std::int64_t fixedKiB = 0;  // when not 0, the cache for every table (the benchmark's)
};

class TASQLite3DB {
 public:
  TASQLite3DB();
  ~TASQLite3DB();  // closes every connection this component opened
  TASQLite3DB(const TASQLite3DB&) = delete;
  TASQLite3DB& operator=(const TASQLite3DB&) = delete;

  // Trims the name (blanks are bytes 0 to 32); a non-empty name with no '.' after its last
  // '\\', '/' or ':' that is not ":memory:" (any case) gets ".sqb".
  void setDatabase(std::string_view name);
  const std::string& Database() const { return database_; }

  // Opens (creating when missing) the file now named; no busy timeout, collations
  // "systemnocase" and "system", and no PRAGMA unless setPrivateFile asked for its settings.
  // An earlier connection stays open beside the new one.
  // Throws AsgError "Missing database property" / "Cannot open database". Any other failure
  // (a directory, an unwritable place) leaves a connection whose first statement fails.
  void Open();
  // Files opened from now on are private to this process until it renames them into place, and
  // are deleted when the work on them does not finish: they get applyPrivateFileSettings, with
  // the page cache cache.fixedKiB or, when that is 0, sized by sizePrivateCacheForRows. A cache
  // of {} (the default) keeps SQLite's own settings.
  void setPrivateFile(PrivateFileCache cache) { privateCache_ = cache; }
  // Before the rows of a table are written to a private file: its page cache becomes
  // privateCacheKiBForRows(rows); nothing happens for any other file or a fixed cache. Throws
  // SqliteError with SQLite's message.
  void sizePrivateCacheForRows(std::int64_t rows);

  bool Connected() const { return current_ != nullptr; }
  sqlite3* handle() const { return current_; }

  // Closes every connection of this component to the file at path (any earlier Open included),
  // dropping their uncommitted work. The current connection is closed too when it is one of them.
  void closeConnectionsTo(std::string_view path);

  // For a run given up while its own thread is stuck elsewhere (in the driver), from the thread
  // that ends the process: the connections to path closed with every statement they still have,
  // so that Windows lets the file be deleted. Nothing may use this component afterwards.
  void abandonConnectionsTo(std::string_view path);

  // May be called from any thread: stops the statement running on any of its connections, and
  // every statement started afterwards through a query component fails the same way, with
  // SQLite's "interrupted" (a run being stopped must not start new work).
  void interrupt() noexcept;
  bool interrupted() const noexcept { return interrupted_; }

 private:
  struct Connection {
    sqlite3* db;
    std::string path;  // absolute path as opened; empty for an in-memory database
  };

  // Closes the connections to path; abandoning, with their statements stopped and finalized.
  void dropConnectionsTo(std::string_view path, bool abandon);

  std::string database_;
  sqlite3* current_ = nullptr;
  std::vector<Connection> connections_;
  mutable std::mutex connectionsMutex_;  // interrupt() comes from another thread
  std::atomic<bool> interrupted_{false};
  PrivateFileCache privateCache_;
  std::int64_t currentCacheKiB_ = 0;  // of the current connection, when it is a private file
};

// Settings for a file that nobody reads before it is complete and that is thrown away when it is
// not: no rollback journal, no syncs while writing (the caller flushes the finished file before
// renaming it), and a page cache of up to cacheKiB KiB, so the indexes being filled stay in
// memory instead of being written and read back. SQLite takes cache pages only as the file needs
// them. The file's bytes are the same as with SQLite's defaults. Throws SqliteError with SQLite's
// message.
void applyPrivateFileSettings(sqlite3* db, std::int64_t cacheKiB);

// PRAGMA cache_size in KiB. Throws SqliteError with SQLite's message.
void setPageCacheKiB(sqlite3* db, std::int64_t kib);

// To be called before the process's first SQLite call: SQLite stops counting its allocations,
// which takes a process-wide mutex on every allocation and free (a single writer needs neither).
// False when SQLite was already in use (nothing changed then). The window keeps SQLite's defaults.
bool stopSqliteMemoryStatistics() noexcept;

// The page cache for a private file, from privateFileCache(): sized per table up to boundKiB, or
// fixed at fixedKiB when that is not 0.
// The bound is 256 MiB, or an eighth of the machine's memory when that is less (at least 2 MiB).
// VORTAMEX2SQLITE_BENCH_CACHE_KIB, when it holds a positive number of KiB, fixes the cache: the
// benchmark compares peak memory at two sizes with the same cache.
PrivateFileCache privateFileCache();

// The cache for writing a table of `rows` rows: room for the indexes being filled, at about 128
// bytes a row (the indexes of the largest tables take 30 to 90), at least 16 MiB and at most
// cache.boundKiB; cache.fixedKiB when that is not 0. A cache larger than the work costs time:
// every page SQLite takes is new memory the system has to map.
std::int64_t privateCacheKiBForRows(std::int64_t rows, const PrivateFileCache& cache);

// Tells a statement hook that a statement runs, for as long as this object lives.
class SqlCursorScope {
 public:
  explicit SqlCursorScope(const std::function<void(bool)>& hook) : hook_(hook) {
    if (hook_) hook_(true);
  }
  ~SqlCursorScope() {
    if (hook_) hook_(false);
  }
  SqlCursorScope(const SqlCursorScope&) = delete;
  SqlCursorScope& operator=(const SqlCursorScope&) = delete;

 private:
  const std::function<void(bool)>& hook_;
};

class TASQLite3Query {
 public:
  explicit TASQLite3Query(TASQLite3DB& db) : db_(db) {}

  TStringList SQL;  // the Statement text

  // Runs "begin transaction" / "commit transaction". Throws EDatabaseError with SQLite's message,
  // AsgError when the database is not open.
  void StartTransaction();
  void Commit();

  // Prepares and steps the first statement of SQL.Text(); the rest is ignored.
  // Throws AsgError "no query specified" for a blank text, EDatabaseError with SQLite's message,
  // AsgError "SQLiteExecute error: <code>" when finalizing fails. Rows a statement returns are
  // stepped through and dropped. Text bytes reach SQLite unchanged (no conversion to UTF-8).
  void ExecSQL();

  // The open connection statements run on; throws AsgError when the database is not open.
  sqlite3* connection() const;

  // Called with true before a statement runs and false after, even on failure (the window
  // shows its SQL-wait pointer meanwhile). Must not throw.
  std::function<void(bool)> sqlCursorHook;

 private:
  TASQLite3DB& db_;
};

}  // namespace vx
