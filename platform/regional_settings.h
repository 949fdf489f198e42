// The workstation's regional formats and ANSI code page, which shape the text forms of values.
#pragma once

#include <locale.h>

#include <optional>
#include <string>
#include <string_view>

namespace vx {

// Patterns are strftime patterns in UTF-8; the text forms turn them into the ANSI code page.
struct RegionalSettings {
  char decimalSeparator = '.';
  std::string shortDateFormat = "%d.%m.%Y";    // strftime pattern (LC_TIME D_FMT)
  std::string longTimeFormat = "%H:%M:%S";     // strftime pattern (LC_TIME T_FMT)
  int ansiCodePage = 1252;                     // Windows code page number
  std::string timeFormatAmPm = "%I:%M:%S %p";  // what %r stands for (LC_TIME T_FMT_AMPM)
  std::string amDesignator = "AM";             // %p before noon (LC_TIME AM_STR)
  std::string pmDesignator = "PM";             // %p from noon (LC_TIME PM_STR)

  // Reads the C library's current locale (the caller has run setlocale): LC_NUMERIC's radix,
  // LC_TIME's D_FMT and T_FMT, and the Windows ANSI code page of LC_CTYPE's language/territory.
  static RegionalSettings fromProcessLocale();

  // The same read from a given locale object (newlocale).
  static RegionalSettings fromLocale(locale_t locale);

  // The same read from a named locale ("cs_CZ.UTF-8"); nothing when it is not installed.
  static std::optional<RegionalSettings> fromLocaleName(const std::string& name);
};

// The Windows ANSI code page of a locale name ("cs_CZ.UTF-8", "sr_RS@latin", "C"), as Windows
// assigns it to the language (and, for Chinese, the territory); 1252 for any language Windows
// gives no ANSI code page of its own.
int ansiCodePageForLocaleName(std::string_view localeName);

// The settings every text form of this process uses; read from the process locale on first use.
const RegionalSettings& processRegionalSettings();
void setProcessRegionalSettings(const RegionalSettings& settings);

// The SQLite component's first open: a decimal separator other than ',' or '.' becomes '.'.
void normalizeProcessDecimalSeparator();

}  // namespace vx
