// Result sets through ODBC: type rules, bound block fetch, long values in pieces, text forms.
#include "platform/odbc/odbc_result.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/locale/code_page.h"
#include "platform/text_forms/text_forms.h"

namespace vx {

namespace {

// Wider values than this are read with SQLGetData instead of being bound in a block.
constexpr SQLULEN kMaxBoundSize = 8000;
// Even on purpose of the arithmetic in readUnboundColumns: less the two-byte terminator, a piece
// of UTF-16 still holds whole units.
constexpr std::size_t kPieceBytes = 32768;

// SQL Server's own types as the driver reports them (msodbcsql's sqlncli.h numbers).
constexpr SQLSMALLINT kSsTime2 = -154;

// Copies the bytes out, because a value inside a character buffer need not be aligned for T and
// must not be read through a cast pointer.
template <typename T>
T load(const char* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

SqlTimestamp toTimestamp(const char* data) {
  auto ts = load<SQL_TIMESTAMP_STRUCT>(data);
  SqlTimestamp t;
  t.year = ts.year;
  t.month = ts.month;
  t.day = ts.day;
  t.hour = ts.hour;
  t.minute = ts.minute;
  t.second = ts.second;
  t.fractionNs = ts.fraction;
  return t;
}

// The cell's size is in bytes, the view's in UTF-16 units, hence the division.
std::u16string_view wideText(const OdbcCell& cell) {
  return {reinterpret_cast<const char16_t*>(cell.data), cell.size / 2};
}

// Days since 1 Mar of year 0 in the proleptic Gregorian calendar (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the year before, which puts the leap day last in the
  // year and keeps the month formula free of special cases.
  y -= m <= 2;
  // Division truncates towards zero, so a negative year is shifted by 399 first to land in the
  // right 400-year era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The result is 0 for 1 Jan 1970. For 30 Dec 1899, era is 4, yoe 299, doy 304 and doe 109511:
  // 584388 + 109511 - 719468 = -25569. Only differences matter to dateTimeNumber.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The day count from 30 Dec 1899 with the time of day as the fraction; before that day the
// fraction still counts forward in the day, so it is subtracted from the negative day number.
double dateTimeNumber(const SqlTimestamp& t) {
  const double days =
      static_cast<double>(daysFromCivil(t.year, t.month, t.day) - daysFromCivil(1899, 12, 30));
  const double fraction =
      (t.hour * 3600.0 + t.minute * 60.0 + t.second + t.fractionNs / 1e9) / 86400.0;
  // 1 Jan 1900 12:00 is day 2 and gives 2.5; 29 Dec 1899 06:00 is day -1 and gives -1.25, not
  // -0.75.
  return days < 0 ? days - fraction : days + fraction;
}

}  // namespace

// ---- columns ---------------------------------------------------------------------------------

OdbcColumn odbcColumnFor(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT decimalDigits) {
  OdbcColumn c;
  c.sqlType = sqlType;
  c.size = size;
  c.decimalDigits = decimalDigits;
  // bufferBytes is the size of one bound value. 0 marks a long column, which the reader never
  // binds and reads with SQLGetData.
  auto fixed = [&c](OdbcValueKind kind, SQLSMALLINT cType, std::size_t bytes) {
    c.kind = kind;
    c.cType = cType;
    c.bufferBytes = bytes;
  };
  // A size of 0 means the driver states no limit, as for a (max) type, so it counts as long too.
  const bool shortValue = size > 0 && size <= kMaxBoundSize;
  switch (sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
      // All integer widths are converted to 64 bits by the driver, so reading a cell needs just
      // one integer case.
      fixed(OdbcValueKind::Integer, SQL_C_SBIGINT, sizeof(std::int64_t));
      break;
    case SQL_BIT:
      fixed(OdbcValueKind::Bit, SQL_C_BIT, 1);
      break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      // Up to nine digits without decimals are read as an integer. decimal(9,0) takes this way;
      // decimal(10,0) comes as text in max(10, 19) + 8 = 27 bytes, and decimal(38,10) in 46, so no
      // digit is lost in a double.
      if (decimalDigits == 0 && size < 10)
        fixed(OdbcValueKind::Integer, SQL_C_SBIGINT, sizeof(std::int64_t));
      else  // digits, sign, point, a leading zero and the terminator
        fixed(OdbcValueKind::Decimal, SQL_C_CHAR, std::max<SQLULEN>(size, 19) + 8);
      break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      fixed(OdbcValueKind::Double, SQL_C_DOUBLE, sizeof(double));
      break;
    case SQL_REAL:
      fixed(OdbcValueKind::Real, SQL_C_FLOAT, sizeof(float));
      break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      fixed(OdbcValueKind::DateTime, SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT));
      break;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      // Dates and times are fetched in the timestamp structure as well, so toTimestamp serves all
      // three kinds; the kind alone decides which text form is written.
      fixed(OdbcValueKind::Date, SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT));
      break;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case kSsTime2:
      fixed(OdbcValueKind::Time, SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT));
      break;
    case SQL_GUID:
      fixed(OdbcValueKind::Guid, SQL_C_GUID, sizeof(SQLGUID));
      break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      fixed(OdbcValueKind::Binary, SQL_C_BINARY,
            sqlType != SQL_LONGVARBINARY && shortValue ? size : 0);
      break;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
      // A single-byte or UTF-8 character never takes more UTF-16 units than bytes.
      fixed(OdbcValueKind::Text, SQL_C_WCHAR, shortValue ? (size + 1) * sizeof(char16_t) : 0);
      break;
    default:  // text, ntext, xml, sql_variant and whatever else: as long text
      fixed(OdbcValueKind::Text, SQL_C_WCHAR, 0);
      break;
  }
  return c;
}

