// Regional settings of two workstations, fixed so tests do not depend on the machine's locale.
#pragma once

#include "platform/locale/regional_settings.h"

namespace vx {

// A Czech workstation: decimal comma, "5.1.2026 09:05:07", code page 1250.
inline RegionalSettings czechRegionalSettings() {
  RegionalSettings rs;
  rs.decimalSeparator = ',';
  rs.shortDateFormat = "%-d.%-m.%Y";
  rs.longTimeFormat = "%H:%M:%S";
  rs.ansiCodePage = 1250;
  rs.timeFormatAmPm = "%I:%M:%S %p";
  rs.amDesignator = "dop.";
  rs.pmDesignator = "odp.";
  return rs;
}

// The C locale: decimal point, a two-digit-year date pattern, code page 1252.
inline RegionalSettings cRegionalSettings() {
  RegionalSettings rs;
  rs.decimalSeparator = '.';
  rs.shortDateFormat = "%m/%d/%y";
  rs.longTimeFormat = "%H:%M:%S";
  rs.ansiCodePage = 1252;
  return rs;
}

}  // namespace vx
