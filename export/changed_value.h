// The values an export altered on their way into the target, handed one by one to whoever lists
// them (the command line's report).
#pragma once

#include <string_view>

namespace vx {

// One altered value of one written row. Texts are UTF-8 and valid only during the call.
struct ChangedValue {
  std::string_view table;
  std::string_view key;  // the text form of the row's key column (TableEntry::key)
  std::string_view column;
  std::string_view serverText;  // the text form before the code page
  std::string_view fileText;    // what the target holds, decoded back from the code page
  bool replaced = false;        // the code page lacked some of its characters
  bool unquoted = false;        // uv took quote characters from it
  // The row's key was NULL and the target numbered it: key and serverText are empty, column is
  // the key column, fileText the number. Handed on after the row's other values.
  bool numberedKey = false;
};

// Takes the altered values in the order the export writes them: row by row, and within a row in
// the order of the table's columns, a numbered key last. Called on the thread that writes the
// rows; an exception it throws ends the run as a failed write would.
class ChangedValueSink {
 public:
  virtual ~ChangedValueSink() = default;
  virtual void changedValue(const ChangedValue& value) = 0;
};

}  // namespace vx