std::vector<OdbcColumn> describeOdbcColumns(const OdbcStatement& statement, int ansiCodePage) {
  SQLSMALLINT count = 0;
  statement.check(SQLNumResultCols(statement.get(), &count), "SQLNumResultCols");
  std::vector<OdbcColumn> columns;
  columns.reserve(static_cast<std::size_t>(count));
  std::u16string name(256, u'\0');
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    // Kept as a lambda because it may run twice for a column; it reads the buffer's address and
    // size afresh each time, after any growth.
    auto describe = [&] {
      return statement.check(
          SQLDescribeColW(statement.get(), i, reinterpret_cast<SQLWCHAR*>(name.data()),
                          static_cast<SQLSMALLINT>(name.size()), &nameLength, &type, &size, &digits,
                          &nullable),
          "SQLDescribeCol");
    };
    describe();
    // The length leaves out the terminator, so a name of 256 units does not fit in 256. The buffer
    // grows to 257 and the column is described again; later columns use the larger buffer.
    if (nameLength >= static_cast<SQLSMALLINT>(name.size())) {
      name.assign(static_cast<std::size_t>(nameLength) + 1, u'\0');
      describe();
    }
    OdbcColumn column = odbcColumnFor(type, size, digits);
    column.name = utf16ToAnsi(
        std::u16string_view(name.data(), static_cast<std::size_t>(nameLength)), ansiCodePage);
    columns.push_back(std::move(column));
  }
  return columns;
}

// ---- values ----------------------------------------------------------------------------------

