// Reading a result set through ODBC: column types, block fetch into bound buffers, and each
// cell's text form or number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/odbc_handles.h"
#include "platform/regional_settings.h"

namespace vx {

// How a column's values are fetched and shown.
enum class OdbcValueKind {
  Integer,   // SQL_C_SBIGINT: the integer types, decimal/numeric of scale 0 below precision 10
  Bit,       // SQL_C_BIT
  Decimal,   // SQL_C_CHAR, the driver's exact digits: decimal, numeric, money
  Double,    // SQL_C_DOUBLE
  Real,      // SQL_C_FLOAT
  DateTime,  // SQL_C_TYPE_TIMESTAMP
  Date,      // SQL_C_TYPE_TIMESTAMP, date part shown
  Time,      // SQL_C_TYPE_TIMESTAMP, time part shown
  Guid,      // SQL_C_GUID
  Binary,    // SQL_C_BINARY
  Text,      // SQL_C_WCHAR; also any type without a rule of its own
};

struct OdbcColumn {
  std::string name;  // in the ANSI code page
  SQLSMALLINT sqlType = 0;
  SQLULEN size = 0;
  SQLSMALLINT decimalDigits = 0;
  OdbcValueKind kind = OdbcValueKind::Text;
  SQLSMALLINT cType = SQL_C_WCHAR;
  // Bytes of one value in a bound buffer (terminator included); 0 for a long column, which is
  // read with SQLGetData in pieces.
  std::size_t bufferBytes = 0;
};

// The kind and buffer of a column of this SQL type, size and scale.
OdbcColumn odbcColumnFor(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT decimalDigits);

// The columns of the statement's current result; names converted to the code page.
// Throws OdbcError.
std::vector<OdbcColumn> describeOdbcColumns(const OdbcStatement& statement, int ansiCodePage);

// One value as the driver delivered it in the column's C type (not aligned; wide text is
// UTF-16, size in bytes without terminator).
struct OdbcCell {
  const char* data = nullptr;
  std::size_t size = 0;
  bool null = true;
};

// Appends the cell's text form; NULL appends nothing.
void appendOdbcCellText(std::string& out, const OdbcColumn& column, const OdbcCell& cell,
                        const RegionalSettings& rs);

// The cell as a number: numbers give their value, NULL 0, a date and time its day count from
// 30 Dec 1899 with the time as the fraction, text is parsed with readTextAsDouble (throws
// EConvertError when it is no number). A guid or binary throws EConvertError.
double odbcCellDouble(const OdbcColumn& column, const OdbcCell& cell, const RegionalSettings& rs);

// Reads the rows of the statement's current result forward. Short columns are bound
// column-wise and fetched in blocks of rows; when the result has a long column the block is
// one row and long values are read with SQLGetData in pieces right after each fetch. Memory
// stays bounded by the block, whatever the number of rows.
class OdbcRowReader {
 public:
  // Binds the columns. getDataExtensions is the connection's SQL_GETDATA_EXTENSIONS.
  // Throws OdbcError.
  OdbcRowReader(const OdbcStatement& statement, std::vector<OdbcColumn> columns,
                SQLUINTEGER getDataExtensions, std::size_t maxBlockRows = 256,
                std::size_t maxBlockBytes = std::size_t{1} << 20);
  OdbcRowReader(const OdbcRowReader&) = delete;
  OdbcRowReader& operator=(const OdbcRowReader&) = delete;

  // Moves to the next row. At the end gives false and the current row stays readable as it
  // was. Throws OdbcError for a failed fetch (a lost connection, a query timeout); the reader
  // must then not be used again.
  bool next();

  // A cell of the current row (only after next() gave true). Throws EDatabaseError when the
  // driver cut the value short.
  OdbcCell cell(int column) const;

  const std::vector<OdbcColumn>& columns() const { return columns_; }
  std::size_t blockRows() const { return blockRows_; }

 private:
  void readUnboundColumns();

  const OdbcStatement& statement_;
  std::vector<OdbcColumn> columns_;
  std::vector<bool> bound_;
  std::vector<std::vector<char>> buffers_;  // bound columns: blockRows_ values each
  std::vector<std::vector<SQLLEN>> indicators_;
  std::vector<std::string> unboundValues_;  // unbound columns: the current row's value
  std::vector<bool> unboundNull_;
  std::vector<char> piece_;  // for reading unbound values; kept, as it is needed for every row
  std::vector<SQLUSMALLINT> rowStatus_;
  std::size_t blockRows_ = 1;
  SQLULEN fetched_ = 0;
  std::size_t position_ = 0;
  bool finished_ = false;
};

}  // namespace vx
