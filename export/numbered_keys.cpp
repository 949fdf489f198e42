// Finding and remembering the rows whose NULL key the target numbered.
#include "export/numbered_keys.h"

#include <sqlite3.h>

#include <charconv>
#include <string>

namespace vx {

namespace {

// Embedded double quotes are doubled, so a"b becomes "a""b" and stays one identifier.
std::string quotedName(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

NumberedKeys::NumberedKeys(const TableEntry& table, sqlite3* db) : table_(table), db_(db) {
  for (std::size_t k = 0; k < table.columns.size(); ++k) {
    const ColumnEntry& column = table.columns[k];
    if (table.key.empty() || column.name != table.key) continue;
    keyColumn_ = k;
    // The other forms never store NULL for an empty text: Quoted keeps the empty text, Flag stores
    // 0.
    nullable_ = column.form == ValueForm::Raw || column.form == ValueForm::Decimal;
  }
}

NumberedKeys::~NumberedKeys() {
  sqlite3_finalize(storedKey_);
}

std::optional<std::int64_t> NumberedKeys::afterInsert(std::string_view keyText,
                                                      std::int64_t index) {
  // Without a key column nullable_ stays false, so no query is built from an empty key name.
  if (!keyText.empty() || !nullable_) return std::nullopt;
  if (storedKey_ == nullptr) {
    const std::string sql = "SELECT " + quotedName(table_.key) + " FROM " +
                            quotedName(table_.name) + " WHERE rowid = ?";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &storedKey_, nullptr) != SQLITE_OK) {
      // With the pointer back at null, the next row with an empty key tries to prepare again.
      sqlite3_finalize(storedKey_);
      storedKey_ = nullptr;
      return std::nullopt;
    }
  }
  std::optional<std::int64_t> number;
  // The last rowid belongs to the connection, so another insert on db_ before this call would make
  // it look up the wrong row.
  sqlite3_bind_int64(storedKey_, 1, sqlite3_last_insert_rowid(db_));
  // The type is checked first because a stored NULL would read as 0.
  if (sqlite3_step(storedKey_) == SQLITE_ROW &&
      sqlite3_column_type(storedKey_, 0) == SQLITE_INTEGER)
    number = sqlite3_column_int64(storedKey_, 0);
  sqlite3_reset(storedKey_);
  // Index 0 is kept as 1, which leaves 0 free to mean no such row.
  if (number) rows_.emplace(*number, index + 1);
  return number;
}

std::int64_t NumberedKeys::rowGivenTheSameNumber(std::string_view keyText) const {
  // The error code is that of the latest call on db_, so this must run before any other.
  if (rows_.empty() || sqlite3_extended_errcode(db_) != SQLITE_CONSTRAINT_PRIMARYKEY) return 0;
  std::int64_t number = 0;
  const char* end = keyText.data() + keyText.size();
  const auto parsed = std::from_chars(keyText.data(), end, number);
  // The whole text must be a number: "12" is looked up, "12.0" stops at the point and gives 0.
  if (parsed.ec != std::errc() || parsed.ptr != end) return 0;
  const auto found = rows_.find(number);
  return found == rows_.end() ? 0 : found->second;
}

}  // namespace vx
