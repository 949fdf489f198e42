// The workstation's regional formats and ANSI code page, which shape the text forms of values.
#pragma once

#include <string>

namespace vx {

struct RegionalSettings {
  char decimalSeparator = '.';
  std::string shortDateFormat = "%d.%m.%Y";  // strftime pattern (LC_TIME D_FMT)
  std::string longTimeFormat = "%H:%M:%S";   // strftime pattern (LC_TIME T_FMT)
  int ansiCodePage = 1252;                   // Windows code page number

  // Reads the C library's current locale (the caller has run setlocale): LC_NUMERIC's radix,
  // LC_TIME's D_FMT and T_FMT, and the Windows ANSI code page of LC_CTYPE's language/territory.
  static RegionalSettings fromProcessLocale();
};

// The settings every text form of this process uses; read from the process locale on first use.
const RegionalSettings& processRegionalSettings();
void setProcessRegionalSettings(const RegionalSettings& settings);

// The SQLite component's first open: a decimal separator other than ',' or '.' becomes '.'.
void normalizeProcessDecimalSeparator();

}  // namespace vx
