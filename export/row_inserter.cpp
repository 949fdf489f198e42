// Rows into the Target database, as statement text or bound to one prepared statement.
//
// A value is bound only in a form SQLite turns into the very value it makes of the literal in
// the text: a quoted or non-number text binds as the same bytes (column affinity applies to both
// alike), an integer literal that fits binds as that integer, and a literal SQLite reads as a
// floating-point number is handed to SQLite's own parser through CAST(? AS REAL), its sign
// flipped the way a leading minus flips it, so no conversion of ours stands in between. A row
// holding a value that the text could not carry (a NUL byte ends the statement text early) or that
// is too large to be sure about goes the text way, and so fails or succeeds exactly as the text
// does.
#include "export/row_inserter.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/base/ascii_case.h"
#include "platform/base/errors.h"
#include "platform/locale/code_page.h"
#include "platform/locale/regional_settings.h"
#include "platform/odbc/ado.h"
#include "platform/sqlite/asqlite3.h"

namespace vx {

namespace {

using enum ValueForm;

// How a literal column's parameter appears in the statement.
enum class Slot : unsigned char { Plain, Cast, NegatedCast };
constexpr std::size_t kSlotKinds = 3;

bool hasByte(std::string_view s, char c) {
  return !s.empty() && std::memchr(s.data(), c, s.size()) != nullptr;
}

}  // namespace

// ---- the buffered row ------------------------------------------------------------------------

BufferedRow::BufferedRow(const TableEntry& table)
    : table_(table),
      sourceIndex_(table.columns.size(), -1),
      texts_(table.columns.size()),
      numbers_(table.columns.size(), 0.0) {}

void BufferedRow::read(TADOQuery& source) {
  bound_.ready = false;
  // A long value's buffer is not kept for the rows after it.
  for (std::size_t k : replacedColumns_)
    if (unicodeTexts_[k].capacity() > (std::size_t{64} << 10)) std::string().swap(unicodeTexts_[k]);
  replacedColumns_.clear();
  std::uint64_t lossy = lossyConversionsOnThisThread();
  for (std::size_t k = 0; k < texts_.size(); ++k) {
    // The lookup by name happens once; it fails as fieldText does when the source lacks it.
    if (sourceIndex_[k] < 0) sourceIndex_[k] = source.fieldIndex(table_.columns[k].name);
    if (table_.columns[k].form == WholeNumber) {
      numbers_[k] = source.fieldDoubleAt(sourceIndex_[k]);
      // A number read from a text is no text form: nothing of it is counted.
      lossy = lossyConversionsOnThisThread();
    } else {
      texts_[k].clear();
      source.appendFieldTextAt(texts_[k], sourceIndex_[k]);
      if (lossyConversionsOnThisThread() != lossy) {
        // Rare, so the value before the code page is read again only now, while the source
        // still stands on the row.
        replacedColumns_.push_back(k);
        unicodeTexts_.resize(texts_.size());
        std::string& unicode = unicodeTexts_[k];
        unicode.clear();
        source.appendFieldUnicodeTextAt(unicode, sourceIndex_[k]);
        lossy = lossyConversionsOnThisThread();
      }
    }
  }
}

bool BufferedRow::replacedAt(std::size_t k) const {
  return std::find(replacedColumns_.begin(), replacedColumns_.end(), k) != replacedColumns_.end();
}

std::string BufferedRow::unicodeText(std::size_t k) const {
  if (replacedAt(k)) return unicodeTexts_[k];
  return ansiToUtf8(texts_[k], processRegionalSettings().ansiCodePage);
}

std::size_t BufferedRow::column(std::string_view name) const {
  for (std::size_t k = 0; k < table_.columns.size(); ++k)
    if (table_.columns[k].name == name) return k;
  throw EDatabaseError("Field '" + std::string(name) + "' not found");
}

std::string BufferedRow::fieldText(std::string_view name) {
  return texts_[column(name)];
}

double BufferedRow::fieldDouble(std::string_view name) {
  return numbers_[column(name)];
}

// ---- the inserter ----------------------------------------------------------------------------

RowInserter::RowInserter(const TableEntry& table, TASQLite3Query& query1, RowWriting how)
    : table_(table), query1_(query1), how_(how) {
  sqlite3* db = query1_.connection();
  // Far below SQLite's limits the text and the values are handled alike; near them, only the
  // text shows what happens.
  sizeLimit_ = static_cast<std::size_t>(std::min(sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, -1),
                                                 sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1)) /
                                        4);
  std::size_t variants = 1;
  for (std::size_t k = 0; k < table.columns.size(); ++k) {
    if (table.columns[k].form == Raw || table.columns[k].form == Decimal) {
      literalColumns_.push_back(k);
      variants *= kSlotKinds;
    }
  }
  statements_.assign(variants, nullptr);
}

