// The current row of an open source query, as the export reads it column by column.
#pragma once

#include <string>
#include <string_view>

#include "platform/locale/code_page.h"
#include "platform/locale/regional_settings.h"

namespace vx {

class SourceRow {
 public:
  virtual ~SourceRow() = default;

  // Text form of the column (name compared without letter case), in the ANSI code page;
  // NULL gives "". Throws EDatabaseError "<component>: Field '<name>' not found".
  virtual std::string fieldText(std::string_view name) = 0;

  // The column read as a double: numbers give their value, NULL gives 0, text is parsed with
  // the decimal separator. Empty or non-numeric text throws EConvertError.
  virtual double fieldDouble(std::string_view name) = 0;

  // The column's text form before the code page, in UTF-8 (what fieldText gives when no
  // character is missing from the code page). Fails as fieldText does. This default decodes
  // fieldText, which is exact only for a value the code page could hold.
  virtual std::string fieldTextUnicode(std::string_view name) {
    return ansiToUtf8(fieldText(name), processRegionalSettings().ansiCodePage);
  }
};

}  // namespace vx