void appendOdbcCellText(std::string& out, const OdbcColumn& column, const OdbcCell& cell,
                        const RegionalSettings& rs) {
  // A null adds nothing, just like an empty text, so a caller that must tell them apart has to
  // look at cell.null.
  if (cell.null) return;
  switch (column.kind) {
    case OdbcValueKind::Integer:
      appendTextFormInteger(out, load<std::int64_t>(cell.data));
      break;
    case OdbcValueKind::Bit:
      appendTextFormBit(out, load<unsigned char>(cell.data) != 0);
      break;
    case OdbcValueKind::Decimal:
      appendTextFormDecimal(out, std::string_view(cell.data, cell.size), rs);
      break;
    case OdbcValueKind::Double:
      appendTextFormFloat(out, load<double>(cell.data), rs);
      break;
    case OdbcValueKind::Real:
      appendTextFormReal(out, load<float>(cell.data), rs);
      break;
    case OdbcValueKind::DateTime:
      appendTextFormDateTime(out, toTimestamp(cell.data), rs);
      break;
    case OdbcValueKind::Date:
      appendTextFormDate(out, toTimestamp(cell.data), rs);
      break;
    case OdbcValueKind::Time:
      appendTextFormTime(out, toTimestamp(cell.data), rs);
      break;
    case OdbcValueKind::Guid: {
      // The driver's structure is copied field by field, which keeps the first three parts as
      // numbers and the last eight bytes in their order.
      auto g = load<SQLGUID>(cell.data);
      SqlGuid guid;
      guid.data1 = g.Data1;
      guid.data2 = g.Data2;
      guid.data3 = g.Data3;
      std::memcpy(guid.data4, g.Data4, sizeof guid.data4);
      appendTextFormGuid(out, guid);
      break;
    }
    case OdbcValueKind::Binary:
      appendTextFormBinary(out, std::string_view(cell.data, cell.size));
      break;
    case OdbcValueKind::Text:
      appendTextFormUtf16(out, wideText(cell), rs);
      break;
  }
}

double odbcCellDouble(const OdbcColumn& column, const OdbcCell& cell, const RegionalSettings& rs) {
  // A null counts as 0.0, the same as a stored zero; again only cell.null tells them apart.
  if (cell.null) return 0.0;
  switch (column.kind) {
    case OdbcValueKind::Integer:
      return static_cast<double>(load<std::int64_t>(cell.data));
    case OdbcValueKind::Bit:
      return load<unsigned char>(cell.data) != 0 ? 1.0 : 0.0;
    case OdbcValueKind::Decimal:
      return readDecimalAsDouble(std::string_view(cell.data, cell.size));
    case OdbcValueKind::Double:
      return load<double>(cell.data);
    case OdbcValueKind::Real:
      return load<float>(cell.data);
    case OdbcValueKind::DateTime:
    case OdbcValueKind::Date:
    case OdbcValueKind::Time:
      return dateTimeNumber(toTimestamp(cell.data));
    case OdbcValueKind::Text: {
      std::string text;
      // Takes the same text form as appendOdbcCellText writes and reads it back under the same
      // regional settings, so both agree on the decimal sign.
      appendOdbcCellText(text, column, cell, rs);
      return readTextAsDouble(text, rs);
    }
    case OdbcValueKind::Guid:
    case OdbcValueKind::Binary:
      break;
  }
  // Reached only by Guid and Binary, which have no number: the error quotes the value in its text
  // form.
  std::string text;
  appendOdbcCellText(text, column, cell, rs);
  throw EConvertError("'" + text + "' is not a valid floating point value");
}

// ---- reader ----------------------------------------------------------------------------------

OdbcBinding odbcBindingFor(SQLUINTEGER getDataExtensions) {
  // SQL_GD_ANY_COLUMN promises that SQLGetData may read a column lying before a bound one. Without
  // it the same columns are bound, but the first row has to show whether the driver goes along.
  return (getDataExtensions & SQL_GD_ANY_COLUMN) != 0 ? OdbcBinding::AllShort : OdbcBinding::Trial;
}

OdbcForcedReading odbcForcedReading() {
  const char* value = std::getenv("VORTAMEX2SQLITE_ODBC_READING");
  // An unset variable or an unknown word changes nothing; only the two exact words below count.
  if (value == nullptr) return OdbcForcedReading::None;
  const std::string_view v(value);
  if (v == "one-row") return OdbcForcedReading::OneRow;
  if (v == "refused") return OdbcForcedReading::Refused;
  return OdbcForcedReading::None;
}

