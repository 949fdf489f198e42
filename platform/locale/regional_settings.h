// The workstation's regional formats and ANSI code page, which shape the text forms of values.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

// Patterns are strftime patterns in UTF-8 (with glibc's "-" flag for no padding); the text
// forms turn them into the ANSI code page.
struct RegionalSettings {
  char decimalSeparator = '.';
  std::string shortDateFormat = "%d.%m.%Y";    // strftime pattern (LC_TIME D_FMT)
  std::string longTimeFormat = "%H:%M:%S";     // strftime pattern (LC_TIME T_FMT)
  int ansiCodePage = 1252;                     // Windows code page number
  std::string timeFormatAmPm = "%I:%M:%S %p";  // what %r stands for (LC_TIME T_FMT_AMPM)
  std::string amDesignator = "AM";             // %p before noon (LC_TIME AM_STR)
  std::string pmDesignator = "PM";             // %p from noon (LC_TIME PM_STR)
  // Names for %A %a (Sunday first, as tm_wday) and %B %b; an empty one is the C library's, in
  // the current LC_TIME. The POSIX side leaves them to the C library; Windows fills them from
  // the user's settings.
  std::array<std::string, 7> dayNames, abbreviatedDayNames;
  std::array<std::string, 12> monthNames, abbreviatedMonthNames;

  // The workstation's settings. POSIX: the C library's current locale (the caller has run
  // setlocale): LC_NUMERIC's radix, LC_TIME's D_FMT and T_FMT, and the Windows ANSI code page of
  // LC_CTYPE's language/territory. Windows: the user's regional settings (decimal separator,
  // short date and long time pictures turned into patterns) and GetACP().
  static RegionalSettings fromProcessLocale();

  // The same read from a named locale of the platform ("cs_CZ.UTF-8" on POSIX, "cs-CZ" on
  // Windows, whose code page is then the locale's own ANSI code page); nothing when there is no
  // such locale.
  static std::optional<RegionalSettings> fromLocaleName(const std::string& name);
};

// The settings every text form of this process uses; read from the process locale on first use.
const RegionalSettings& processRegionalSettings();
void setProcessRegionalSettings(const RegionalSettings& settings);

// A Windows date or time picture (LOCALE_SSHORTDATE, LOCALE_STIMEFORMAT: "d. M. yyyy",
// "h:mm:ss tt") as a pattern of the text forms: d dd M MM y yy yyyy H HH h hh m mm s ss t tt,
// ddd dddd MMM MMMM for names, 'quoted' literals ('' for a quote); a two-digit year prints the
// whole year as the other patterns do; anything else is kept as it stands.
std::string patternFromWindowsPicture(std::string_view picture);

// The SQLite component's first open: a decimal separator other than ',' or '.' becomes '.'.
void normalizeProcessDecimalSeparator();

}  // namespace vx
