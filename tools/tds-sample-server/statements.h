// Parsing of the T-SQL batches the sample server understands.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tds {

struct Statement {
  enum class Kind {
    kSet,              // SET <option> <value...>
    kUse,              // USE <database>
    kSelectDatabases,  // SELECT name FROM sys.databases
    kSelectAll,        // SELECT * FROM <object>
    kSelectCount,      // SELECT COUNT(*) | COUNT_BIG(*) FROM <object>
    kSelectTables,     // SELECT * FROM INFORMATION_SCHEMA.TABLES [WHERE TABLE_NAME = '...']
  };
  Kind kind = Kind::kSet;
  std::string option;    // kSet: upper-case option name
  std::string value;     // kSet: value as written
  std::string name;      // kUse: database; kSelectAll/kSelectCount: object name
  std::string database;  // kSelectAll/kSelectCount: database part when given
  bool countBig = false;
  std::optional<std::string> tableNameFilter;
};

struct SqlError {
  int number = 0;
  int severity = 16;
  int state = 1;
  std::string text;
};

// The statements of a batch in order, or the first error; nothing in a batch runs when a
// statement of it does not parse, as on SQL Server.
struct ParsedBatch {
  std::vector<Statement> statements;
  std::optional<SqlError> error;
};

ParsedBatch parseBatch(const std::string& text);

}  // namespace tds