OdbcRowReader::OdbcRowReader(const OdbcStatement& statement, std::vector<OdbcColumn> columns,
                             OdbcBinding binding, std::size_t maxBlockRows,
                             std::size_t maxBlockBytes)
    : statement_(statement), columns_(std::move(columns)) {
  const std::size_t n = columns_.size();
  bound_.assign(n, false);
  buffers_.resize(n);
  indicators_.resize(n);
  unboundValues_.resize(n);
  unboundNull_.assign(n, true);

  // Stays n when no column is long; BeforeLong then binds them all.
  std::size_t firstLong = n;
  for (std::size_t i = 0; i < n && firstLong == n; ++i)
    if (columns_[i].bufferBytes == 0) firstLong = i;
  bool anyUnbound = false;
  std::size_t rowBytes = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const bool isLong = columns_[i].bufferBytes == 0;
    // For columns int, text, int, AllShort and Trial bind the first and third, BeforeLong only the
    // first, and None leaves all three to SQLGetData.
    switch (binding) {
      case OdbcBinding::AllShort:
      case OdbcBinding::Trial:
        bound_[i] = !isLong;
        break;
      case OdbcBinding::BeforeLong:
        bound_[i] = i < firstLong;
        break;
      case OdbcBinding::None:
        bound_[i] = false;
        break;
    }
    anyUnbound = anyUnbound || !bound_[i];
    // Each bound value also needs its length indicator, so that counts towards the block's size.
    if (bound_[i]) rowBytes += columns_[i].bufferBytes + sizeof(SQLLEN);
    // Only a bound column after a long one puts the driver to the test.
    if (bound_[i] && i > firstLong && binding == OdbcBinding::Trial) trial_ = true;
  }
  // SQLGetData within a block would need SQL_GD_BLOCK and could not go back to an earlier row
  // of it: a result with unbound columns is fetched one row at a time.
  if (anyUnbound || rowBytes == 0)
    blockRows_ = 1;
  else
    blockRows_ = std::clamp<std::size_t>(maxBlockBytes / rowBytes, 1,
                                         std::max<std::size_t>(maxBlockRows, 1));
  // Sized before its address goes to the driver and not resized afterwards. The driver writes to
  // this array, to fetched_ and to the column buffers at each fetch, so they must stay where they
  // are while rows are read.
  rowStatus_.assign(blockRows_, SQL_ROW_SUCCESS);

  const SQLHSTMT h = statement_.get();
  // Counts the four attribute calls that follow.
  calls_ += 4;
  statement_.check(SQLSetStmtAttrW(h, SQL_ATTR_ROW_BIND_TYPE,
                                   reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
                   "SQLSetStmtAttr(SQL_ATTR_ROW_BIND_TYPE)");
  statement_.check(
      SQLSetStmtAttrW(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(blockRows_), 0),
      "SQLSetStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE)");
  statement_.check(SQLSetStmtAttrW(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0),
                   "SQLSetStmtAttr(SQL_ATTR_ROWS_FETCHED_PTR)");
  statement_.check(SQLSetStmtAttrW(h, SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data(), 0),
                   "SQLSetStmtAttr(SQL_ATTR_ROW_STATUS_PTR)");
  for (std::size_t i = 0; i < n; ++i) {
    if (!bound_[i]) continue;
    const OdbcColumn& c = columns_[i];
    // One array per column, with the values of a block side by side: row r starts at r *
    // bufferBytes, which is how cell() finds it.
    buffers_[i].assign(c.bufferBytes * blockRows_, '\0');
    indicators_[i].assign(blockRows_, SQL_NULL_DATA);
    ++calls_;
    statement_.check(SQLBindCol(h, static_cast<SQLUSMALLINT>(i + 1), c.cType, buffers_[i].data(),
                                static_cast<SQLLEN>(c.bufferBytes), indicators_[i].data()),
                     "SQLBindCol");
  }
}

