// Regional settings from the locale: the code-page table, C and Czech locales, and the process's
// own locale (this test also runs under LC_ALL=cs_CZ.UTF-8).
#include "platform/locale/regional_settings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "platform/locale/locale_code_pages.h"
#include "platform/text_forms/text_forms.h"

namespace vx {
namespace {

// The language decides, not the encoding in the name: "pl_PL.ISO-8859-2" gives 1250. Region or
// script matter where a language is split: zh_CN gives 936 and zh_TW 950, sr_RS gives 1251 but its
// Latin forms 1250. Unknown, empty or odd names fall back to 1252.
TEST(RegionalSettings, AnsiCodePageFollowsLanguageAsWindowsAssignsIt) {
  const struct {
    int codePage;
    std::vector<const char*> locales;
  } cases[] = {
      {1250,
       {"cs_CZ.UTF-8", "cs_CZ", "sk_SK.UTF-8", "pl_PL.ISO-8859-2", "hu_HU", "hr_HR", "sl_SI",
        "ro_RO", "sq_AL", "bs_BA", "sr_RS@latin", "sr-Latn-RS"}},
      {1251, {"ru_RU.UTF-8", "uk_UA", "bg_BG", "be_BY", "mk_MK", "sr_RS", "sr-Cyrl-RS"}},
      {1252, {"en_US.UTF-8", "en_GB", "de_DE.UTF-8", "fr_FR", "es_ES", "it_IT", "nl_NL",   "pt_BR",
              "da_DK",       "sv_SE", "nb_NO",       "nn_NO", "no_NO", "fi_FI", "is_IS",   "ca_ES",
              "C",           "POSIX", "C.UTF-8",     "",      "hi_IN", "xx_YY", "/tmp/odd"}},
      {1253, {"el_GR.UTF-8"}},
      {1254, {"tr_TR", "az_AZ"}},
      {1255, {"he_IL"}},
      {1256, {"ar_EG", "fa_IR", "ur_PK"}},
      {1257, {"lt_LT", "lv_LV", "et_EE"}},
      {1258, {"vi_VN"}},
      {874, {"th_TH.UTF-8"}},
      {932, {"ja_JP.UTF-8"}},
      {936, {"zh_CN.UTF-8", "zh_SG"}},
      {949, {"ko_KR.EUC-KR"}},
      {950, {"zh_TW.UTF-8", "zh_HK"}},
  };
  for (const auto& c : cases) {
    for (const char* locale : c.locales)
      EXPECT_EQ(ansiCodePageForLocaleName(locale), c.codePage) << "locale " << locale;
  }
}

// longTimeFormat is left alone here, so the time in the expected text comes from the default of
// the struct.
TEST(RegionalSettings, ExplicitSettingsNeedNoLocale) {
  RegionalSettings rs;
  rs.decimalSeparator = ',';
  // The dash in %-d and %-m drops the leading zero, so 5 January is written "5.1." and not
  // "05.01.".
  rs.shortDateFormat = "%-d.%-m.%Y";
  rs.ansiCodePage = 1250;
  EXPECT_EQ(textFormDateTime({2026, 1, 5, 9, 5, 7, 0}, rs), "5.1.2026 09:05:07");
  EXPECT_EQ(textFormDecimal("-1.5", rs), "-1,5");
}

TEST(RegionalSettings, CLocale) {
  const auto rs = RegionalSettings::fromLocaleName("C");
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->decimalSeparator, '.');
  EXPECT_EQ(rs->shortDateFormat, "%m/%d/%y");
  EXPECT_EQ(rs->longTimeFormat, "%H:%M:%S");
  EXPECT_EQ(rs->ansiCodePage, 1252);
  // The two-digit year of the C pattern must not cost a date its century.
  EXPECT_EQ(textFormDateTime({2026, 1, 5, 9, 5, 7, 0}, *rs), "01/05/2026 09:05:07");
  // A time of exactly midnight is left out, which leaves the date alone.
  EXPECT_EQ(textFormDateTime({1999, 12, 31, 0, 0, 0, 0}, *rs), "12/31/1999");
}

TEST(RegionalSettings, CzechLocale) {
  const auto rs = RegionalSettings::fromLocaleName("cs_CZ.UTF-8");
  // GTEST_SKIP returns from the test, so rs is read below only when it holds a value.
  if (!rs) GTEST_SKIP() << "cs_CZ.UTF-8 is not installed (localedef -i cs_CZ -f UTF-8 cs_CZ.UTF-8)";
  EXPECT_EQ(rs->decimalSeparator, ',');
  EXPECT_EQ(rs->shortDateFormat, "%-d.%-m.%Y");
  EXPECT_EQ(rs->longTimeFormat, "%H:%M:%S");
  EXPECT_EQ(rs->ansiCodePage, 1250);
  EXPECT_EQ(textFormDateTime({2026, 1, 5, 9, 5, 7, 0}, *rs), "5.1.2026 09:05:07");
  EXPECT_EQ(textFormDateTime({2026, 1, 5, 0, 0, 0, 0}, *rs), "5.1.2026");
  // The sum is 0.30000000000000004 as a double. The text form rounds away this last-bit noise.
  EXPECT_EQ(textFormFloat(0.1 + 0.2, *rs), "0,3");
  // The expected bytes are code page 1250: ž is 9E, ť is 9D, č is E8 and ý is FD.
  EXPECT_EQ(textFormUtf16(u"žluťoučký", *rs), "\x9Elu\x9Do\x75\xE8k\xFD");
}

// The process locale as the environment sets it: cs_CZ under the test command's second run.
class ProcessLocale : public ::testing::Test {
 protected:
  // The empty name takes the locale from the environment. A null result means that this locale is
  // not installed; the fixture then fails and the test body does not run.
  void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr); }
  // The locale belongs to the whole process, so it is put back to "C", or later tests would run
  // under it.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
  // A null argument only asks and changes nothing. The returned text may be overwritten by a later
  // setlocale call, so it is copied into a string.
  static std::string ctypeName() { return std::setlocale(LC_CTYPE, nullptr); }
};

