// Windows date and time pictures read as text-form patterns, checked by what they print.
#include <gtest/gtest.h>

#include "platform/locale/regional_settings.h"
#include "platform/text_forms/text_forms.h"

namespace vx {
namespace {

TEST(WindowsPicture, PrintsAsWindowsWould) {
  const SqlTimestamp morning{2026, 1, 5, 9, 5, 7, 0};
  const SqlTimestamp evening{2026, 11, 25, 21, 45, 30, 0};
  const struct {
    const char* picture;
    bool time;  // a long-time picture, else a short-date one
    const char* morning;
    const char* evening;
  } cases[] = {
      {"d. M. yyyy", false, "5. 1. 2026", "25. 11. 2026"},  // Czech short date
      {"M/d/yyyy", false, "1/5/2026", "11/25/2026"},        // US short date
      {"dd.MM.yyyy", false, "05.01.2026", "25.11.2026"},
      {"yyyy-MM-dd", false, "2026-01-05", "2026-11-25"},
      {"dd/MM/yy", false, "05/01/2026", "25/11/2026"},  // a two-digit year prints in full
      {"d/M/y", false, "5/1/2026", "25/11/2026"},
      {"H:mm:ss", true, "9:05:07", "21:45:30"},  // Czech long time
      {"HH:mm:ss", true, "09:05:07", "21:45:30"},
      {"h:mm:ss tt", true, "9:05:07 AM", "9:45:30 PM"},  // US long time
      {"hh:m:s t", true, "09:5:7 A", "09:45:30 P"},
      {"'den' d'.' M", false, "den 5. 1", "den 25. 11"},  // quoted literals
      {"H'h'mm''", true, "9h05'", "21h45'"},              // '' is a quote
      {"100% d", false, "100% 5", "100% 25"},             // a percent sign stays itself
      {"gg yyyy", false, " 2026", " 2026"},               // no era in the Gregorian calendar
  };
  RegionalSettings rs;
  rs.amDesignator = "AM";
  rs.pmDesignator = "PM";
  for (const auto& c : cases) {
    const std::string pattern = patternFromWindowsPicture(c.picture);
    rs.shortDateFormat = rs.longTimeFormat = pattern;
    auto print = [&](const SqlTimestamp& t) {
      return c.time ? textFormTime(t, rs) : textFormDate(t, rs);
    };
    EXPECT_EQ(print(morning), c.morning) << c.picture << " -> " << pattern;
    EXPECT_EQ(print(evening), c.evening) << c.picture << " -> " << pattern;
  }
}

TEST(WindowsPicture, UnclosedQuoteRunsToTheEnd) {
  EXPECT_EQ(patternFromWindowsPicture("d 'at"), "%-d at");
}

}  // namespace
}  // namespace vx
