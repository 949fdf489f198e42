// Regional settings from Windows' own locale data: the text forms of a Czech and a US workstation.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/locale/regional_settings.h"
#include "platform/text_forms/text_forms.h"

namespace vx {
namespace {

// The ASSERT on the settings must come before they are dereferenced: an unknown name such as
// "xx-NOPE" gives an empty result, and only the ASSERT ends the test there.
TEST(RegionalSettingsWindows, CzechAndUsWorkstations) {
  // One-digit day and month with an afternoon hour tell the forms apart: Russian pads to 05.01.,
  // Czech does not, and the US form turns 21 into 9 PM.
  const SqlTimestamp t{2026, 1, 5, 21, 5, 7, 0};
  const struct {
    const char* locale;
    int codePage;
    const char* dateTime;
    const char* decimal;
  } cases[] = {
      {"cs-CZ", 1250, "5. 1. 2026 21:05:07", "-1,5"},
      {"en-US", 1252, "1/5/2026 9:05:07 PM", "-1.5"},
      {"ru-RU", 1251, "05.01.2026 21:05:07", "-1,5"},
  };
  for (const auto& c : cases) {
    const auto rs = RegionalSettings::fromLocaleName(c.locale);
    ASSERT_TRUE(rs) << c.locale;
    EXPECT_EQ(rs->ansiCodePage, c.codePage) << c.locale;
    EXPECT_EQ(textFormDateTime(t, *rs), c.dateTime) << c.locale;
    EXPECT_EQ(textFormDecimal("-1.5", *rs), c.decimal) << c.locale;
  }
  EXPECT_FALSE(RegionalSettings::fromLocaleName("xx-NOPE"));
}

TEST(RegionalSettingsWindows, ProcessSettingsAreTheUsersAndTheAnsiCodePage) {
  const RegionalSettings rs = RegionalSettings::fromProcessLocale();
  EXPECT_EQ(rs.ansiCodePage, static_cast<int>(GetACP()));
  wchar_t decimal[8];
  // GetLocaleInfoEx returns 0 on failure, so a positive count means the buffer holds a terminated
  // string.
  ASSERT_GT(GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 8), 0);
  EXPECT_EQ(static_cast<wchar_t>(rs.decimalSeparator), decimal[0]);
}

}  // namespace
}  // namespace vx
