// Reading a result set through ODBC: column types, block fetch into bound buffers, and each
// cell's text form or number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/locale/regional_settings.h"
#include "platform/odbc/odbc_handles.h"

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

// Which columns a reader binds. A long column (bufferBytes 0) is never bound.
enum class OdbcBinding : unsigned char {
  // Every short column bound, the long ones read with SQLGetData after the fetch: for a driver
  // that claims SQL_GD_ANY_COLUMN.
  AllShort,
  // AllShort, tried at the first row: when the driver refuses SQLGetData before a bound column
  // there, next() throws OdbcGetDataRefused and the statement must be run again with
  // BeforeLong (a forward-only cursor cannot go back to that row).
  Trial,
  // The columns before the first long one bound, every later one read with SQLGetData: what
  // ODBC allows without SQL_GD_ANY_COLUMN.
  BeforeLong,
  // Nothing bound: every value read with SQLGetData, one row per fetch (the reference way).
  None,
};

// The binding to start with for a driver with these SQL_GETDATA_EXTENSIONS flags.
OdbcBinding odbcBindingFor(SQLUINTEGER getDataExtensions);

// A reading forced by the environment variable VORTAMEX2SQLITE_ODBC_READING, for the tests and
// the benchmark: "one-row" reads with OdbcBinding::None; "refused" acts as a driver that
// refuses SQLGetData after bound columns. Unset or anything else: none. Read at every call.
enum class OdbcForcedReading : unsigned char { None, OneRow, Refused };
OdbcForcedReading odbcForcedReading();

// The driver refused SQLGetData for a column before a bound one (SQLSTATE 07009) at the first
// row of an OdbcBinding::Trial reader.
class OdbcGetDataRefused : public OdbcError {
 public:
  using OdbcError::OdbcError;
};

// Reads the rows of the statement's current result forward. Bound columns are bound
// column-wise; rows come in blocks when every column is bound, and one row per fetch when some
// column is read with SQLGetData (in pieces, right after the fetch: a forward-only cursor cannot
// go back to a row of a block). Memory stays bounded by the block, whatever the number of rows.
class OdbcRowReader {
 public:
  // Binds the columns. Throws OdbcError.
  OdbcRowReader(const OdbcStatement& statement, std::vector<OdbcColumn> columns,
                OdbcBinding binding, std::size_t maxBlockRows = 256,
                std::size_t maxBlockBytes = std::size_t{1} << 20);
  // Adds its calls to the file VORTAMEX2SQLITE_BENCH_ODBC_CALLS names, when set.
  ~OdbcRowReader();
  OdbcRowReader(const OdbcRowReader&) = delete;
  OdbcRowReader& operator=(const OdbcRowReader&) = delete;

  // Moves to the next row. At the end gives false and the current row stays readable as it
  // was. Throws OdbcError for a failed fetch (a lost connection, a query timeout), and
  // OdbcGetDataRefused as OdbcBinding::Trial says; the reader must then not be used again. An
  // error of a fetch of several rows surfaces at the first row of that fetch.
  bool next();

  // A cell of the current row (only after next() gave true). Throws EDatabaseError when the
  // driver cut the value short.
  OdbcCell cell(int column) const;

  const std::vector<OdbcColumn>& columns() const { return columns_; }
  std::size_t blockRows() const { return blockRows_; }
  // Columns bound to buffers (after a trial, what it left bound).
  std::size_t boundColumns() const;
  // ODBC calls made so far (binding, fetches, SQLGetData) and rows given.
  std::uint64_t odbcCalls() const { return calls_; }
  std::uint64_t rows() const { return rows_; }

 private:
  void readUnboundColumns();
  SQLRETURN getData(SQLUSMALLINT column, SQLSMALLINT cType, void* buffer, SQLLEN bytes,
                    SQLLEN* indicator);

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
  bool trial_ = false;  // the first row decides whether the driver takes this binding
  std::uint64_t calls_ = 0;
  std::uint64_t rows_ = 0;
};

}  // namespace vx