OdbcRowReader::~OdbcRowReader() {
  const char* path = std::getenv("VORTAMEX2SQLITE_BENCH_ODBC_CALLS");
  // Without a file named in the environment the destructor does nothing more.
  if (path == nullptr || *path == '\0') return;
  char line[64];
  // Writes the call count, a space, the row count and a line end, such as "12 500". The limits
  // keep room in the 64 characters for the two separators.
  char* p = std::to_chars(line, line + 30, calls_).ptr;
  *p++ = ' ';
  p = std::to_chars(p, line + 62, rows_).ptr;
  *p++ = '\n';
  // Appended in one write, for the benchmark to add up; a failure costs only the figure.
  if (std::FILE* f = std::fopen(path, "ab")) {
    std::fwrite(line, 1, static_cast<std::size_t>(p - line), f);
    std::fclose(f);
  }
}

std::size_t OdbcRowReader::boundColumns() const {
  return static_cast<std::size_t>(std::count(bound_.begin(), bound_.end(), true));
}

bool OdbcRowReader::next() {
  // Steps through the rows already fetched and calls the driver only when they are used up: with
  // fetched_ at 3, positions 1 and 2 need no call.
  if (position_ + 1 < fetched_) {
    ++position_;
  } else {
    // Once the end was seen, later calls return false without asking the driver again.
    if (finished_) return false;
    ++calls_;
    const SQLRETURN rc = SQLFetch(statement_.get());
    if (rc == SQL_NO_DATA) {
      // Nothing was written to the buffers: the last row stays as it was.
      finished_ = true;
      return false;
    }
    statement_.check(rc, "SQLFetch");
    if (fetched_ == 0) {
      finished_ = true;
      return false;
    }
    position_ = 0;
    // Must follow the fetch at once, since SQLGetData reads from the current row. With every
    // column bound, the loop inside finds nothing to do.
    if (blockRows_ == 1) readUnboundColumns();
    // Cleared only after the unbound columns were read, so that getData still sees the trial
    // during the first row.
    trial_ = false;  // the driver took the binding at the first row
  }
  // A block with a bad row can still come back as SQL_SUCCESS_WITH_INFO. Checking the status per
  // row hands out the good rows before it and throws only when the bad one is reached.
  if (rowStatus_[position_] == SQL_ROW_ERROR) statement_.fail(SQL_ERROR, "SQLFetch");
  ++rows_;
  return true;
}

SQLRETURN OdbcRowReader::getData(SQLUSMALLINT column, SQLSMALLINT cType, void* buffer, SQLLEN bytes,
                                 SQLLEN* indicator) {
  // Plays a refusing driver, without any call to the real one, while the trial lasts.
  if (trial_ && odbcForcedReading() == OdbcForcedReading::Refused)
    throw OdbcGetDataRefused({{"07009", 0, "SQLGetData after bound columns refused (forced)"}});
  ++calls_;
  const SQLRETURN rc = SQLGetData(statement_.get(), column, cType, buffer, bytes, indicator);
  // Passed on before the check, which would throw: to the reading loop it means that the value has
  // no more pieces.
  if (rc == SQL_NO_DATA) return rc;
  try {
    return statement_.check(rc, "SQLGetData");
  } catch (const OdbcError& e) {
    // 07009: the column is not after the last bound one, and the driver wants it so.
    if (trial_ && e.hasSqlState("07009")) throw OdbcGetDataRefused(e.records());
    throw;
  }
}