// What is expected depends on the name the environment gave. For Czech and C the values are known
// in full; for other locales just the code page is compared, with the one the table gives for that
// name.
TEST_F(ProcessLocale, ReadsTheEnvironmentsLocale) {
  const RegionalSettings rs = RegionalSettings::fromProcessLocale();
  const std::string name = ctypeName();
  if (name.starts_with("cs_CZ")) {
    EXPECT_EQ(rs.decimalSeparator, ',');
    EXPECT_EQ(rs.shortDateFormat, "%-d.%-m.%Y");
    EXPECT_EQ(rs.longTimeFormat, "%H:%M:%S");
    EXPECT_EQ(rs.ansiCodePage, 1250);
    EXPECT_EQ(textFormDateTime({2026, 1, 5, 9, 5, 7, 0}, rs), "5.1.2026 09:05:07");
    EXPECT_EQ(textFormDecimal("-12345678.91", rs), "-12345678,91");
    EXPECT_EQ(readTextAsDouble("1,5", rs), 1.5);
  } else if (name == "C" || name == "POSIX") {
    EXPECT_EQ(rs.decimalSeparator, '.');
    EXPECT_EQ(rs.shortDateFormat, "%m/%d/%y");
    EXPECT_EQ(rs.ansiCodePage, 1252);
    EXPECT_EQ(textFormDateTime({2026, 1, 5, 9, 5, 7, 0}, rs), "01/05/2026 09:05:07");
  } else {
    EXPECT_EQ(rs.ansiCodePage, ansiCodePageForLocaleName(name));
  }
}

// Numbers that go into SQL must not follow the process's decimal comma.
TEST_F(ProcessLocale, TextFormsDoNotDependOnTheProcessLocale) {
  // Relies on the default separator being a point. Under a Czech process locale the C library's
  // own number functions would use a comma, which these forms must not pick up.
  RegionalSettings dot;
  EXPECT_EQ(textFormFloat(-2.5e15, dot), "-2.5E15");
  EXPECT_EQ(textFormFloat(1.5e-7, dot), "1.5E-7");
  // Decimals are rounded to four places, half away from zero: 0.00005 becomes 0.0001.
  EXPECT_EQ(textFormDecimal("0.00005", dot), "0.0001");
  EXPECT_EQ(readTextAsDouble("2.25", dot), 2.25);
  // This reader takes no settings and expects a point.
  EXPECT_EQ(readDecimalAsDouble("-12345678.91"), -12345678.91);
  // Best fits come out the same whatever LC_CTYPE the process has.
  dot.ansiCodePage = 1252;
  // Code page 1252 has no ł, so the nearest plain letter takes its place.
  EXPECT_EQ(textFormUtf8("ł", dot), "l");
}

// Only a comma and a point survive as separators; others, such as an apostrophe or a blank, become
// a point. The settings are shared by the whole process, so they are saved first and put back at
// the end. The checks are EXPECT, which lets a failing case still reach that last step.
TEST(RegionalSettings, ProcessSettingsAndDecimalSeparatorNormalising) {
  const RegionalSettings saved = processRegionalSettings();
  const struct {
    char separator;
    char expected;
  } cases[] = {{',', ','}, {'.', '.'}, {'\'', '.'}, {' ', '.'}};
  for (const auto& c : cases) {
    RegionalSettings rs;
    rs.decimalSeparator = c.separator;
    rs.shortDateFormat = "%Y-%m-%d";
    setProcessRegionalSettings(rs);
    normalizeProcessDecimalSeparator();
    EXPECT_EQ(processRegionalSettings().decimalSeparator, c.expected) << c.separator;
    // Normalising must touch the separator alone; the date format set just before has to come back
    // unchanged.
    EXPECT_EQ(processRegionalSettings().shortDateFormat, "%Y-%m-%d");
  }
  setProcessRegionalSettings(saved);
}

}  // namespace
}  // namespace vx
