// Writing the rows of one copied table: the INSERT statement text, or one prepared statement with
// bound values that stores exactly what that text would store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/transfer_map.h"
#include "platform/odbc/source_row.h"

struct sqlite3_stmt;

namespace vx {

class ChangedValueSink;
class TADOQuery;
class TASQLite3Query;

// How rows reach SQLite. Text runs each row's INSERT statement text, the reference. Bound binds
// the values to a statement prepared once per table and sends any row whose stored values it
// cannot show to be the same as the text's down the text way.
enum class RowWriting { Text, Bound };

// A row's values in the form the bound way binds them, worked out from the text forms alone (no
// SQLite call), so the thread that reads the rows can do it. Texts point into the row's buffers
// or into scratch.
struct BoundValues {
  enum class Kind : unsigned char { Null, Integer, Real, Text };
  struct Value {
    Kind kind = Kind::Null;
    unsigned char slot = 0;  // how a literal column's parameter appears in the statement
    std::int64_t integer = 0;
    double real = 0.0;
    std::string_view text;
  };
  std::vector<Value> values;
  std::vector<std::string> scratch;  // per column, for a value that differs from its text form
  std::size_t variant = 0;           // which prepared statement the slots call for
  std::int64_t unquoted = 0;         // values uv took quote characters from, when bindable
  bool bindable = false;             // false: the row goes the text way
  bool ready = false;                // worked out since the row was last read
};

// One source row of a table as the transfer map reads it: each column's text form, and the
// whole number column's value as a double. As a SourceRow it answers assembleRowStatement with
// the values it holds.
class BufferedRow final : public SourceRow {
 public:
  explicit BufferedRow(const TableEntry& table);

  // Reads the table's columns from the current row of source, in the order and with the calls
  // assembleRowStatement makes; an error of a column passes through unchanged.
  void read(TADOQuery& source);
  // The values of the last read in which the code page replaced characters.
  std::int64_t valuesWithReplacedCharacters() const {
    return static_cast<std::int64_t>(replacedColumns_.size());
  }
  // Whether the code page replaced characters of column k in the last read.
  bool replacedAt(std::size_t k) const;
  // Column k's text form before the code page, in UTF-8: kept by the read for a replaced value,
  // decoded from the text form for any other.
  std::string unicodeText(std::size_t k) const;

  const TableEntry& table() const { return table_; }
  BoundValues& bound() { return bound_; }
  // The value of the table's column k; for setting rows directly as well (which makes the row's
  // bound values be worked out again).
  std::string& text(std::size_t k) {
    bound_.ready = false;
    return texts_[k];
  }
  double& number(std::size_t k) {
    bound_.ready = false;
    return numbers_[k];
  }
  const std::string& text(std::size_t k) const { return texts_[k]; }
  double number(std::size_t k) const { return numbers_[k]; }

  // By the table's column names. A name the table lacks throws EDatabaseError.
  std::string fieldText(std::string_view name) override;
  double fieldDouble(std::string_view name) override;
  std::string fieldTextUnicode(std::string_view name) override { return unicodeText(column(name)); }

 private:
  std::size_t column(std::string_view name) const;

  const TableEntry& table_;
  std::vector<int> sourceIndex_;  // -1 until the column was found in the source
  std::vector<std::string> texts_;
  std::vector<double> numbers_;
  BoundValues bound_;
  std::vector<std::size_t> replacedColumns_;  // of the last read, in column order
  std::vector<std::string> unicodeTexts_;     // by column; filled for the replaced ones only
};

// Hands sink the altered values of a row read into row and written: the values in which the code
// page replaced characters as the row was read, and the quoted values uv took quote characters
// from. Nothing when the row has neither.
void reportChangedValues(const TableEntry& table, BufferedRow& row, ChangedValueSink& sink);

class RowInserter {
 public:
  RowInserter(const TableEntry& table, TASQLite3Query& query1, RowWriting how);
  ~RowInserter();
  RowInserter(const RowInserter&) = delete;
  RowInserter& operator=(const RowInserter&) = delete;

  // Stores the row in the current transaction. Fails as ExecSQL fails for the row's statement
  // text, with SQLite's message; query1.SQL then holds that text. The text is built only for
  // rows written as text.
  void insert(BufferedRow& row);

  // Works out row.bound() for insert; touches neither SQLite nor anything of the inserter that
  // insert changes, so another thread may call it for a row the inserter does not hold.
  void classify(BufferedRow& row) const;

  // Puts the statement text of row into query1.SQL, as writing it as text would have.
  void fillStatementText(BufferedRow& row);

  std::int64_t boundRows() const { return boundRows_; }
  std::int64_t textRows() const { return textRows_; }
  // What the rows inserted so far had changed in their values.
  const ValueChanges& valueChanges() const { return changes_; }

 private:
  bool classifyValues(BufferedRow& row, BoundValues& b) const;
  bool bind(BufferedRow& row);
  sqlite3_stmt* statementFor(std::size_t variant);
  void insertAsText(BufferedRow& row);

  const TableEntry& table_;
  TASQLite3Query& query1_;
  RowWriting how_;
  std::vector<std::size_t> literalColumns_;   // the raw and decimal columns, in order
  std::vector<sqlite3_stmt*> statements_;     // by variant, prepared when first needed
  sqlite3_stmt* currentStatement_ = nullptr;  // the one bind() bound the row to
  std::size_t sizeLimit_ = 0;  // total bytes of text values above which only the text is sure
  std::int64_t boundRows_ = 0;
  std::int64_t textRows_ = 0;
  ValueChanges changes_;
};

}  // namespace vx