void OdbcRowReader::readUnboundColumns() {
  std::vector<char>& piece = piece_;
  // Goes from left to right, since a driver may insist on rising column numbers in SQLGetData.
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (bound_[i]) continue;
    const OdbcColumn& c = columns_[i];
    std::string& value = unboundValues_[i];
    value.clear();
    unboundNull_[i] = false;
    const auto column = static_cast<SQLUSMALLINT>(i + 1);
    SQLLEN indicator = 0;
    // Decimal is here because it travels as text, with a length known only from the indicator.
    const bool variable = c.kind == OdbcValueKind::Text || c.kind == OdbcValueKind::Binary ||
                          c.kind == OdbcValueKind::Decimal;
    // A fixed-size value comes whole in one call. For a null the bytes mean nothing, and the flag
    // set below decides.
    if (!variable) {
      value.resize(c.bufferBytes);
      getData(column, c.cType, value.data(), static_cast<SQLLEN>(value.size()), &indicator);
      unboundNull_[i] = indicator == SQL_NULL_DATA;
      continue;
    }
    // Allocated at the first need and kept for the following rows.
    if (piece.empty()) piece.resize(kPieceBytes);
    // The driver ends each piece of text with a terminator inside the buffer; it is not part of
    // the value and must not be appended between pieces.
    const std::size_t terminator = c.cType == SQL_C_WCHAR  ? sizeof(char16_t)
                                   : c.cType == SQL_C_CHAR ? 1
                                                           : 0;
    const std::size_t room = piece.size() - terminator;
    for (;;) {
      const SQLRETURN rc =
          getData(column, c.cType, piece.data(), static_cast<SQLLEN>(piece.size()), &indicator);
      if (rc == SQL_NO_DATA) break;  // every piece read
      if (indicator == SQL_NULL_DATA) {
        unboundNull_[i] = true;
        break;
      }
      // The indicator tells what was left before this call. For 70000 bytes of UTF-16, room is
      // 32766: the calls report 70000, 37234 and 4468, and append 32766, 32766 and 4468 bytes.
      if (indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > room) {
        value.append(piece.data(), room);  // a piece; more follow
        continue;
      }
      // The last piece, or the whole of a short value; an empty text appends 0 bytes and stays
      // distinct from null.
      value.append(piece.data(), static_cast<std::size_t>(indicator));
      break;
    }
  }
}

// The cell points into the reader's own buffers without a copy, so it holds only until the next
// call of next().
OdbcCell OdbcRowReader::cell(int column) const {
  assert(column >= 0 && static_cast<std::size_t>(column) < columns_.size());
  assert(fetched_ > 0);
  const auto i = static_cast<std::size_t>(column);
  if (!bound_[i]) {
    if (unboundNull_[i]) return {};
    return {unboundValues_[i].data(), unboundValues_[i].size(), false};
  }
  const OdbcColumn& c = columns_[i];
  const SQLLEN indicator = indicators_[i][position_];
  if (indicator == SQL_NULL_DATA) return {};
  const char* data = buffers_[i].data() + position_ * c.bufferBytes;
  switch (c.cType) {
    case SQL_C_WCHAR:
    case SQL_C_CHAR:
    case SQL_C_BINARY: {
      const std::size_t terminator = c.cType == SQL_C_WCHAR  ? sizeof(char16_t)
                                     : c.cType == SQL_C_CHAR ? 1
                                                             : 0;
      // A negative indicator such as SQL_NO_TOTAL, or a length that leaves no room for the
      // terminator, means a truncated value. In a buffer of 102 bytes, 100 bytes of UTF-16 pass
      // and 102 throw, rather than giving a shortened value as if it were whole.
      if (indicator < 0 || static_cast<std::size_t>(indicator) + terminator > c.bufferBytes)
        throw EDatabaseError("Value of column '" + c.name + "' was cut short by the driver");
      return {data, static_cast<std::size_t>(indicator), false};
    }
    default:
      // Fixed-size types fill their buffer, so the size comes from the column and not from the
      // indicator.
      return {data, c.bufferBytes, false};
  }
}

}  // namespace vx