RowInserter::~RowInserter() {
  for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
}

void RowInserter::fillStatementText(BufferedRow& row) {
  assembleRowStatement(table_, row, query1_.SQL);
}

void RowInserter::insertAsText(BufferedRow& row) {
  ++textRows_;
  assembleRowStatement(table_, row, query1_.SQL, &changes_);
  query1_.ExecSQL();
}

// The statement of one variant: the table's head lines, then a parameter per column.
sqlite3_stmt* RowInserter::statementFor(std::size_t variant) {
  if (statements_[variant] != nullptr) return statements_[variant];
  std::string sql;
  for (std::size_t h = 0; h < table_.headLines.size(); ++h) {
    if (h > 0) sql += "\r\n";
    sql += table_.headLines[h];
  }
  std::size_t digits = variant;
  std::size_t literal = 0;
  char number[24];
  for (std::size_t k = 0; k < table_.columns.size(); ++k) {
    if (k > 0) sql += ',';
    auto slot = Slot::Plain;
    if (literal < literalColumns_.size() && literalColumns_[literal] == k) {
      slot = static_cast<Slot>(digits % kSlotKinds);
      digits /= kSlotKinds;
      ++literal;
    }
    std::string parameter = "?";
    parameter.append(number, std::to_chars(number, number + sizeof number, k + 1).ptr);
    if (slot != Slot::Plain) sql += "CAST(";
    sql += parameter;
    if (slot != Slot::Plain) sql += " AS REAL)";
    // Not "-CAST(...)": SQL's minus is 0 - x, which makes +0.0 of the -0.0 that the minus of
    // an underflowing literal such as -1e-999 gives. Multiplying by -1 flips the sign alone.
    if (slot == Slot::NegatedCast) sql += "*-1";
  }
  sql += ')';
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(query1_.connection(), sql.c_str(), static_cast<int>(sql.size() + 1),
                         &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;  // the text way then meets the same problem and reports it
  }
  statements_[variant] = statement;
  return statement;
}

void RowInserter::classify(BufferedRow& row) const {
  BoundValues& b = row.bound();
  b.bindable = classifyValues(row, b);
  b.variant = 0;
  if (b.bindable) {
    for (std::size_t j = literalColumns_.size(); j-- > 0;)
      b.variant = b.variant * kSlotKinds + b.values[literalColumns_[j]].slot;
  }
  b.ready = true;
}

