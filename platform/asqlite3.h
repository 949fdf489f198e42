// The SQLite database and query components through which the Target database is written.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/string_list.h"

struct sqlite3;

namespace vx {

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

  // Opens (creating when missing) the file now named; no PRAGMA, no busy timeout, collations
  // "systemnocase" and "system". An earlier connection stays open beside the new one.
  // Throws AsgError "Missing database property" / "Cannot open database". Any other failure
  // (a directory, an unwritable place) leaves a connection whose first statement fails.
  void Open();
  bool Connected() const { return current_ != nullptr; }
  sqlite3* handle() const { return current_; }

  // Closes every connection of this component to the file at path (any earlier Open included),
  // dropping their uncommitted work. The current connection is closed too when it is one of them.
  void closeConnectionsTo(std::string_view path);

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

  std::string database_;
  sqlite3* current_ = nullptr;
  std::vector<Connection> connections_;
  mutable std::mutex connectionsMutex_;  // interrupt() comes from another thread
  std::atomic<bool> interrupted_{false};
};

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
