// The values an export altered on their way into the target, handed one by one to whoever lists
// them (the command line's report).
#pragma once

#include <string>
#include <string_view>

#include "export/transfer_map.h"

namespace vx {

class BufferedRow;

// One altered value of one written row. Texts are UTF-8 and valid only during the call.
struct ChangedValue {
  std::string_view table;
  std::string_view key;  // the text form of the row's key column (TableEntry::key)
  std::string_view column;
  std::string_view serverText;  // the text form before the code page
  std::string_view fileText;    // what the target holds, decoded back from the code page
  bool replaced = false;        // the code page lacked some of its characters
  bool unquoted = false;        // uv took quote characters from it
};

// Takes the altered values in the order the export writes them: row by row, and within a row in
// the order of the table's columns. Called on the thread that writes the rows; an exception it
// throws ends the run as a failed write would.
class ChangedValueSink {
 public:
  virtual ~ChangedValueSink() = default;
  virtual void changedValue(const ChangedValue& value) = 0;
};

// The value a column of that form stores for an ANSI text form, decoded to UTF-8: uv's result
// for the quoted forms, the digit for a flag, the literal as written for raw and decimal. Not for
// the whole number form, whose value is no text.
std::string storedValueText(ValueForm form, std::string_view ansiText, int codePage);

// Hands sink the altered values of a row read into row and written: the values in which the code
// page replaced characters as the row was read, and the quoted values uv took quote characters
// from. Nothing when the row has neither.
void reportChangedValues(const TableEntry& table, BufferedRow& row, ChangedValueSink& sink);

}  // namespace vx