// Classifies every value of the row; false when some value has to go the text way.
bool RowInserter::classifyValues(BufferedRow& row, BoundValues& b) const {
  using Kind = BoundValues::Kind;
  using Value = BoundValues::Value;
  const std::size_t columns = table_.columns.size();
  b.values.resize(columns);
  b.scratch.resize(columns);
  std::size_t total = 0;
  b.unquoted = 0;  // added to the counts by bind, once the row is sure to go this way

  for (std::size_t k = 0; k < columns; ++k) {
    Value& v = b.values[k];
    v = Value{};
    const std::string& text = std::as_const(row).text(k);
    switch (table_.columns[k].form) {
      case Quoted:
      case ClosingQuoted: {
        std::string_view kept = uvTrimmed(text);
        if (hasByte(kept, '"') || hasByte(kept, '\'')) {
          ++b.unquoted;
          std::string& s = b.scratch[k];
          s.clear();
          for (char c : kept)
            if (c != '"' && c != '\'') s += c;
          kept = s;
        }
        v.kind = Kind::Text;
        v.text = kept;
        break;
      }
      case Raw:
      case Decimal: {
        std::string_view literal = text;
        if (table_.columns[k].form == Decimal && hasByte(literal, ',')) {
          std::string& s = b.scratch[k];
          s.assign(text);
          std::replace(s.begin(), s.end(), ',', '.');
          literal = s;
        }
        if (literal.empty()) break;  // NULL
        if (!isSqlNumberLiteral(literal)) {
          v.kind = Kind::Text;  // the text writes it as a string literal
          v.text = literal;
          break;
        }
        if (equalsIgnoreCase(literal, "true") || equalsIgnoreCase(literal, "false")) {
          v.kind = Kind::Integer;
          v.integer = equalsIgnoreCase(literal, "true") ? 1 : 0;
          break;
        }
        // A leading minus is SQLite's unary minus applied to the literal that follows.
        const bool negative = literal.front() == '-';
        const std::string_view digits = negative ? literal.substr(1) : literal;
        const std::size_t exponent = digits.find_first_of("eE");
        if (digits.find('.') != std::string_view::npos || exponent != std::string_view::npos) {
          const std::string_view mantissa = digits.substr(0, exponent);
          if (mantissa.find_first_of("123456789") == std::string_view::npos) {
            v.kind = Kind::Real;  // a zero, whose sign the minus flips
            v.real = negative ? -0.0 : 0.0;
          } else {
            v.kind = Kind::Text;
            v.slot = static_cast<unsigned char>(negative ? Slot::NegatedCast : Slot::Cast);
            v.text = digits;
          }
          break;
        }
        std::uint64_t magnitude = 0;
        const auto parsed =
            std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        constexpr std::uint64_t kMaxInt = static_cast<std::uint64_t>(INT64_MAX);
        if (parsed.ec == std::errc() && magnitude <= kMaxInt) {
          v.kind = Kind::Integer;
          v.integer = negative ? -static_cast<std::int64_t>(magnitude)
                               : static_cast<std::int64_t>(magnitude);
        } else if (parsed.ec == std::errc() && negative && magnitude == kMaxInt + 1) {
          v.kind = Kind::Integer;
          v.integer = INT64_MIN;
        } else {  // beyond 64 bits SQLite reads the digits as a floating-point number
          v.kind = Kind::Text;
          v.slot = static_cast<unsigned char>(negative ? Slot::NegatedCast : Slot::Cast);
          v.text = digits;
        }
        break;
      }
      case WholeNumber: {
        // The range wholeNumberValue accepts; outside it the text way raises its error.
        constexpr double kLimit = 9223372036854775808.0;
        const double whole = std::trunc(std::as_const(row).number(k));
        if (!(whole >= -kLimit && whole < kLimit)) return false;
        v.kind = Kind::Integer;
        v.integer = static_cast<std::int64_t>(whole);
        break;
      }
      case Flag: {
        const std::string_view t = uvTrimmed(text);
        v.kind = Kind::Integer;
        v.integer = (t.empty() || t == "0") ? 0 : 1;
        break;
      }
    }
    if (v.kind == Kind::Text) {
      if (hasByte(v.text, '\0')) return false;
      total += v.text.size();
      if (total > sizeLimit_) return false;
    }
  }
  return true;
}

// Binds the row's values to the statement of their variant; false when the row has to go the
// text way.
bool RowInserter::bind(BufferedRow& row) {
  using Kind = BoundValues::Kind;
  BoundValues& b = row.bound();
  if (!b.ready) classify(row);
  if (!b.bindable) return false;
  sqlite3_stmt* statement = statementFor(b.variant);
  if (statement == nullptr) return false;

  for (std::size_t k = 0; k < b.values.size(); ++k) {
    const BoundValues::Value& v = b.values[k];
    const int parameter = static_cast<int>(k + 1);
    int rc = SQLITE_OK;
    switch (v.kind) {
      case Kind::Null:
        rc = sqlite3_bind_null(statement, parameter);
        break;
      case Kind::Integer:
        rc = sqlite3_bind_int64(statement, parameter, v.integer);
        break;
      case Kind::Real:
        rc = sqlite3_bind_double(statement, parameter, v.real);
        break;
      case Kind::Text:
        // An empty value is the empty text, not NULL: the pointer must not be null.
        rc = sqlite3_bind_text(statement, parameter, v.text.empty() ? "" : v.text.data(),
                               static_cast<int>(v.text.size()), SQLITE_STATIC);
        break;
    }
    if (rc != SQLITE_OK) return false;
  }
  currentStatement_ = statement;
  changes_.withQuotesRemoved += b.unquoted;
  return true;
}

void RowInserter::insert(BufferedRow& row) {
  changes_.withReplacedCharacters += row.valuesWithReplacedCharacters();
  if (how_ == RowWriting::Text || !bind(row)) return insertAsText(row);
  ++boundRows_;
  sqlite3_stmt* statement = currentStatement_;
  SqlCursorScope cursor(query1_.sqlCursorHook);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    const std::string message = sqlite3_errmsg(query1_.connection());
    sqlite3_reset(statement);
    fillStatementText(row);
    throw SqliteError(message);
  }
  sqlite3_reset(statement);
}

}  // namespace vx
