// Encodes SQLite values as TDS row data of their declared SQL Server type.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "byte_writer.h"
#include "codepage.h"
#include "column_type.h"

namespace tds {

// A value that does not fit its column, reported as SQL Server reports it.
struct ValueError {
  int number = 0;
  uint8_t severity = 16;
  uint8_t state = 1;
  std::string text;
};

class RowEncoder {
 public:
  RowEncoder(std::vector<ColumnType> columns, const CodePage& codePage);
  // Appends a ROW token for the statement's current row. On a value that does not fit its
  // column, returns false with `error` set and leaves `out` partly written (discard it).
  bool encode(sqlite3_stmt* statement, ByteWriter& out, ValueError& error);

 private:
  // Longer values are converted every time: they seldom repeat and comparing costs as much.
  static constexpr size_t kMaxCachedValue = 256;

  // The previous row's value of a column and what it was encoded as.
  struct LastCell {
    bool cacheable = false;
    bool valid = false;
    int storage = 0;
    uint64_t number = 0;   // INTEGER or FLOAT bits
    size_t valueSize = 0;  // TEXT or BLOB bytes
    char value[kMaxCachedValue];
    std::vector<uint8_t> encoded;
  };

  bool encodeCell(sqlite3_value* cell, int storage, const ColumnType& type, ByteWriter& out,
                  ValueError& error) const;

  std::vector<ColumnType> columns_;
  const CodePage& codePage_;
  std::vector<LastCell> last_;
};

// Exposed for unit checks of the conversions.
struct CivilTime {
  int year, month, day;
  int64_t nanos;  // since midnight
  int fractionDigits;
};
bool parseDateTimeText(std::string_view text, CivilTime& out);

}  // namespace tds
