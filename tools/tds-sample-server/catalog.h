// The databases of the data directory and the tables and views inside them.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tds {

// Name equality as a case-insensitive, accent-sensitive collation sees it: letter case is
// ignored and trailing blanks do not count.
bool sameName(std::string_view a, std::string_view b);

struct DatabaseEntry {
  std::string name;
  std::string path;  // empty for the system databases, which hold nothing
};

class Catalog {
 public:
  explicit Catalog(std::string dataDir) : dataDir_(std::move(dataDir)) {}
  // master, tempdb, model, msdb, then the files' databases in name order.
  std::vector<DatabaseEntry> list() const;
  std::optional<DatabaseEntry> find(std::string_view name) const;

 private:
  std::string dataDir_;
};

struct ObjectEntry {
  std::string name;
  bool view = false;
};

// One connection's current database: the SQLite file opened read-only.
class OpenDatabase {
 public:
  OpenDatabase() = default;
  ~OpenDatabase();
  OpenDatabase(const OpenDatabase&) = delete;
  OpenDatabase& operator=(const OpenDatabase&) = delete;

  // Switches to `entry`; on failure keeps the previous database and returns SQLite's message.
  std::optional<std::string> open(const DatabaseEntry& entry);
  const std::string& name() const { return name_; }
  sqlite3* handle() const { return db_; }

  std::vector<ObjectEntry> objects() const;
  std::optional<ObjectEntry> findObject(std::string_view name) const;

 private:
  sqlite3* db_ = nullptr;
  std::string name_ = "master";
};

// SQLite quoting of an identifier.
std::string quoteIdentifier(std::string_view name);

}  // namespace tds
