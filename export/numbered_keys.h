// Rows whose NULL key the target numbered: an INTEGER PRIMARY KEY takes SQLite's next rowid for
// a NULL, so the row reaches the file under a number the server never gave it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "export/transfer_map.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vx {

// One table's numbered keys, kept while the table is copied. Only a row whose key text is empty
// costs a look into the file; every other row a length check.
class NumberedKeys {
 public:
  NumberedKeys(const TableEntry& table, sqlite3* db);
  ~NumberedKeys();
  NumberedKeys(const NumberedKeys&) = delete;
  NumberedKeys& operator=(const NumberedKeys&) = delete;

  // Right after row index (0-based) was stored with keyText as its key's text form: the number
  // the file holds as its key when the source's was NULL; nullopt for any other row, and when
  // the file kept the NULL (a schema whose key is no rowid) or cannot be asked.
  std::optional<std::int64_t> afterInsert(std::string_view keyText, std::int64_t index);

  // Right after SQLite refused a row whose key's text form is keyText: the 1-based number in
  // the table of the earlier NULL-key row that got the same number, when the refusal is that
  // number's uniqueness; 0 otherwise.
  std::int64_t rowGivenTheSameNumber(std::string_view keyText) const;

  std::int64_t count() const { return static_cast<std::int64_t>(rows_.size()); }
  // The key's place among the table's columns; none when the table names no key column.
  std::optional<std::size_t> keyColumn() const { return keyColumn_; }

 private:
  const TableEntry& table_;
  sqlite3* db_;
  std::optional<std::size_t> keyColumn_;
  bool nullable_ = false;              // the key's form writes NULL for an empty text
  sqlite3_stmt* storedKey_ = nullptr;  // the key of one rowid; prepared at the first NULL key
  std::map<std::int64_t, std::int64_t> rows_;  // number given -> the row's 1-based number
};

}  // namespace vx
