// The transfer map: the five copied tables, their columns, and how each value enters the INSERT.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/errors.h"
#include "platform/base/string_list.h"
#include "platform/odbc/source_row.h"

namespace vx {

class ChangedValueSink;

// How one column's value is written into the row's INSERT statement.
enum class ValueForm {
  Raw,            // a number as it stands ("NULL" when empty, a string literal otherwise)
  Quoted,         // 'uv(text)',
  ClosingQuoted,  // 'uv(text)'); closes the statement; only the last column has it
  Decimal,        // like Raw after every ',' became '.'
  WholeNumber,    // the value read as a double, truncated toward zero
  Flag,           // 0 when the trimmed text is empty or "0", else 1
};

struct ColumnEntry {
  std::string_view name;  // same name in the source and the target table
  ValueForm form;
};

struct TableEntry {
  std::string_view name;  // same name in the source and the target table
  std::string_view sourceQuery;
  std::span<const std::string_view> headLines;  // open the INSERT up to "values("
  std::span<const ColumnEntry> columns;         // in the order of the head lines' column list
  std::string_view key;                         // the column that names a row in the source
};

// The tables in the order they are copied: material, prematerial, zakaznici, users, opravy.
std::span<const TableEntry> transferMap();

// Cleans a text for a quoted value: trims characters <= 32 at both ends, then removes every '"'
// and '\''. Not trimmed again afterwards.
std::string uv(std::string_view text);

// True when uv removes some quote character from text (after its trimming).
bool uvRemovesQuotes(std::string_view text);

// uv's trimming alone: text without its leading and trailing bytes 0 to 32.
std::string_view uvTrimmed(std::string_view text);

// True when text is one SQL literal that SQLite reads as a number and that nothing after it can
// extend: -?(D+(.D*)?|.D+)([eE][+-]?D+)? with D a digit, or TRUE / FALSE in any letter case.
bool isSqlNumberLiteral(std::string_view text);

// The line each Value form writes for a text form (a NULL reads as the empty text).
// Raw and decimal write a number literal as it stands, an empty text as NULL, and anything
// else as a string literal with its apostrophes doubled, so no value can change the statement.
std::string rawValue(std::string_view text);
std::string quotedValue(std::string_view text);
std::string closingQuotedValue(std::string_view text);
std::string decimalValue(std::string_view text);
std::string flagValue(std::string_view text);

// A whole-number value no 64-bit integer holds; what() is the English text, czechText() the
// sentence for the shop.
class WholeNumberOutOfRange : public EConvertError {
 public:
  WholeNumberOutOfRange(std::string shownValue, std::string column);
  std::string czechText() const;

 private:
  std::string shownValue_;
  std::string column_;
};

// value truncated toward zero, as a decimal integer followed by ",". Throws
// WholeNumberOutOfRange naming column when value is NaN, infinite or outside the 64-bit signed
// range.
std::string wholeNumberValue(double value, std::string_view column);

// The value a column of that form stores for an ANSI text form, decoded to UTF-8: uv's result
// for the quoted forms, the digit for a flag, the literal as written for raw and decimal. Not for
// the whole number form, whose value is no text.
std::string storedValueText(ValueForm form, std::string_view ansiText, int codePage);

// Values that reached the target changed, counted per value: characters the ANSI code page
// lacks replaced as the source value was read, quote characters removed by uv.
struct ValueChanges {
  std::int64_t withReplacedCharacters = 0;
  std::int64_t withQuotesRemoved = 0;
  ValueChanges& operator+=(const ValueChanges& o) {
    withReplacedCharacters += o.withReplacedCharacters;
    withQuotesRemoved += o.withQuotesRemoved;
    return *this;
  }
  bool operator==(const ValueChanges&) const = default;
};

// Clears sql and fills it with the table's head lines and one line per column read from row.
// An error from reading a column (or from the whole number form) passes through unchanged and
// leaves sql holding the lines added before it. With changes, the row's changed values are
// added to it (replacements only for conversions that happen while row is read here). With
// changed, those values are handed to it once the row's statement is complete, with their text
// forms before the code page; an error of changed passes through.
void assembleRowStatement(const TableEntry& table, SourceRow& row, TStringList& sql,
                          ValueChanges* changes = nullptr, ChangedValueSink* changed = nullptr);

}  // namespace vx
