// The altered values of a written row, in the form a report shows them.
#include "export/changed_value.h"

#include <algorithm>
#include <utility>

#include "export/row_inserter.h"
#include "platform/locale/code_page.h"
#include "platform/locale/regional_settings.h"

namespace vx {

std::string storedValueText(ValueForm form, std::string_view ansiText, int codePage) {
  switch (form) {
    case ValueForm::Quoted:
    case ValueForm::ClosingQuoted:
      return ansiToUtf8(uv(ansiText), codePage);
    // Only the first character of flagValue's text is kept; substr(0, 1) of an empty text gives an
    // empty text, not an exception.
    case ValueForm::Flag: {
      const std::string line = flagValue(ansiText);
      return line.substr(0, 1);
    }
    case ValueForm::Decimal: {
      // A decimal comma becomes a point: "12,5" is returned as "12.5".
      std::string dotted(ansiText);
      std::replace(dotted.begin(), dotted.end(), ',', '.');
      return ansiToUtf8(dotted, codePage);
    }
    case ValueForm::Raw:
    case ValueForm::WholeNumber:
      break;
  }
  return ansiToUtf8(ansiText, codePage);
}

// Takes the columns in table order without comparing texts: replacement is asked of the row, quote
// removal is worked out from the ANSI text. One column can carry both flags.
void reportChangedValues(const TableEntry& table, BufferedRow& row, ChangedValueSink& sink) {
  const int codePage = processRegionalSettings().ansiCodePage;
  std::string key;
  bool haveKey = false;
  for (std::size_t k = 0; k < table.columns.size(); ++k) {
    const ColumnEntry& column = table.columns[k];
    const std::string& text = std::as_const(row).text(k);
    const bool replaced = row.replacedAt(k);
    const bool unquoted =
        (column.form == ValueForm::Quoted || column.form == ValueForm::ClosingQuoted) &&
        uvRemovesQuotes(text);
    if (!replaced && !unquoted) continue;
    // The key is read at the first altered column and reused for the later ones, so an unaltered
    // row costs no key read; without a key column it stays empty.
    if (!haveKey && !table.key.empty()) {
      key = row.fieldTextUnicode(table.key);
      haveKey = true;
    }
    const std::string server = row.unicodeText(k);
    const std::string stored = storedValueText(column.form, text, codePage);
    sink.changedValue({table.name, key, column.name, server, stored, replaced, unquoted});
  }
}

}  // namespace vx
