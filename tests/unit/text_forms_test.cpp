// Text forms of every kind of source value, and reading them back as doubles.
#include "platform/text_forms/text_forms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/base/errors.h"

#include "tests/support/regional_fixtures.h"

namespace vx {
namespace {

// Pins how source values are written as text and how texts are read back as doubles, mostly
// through tables of input and expected result that one loop walks. Regional settings are passed in
// explicitly: the Czech fixture brings a decimal comma, day-first dates and code page 1250, the C
// fixture a decimal point and, for texts, code page 1252. The two helpers here return the settings
// by value, so a test can change its own copy without touching another test.
RegionalSettings czech() {
  return czechRegionalSettings();
}
RegionalSettings cLocale() {
  return cRegionalSettings();
}

TEST(TextForms, Integers) {
  const struct {
    std::int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-1, "-1"},
      {255, "255"},
      {-32768, "-32768"},
      {2147483647, "2147483647"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
  };
  // The two ends of the range matter because the minimum has no positive counterpart in
  // std::int64_t, so negating it before writing the digits would overflow.
  for (const auto& c : cases) EXPECT_EQ(textFormInteger(c.value), c.text);
  // A target that already holds text shows that the value is added to it; overwriting would give
  // "-42".
  std::string out = "x";
  appendTextFormInteger(out, -42);
  EXPECT_EQ(out, "x-42");
}

// The spelling matters further on: the raw form in the transfer map tests lets True and False
// through unquoted.
TEST(TextForms, Bit) {
  EXPECT_EQ(textFormBit(true), "True");
  EXPECT_EQ(textFormBit(false), "False");
}

// A tie moves away from zero on both sides, so 0.00005 gives 0,0001 and -0.00005 gives -0,0001,
// while 1.23454999 lies under the tie and gives 1,2345. Trailing zeros go, and so does a separator
// left with no digits behind it.
TEST(TextForms, DecimalsRoundToFourPlacesHalfAwayFromZero) {
  const struct {
    // Kept as text because a double can hold neither the 30- and 38-digit cases nor an exact tie
    // such as 1.23455.
    const char* exact;
    const char* text;
  } cases[] = {
      {"0.00005", "0,0001"},
      {"0.00004", "0"},
      {"-0.00004", "0"},  // never "-0"
      {"-0.00005", "-0,0001"},
      {"-1.23455", "-1,2346"},
      {"1.23454999", "1,2345"},
      {"12.5000", "12,5"},
      {"100.0000", "100"},
      {"-12345678.91", "-12345678,91"},
      {".5", "0,5"},
      {"-.5", "-0,5"},
      {"5.", "5"},
      {"+3.25", "3,25"},
      {"007.10", "7,1"},
      {"0", "0"},
      {"-0.0000", "0"},
      {"0.99995", "1"},
      {"-9.99995", "-10"},
      {"99999.99995", "100000"},
      {"-922337203685477.5808", "-922337203685477,5808"},  // money
      {"922337203685477.5807", "922337203685477,5807"},
      {"-214748.3648", "-214748,3648"},  // smallmoney
      {"214748.3647", "214748,3647"},
      {"123456789012345678901234567890.123456789", "123456789012345678901234567890,1235"},
      {"-99999999999999999999999999999999999999", "-99999999999999999999999999999999999999"},
      {"0.00000000000000000000000000000000000001", "0"},
      {"  1.5 ", "1,5"},
  };
  const RegionalSettings cz = czech();
  for (const auto& c : cases) EXPECT_EQ(textFormDecimal(c.exact, cz), c.text) << c.exact;
  // The input has a point in both runs, so the separator in the result must come from the
  // settings.
  EXPECT_EQ(textFormDecimal("-1.23455", cLocale()), "-1.2346");
}

// The exact text uses a point whatever the settings say, so "1,5" fails even under Czech settings.
// Blanks around a number pass in the table above, but blanks inside it, as in "- 1", do not, and
// neither does an exponent.
TEST(TextForms, MalformedDecimalTextIsAConvertError) {
  for (const char* bad : {"", "-", ".", "-.", "abc", "1.2.3", "1e5", "1,5", "- 1", "1 2", "0x10"}) {
    EXPECT_THROW(textFormDecimal(bad, czech()), EConvertError) << '"' << bad << '"';
  }
  try {
    textFormDecimal("abc", czech());
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid BCD value");
  }
}

// Nonzero values are fixed from 0.0001 up to below 1E15, judged after rounding to 15 digits. So
// 0.00009999999999999999 becomes 0.0001 and stays fixed, while 999999999999999.9 becomes 1E15 and
// takes an exponent. The rounding also hides binary noise: 0.1 + 0.2 gives 0,3.
TEST(TextForms, FloatsTo15SignificantDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-1.5, "-1,5"},
      {100.0, "100"},
      {123.456, "123,456"},
      {0.1 + 0.2, "0,3"},
      {1.0 / 3.0, "0,333333333333333"},
      {2.0 / 3.0, "0,666666666666667"},
      {0.0001, "0,0001"},                      // smallest fixed
      {0.000099999, "9,9999E-5"},              // below it: exponent
      {0.00009999999999999999, "0,0001"},      // rounds up into the fixed range
      {999999999999999.0, "999999999999999"},  // largest fixed
      {1e15, "1E15"},
      {999999999999999.9, "1E15"},  // rounds up out of the fixed range
      {1e20, "1E20"},
      {1e-5, "1E-5"},
      {1.5e-7, "1,5E-7"},
      {-2.5e15, "-2,5E15"},
      {12345678901234567.0, "1,23456789012346E16"},
      {1e300, "1E300"},
      {1.7976931348623157e308, "1,79769313486232E308"},
      {5e-324, "4,94065645841247E-324"},
      {-0.00012345, "-0,00012345"},
      {123456789.125, "123456789,125"},
  };
  const RegionalSettings cz = czech();
  for (const auto& c : cases) EXPECT_EQ(textFormFloat(c.value, cz), c.text) << c.text;
  EXPECT_EQ(textFormFloat(std::numeric_limits<double>::infinity(), cz), "INF");
  EXPECT_EQ(textFormFloat(-std::numeric_limits<double>::infinity(), cz), "-INF");
  EXPECT_EQ(textFormFloat(std::numeric_limits<double>::quiet_NaN(), cz), "NAN");
  EXPECT_EQ(textFormFloat(1.5e-7, cLocale()), "1.5E-7");
}

TEST(TextForms, RealIsWidenedToDouble) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.1f, "0,100000001490116"},
      {1.5f, "1,5"},
      {-3.0f, "-3"},
      {3.4028235e38f, "3,40282346638529E38"},
      {1e-5f, "9,99999974737875E-6"},
  };
  for (const auto& c : cases) EXPECT_EQ(textFormReal(c.value, czech()), c.text) << c.text;
}

// The time is left out when hour, minute and second are all zero. The fraction has no say in this,
// so half a second past midnight still gives the date alone. Fractions are cut, not rounded:
// 23:59:59 and 997 thousandths stays 23:59:59.
TEST(TextForms, DateTimes) {
  RegionalSettings english = cLocale();
  english.shortDateFormat = "%m/%d/%Y";
  english.longTimeFormat = "%r";
  RegionalSettings german = cLocale();
  german.decimalSeparator = ',';
  german.shortDateFormat = "%d.%m.%Y";
  german.longTimeFormat = "%T";
  const struct {
    RegionalSettings rs;
    SqlTimestamp t;
    const char* text;
  } cases[] = {
      {czech(), {2026, 1, 5, 9, 5, 7, 0}, "5.1.2026 09:05:07"},
      {czech(), {2026, 1, 5, 0, 0, 0, 0}, "5.1.2026"},  // midnight: the date alone
      {czech(), {2026, 1, 5, 0, 0, 0, 500000000}, "5.1.2026"},
      {czech(), {2026, 12, 31, 23, 59, 59, 997000000}, "31.12.2026 23:59:59"},
      {czech(), {2026, 12, 31, 0, 1, 0, 0}, "31.12.2026 00:01:00"},
      {czech(), {1753, 1, 1, 0, 0, 0, 0}, "1.1.1753"},
      {czech(), {9999, 12, 31, 23, 59, 0, 0}, "31.12.9999 23:59:00"},
      {cLocale(), {2026, 1, 5, 9, 5, 7, 0}, "01/05/2026 09:05:07"},  // four-digit year
      {cLocale(), {1900, 1, 1, 0, 0, 0, 0}, "01/01/1900"},
      {english, {2026, 1, 5, 13, 5, 7, 0}, "01/05/2026 01:05:07 PM"},
      {english, {2026, 1, 5, 0, 30, 0, 0}, "01/05/2026 12:30:00 AM"},
      {german, {2026, 1, 5, 9, 5, 7, 0}, "05.01.2026 09:05:07"},
  };
  for (const auto& c : cases) EXPECT_EQ(textFormDateTime(c.t, c.rs), c.text) << c.text;
}

// The single types ignore the other half of the timestamp. Midnight is written in full here,
// unlike in the combined form, and year 1 is padded to 0001.
TEST(TextForms, DateAndTimeTypes) {
  const RegionalSettings cz = czech();
  EXPECT_EQ(textFormDate({2026, 1, 5, 9, 5, 7, 0}, cz), "5.1.2026");
  EXPECT_EQ(textFormDate({1, 1, 1, 0, 0, 0, 0}, cz), "1.1.0001");
  EXPECT_EQ(textFormTime({1900, 1, 1, 9, 5, 7, 1234567}, cz), "09:05:07");
  EXPECT_EQ(textFormTime({1900, 1, 1, 0, 0, 0, 0}, cz), "00:00:00");
}

// Some results differ from strftime: %y gives the whole year, 1999 and not 99, and %C%y gives it
// once. The flags -, _ and ^ mean no padding, blank padding and upper case, a number sets the
// least width, as in 02026 for %5Y, and a lone % stays.
TEST(TextForms, DatePatternConversions) {
  const SqlTimestamp t{2026, 1, 5, 9, 5, 7, 0};  // a Monday
  // An afternoon late in the year tests the 12-hour fields and the day count: 21 becomes 9, and 25
  // November is 304 + 25 = day 329.
  const SqlTimestamp pm{2026, 11, 25, 21, 45, 3, 0};
  const struct {
    const char* pattern;
    SqlTimestamp t;
    const char* text;
  } cases[] = {
      {"%Y", t, "2026"},
      {"%y", t, "2026"},
      {"%C%y", t, "2026"},
      {"%D", t, "01/05/2026"},
      {"%F", t, "2026-01-05"},
      {"%d", t, "05"},
      {"%-d", t, "5"},
      {"%e", t, " 5"},
      {"%-e", t, "5"},
      {"%m", t, "01"},
      {"%-m", t, "1"},
      {"%_m", t, " 1"},
      {"%H", t, "09"},
      {"%-H", t, "9"},
      {"%k", t, " 9"},
      {"%I", pm, "09"},
      {"%l", pm, " 9"},
      {"%p", pm, "odp."},
      {"%P", t, "dop."},
      {"%r", pm, "09:45:03 odp."},
      {"%T", t, "09:05:07"},
      {"%R", t, "09:05"},
      {"%M:%S", t, "05:07"},
      {"%j", t, "005"},
      {"%j", pm, "329"},
      {"%u", t, "1"},
      {"%w", t, "1"},
      {"%x", t, "5.1.2026"},
      {"%X", t, "09:05:07"},
      {"%c", t, "5.1.2026 09:05:07"},
      {"100%%", t, "100%"},
      {"%", t, "%"},
      {"%Ey", t, "2026"},
      {"%Od", t, "05"},
      {"%5Y", t, "02026"},
      {"%a %b", t, "Mon Jan"},
      {"%^a", t, "MON"},
      {"%B", pm, "November"},
      {"%Y", {999, 1, 1}, "0999"},
      {"%-Y", {999, 1, 1}, "999"},
      {"%y", {1999, 1, 1}, "1999"},
  };
  // The Czech settings show in %p, %x, %X and %c, while day and month names are expected in
  // English.
  const RegionalSettings cz = czech();
  for (const auto& c : cases) {
    std::string out;
    appendDateTimePattern(out, c.pattern, c.t, cz);
    EXPECT_EQ(out, c.text) << c.pattern;
  }
  // Letters in a pattern come out in the ANSI code page: an en dash is 0x96 in 1250.
  std::string out;
  appendDateTimePattern(out, "%Y\u2013%m", t, cz);
  // The literal is split because a hex escape takes in all hex digits that follow, so 01 would
  // become part of it.
  EXPECT_EQ(out,
            "2026\x96"
            "01");
}

TEST(TextForms, GuidAndBinary) {
  // The first three groups come from whole integers, the last two from the byte array in its
  // order, with a dash after its second byte.
  const SqlGuid g{0x6F9619FF, 0x8B86, 0xD011, {0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF}};
  EXPECT_EQ(textFormGuid(g), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
  EXPECT_EQ(textFormGuid({}), "{00000000-0000-0000-0000-000000000000}");
  // The length is given because the data starts with a zero byte; a view made from the literal
  // alone would be empty.
  EXPECT_EQ(textFormBinary(std::string_view("\x00\x01\xAB\xFF", 4)), "0001ABFF");
  EXPECT_EQ(textFormBinary(""), "");
}

TEST(TextForms, TextsInTheAnsiCodePage) {
  const RegionalSettings cz = czech();
  RegionalSettings west = cLocale();
  // One byte per character in code page 1250, for example F8 for ř and 9D for ť. The UTF-16 and
  // UTF-8 inputs must lead to the same bytes.
  const char* czechBytes = "P\xF8\xEDli\x9A \x9Elu\x9Do\x75\xE8k\xFD k\xF9\xF2";
  EXPECT_EQ(textFormUtf16(u"Příliš žluťoučký kůň", cz), czechBytes);
  EXPECT_EQ(textFormUtf8("Příliš žluťoučký kůň", cz), czechBytes);
  // 1252 has š and ž; the others get their best fit.
  EXPECT_EQ(textFormUtf16(u"Příliš žluťoučký kůň", west), "Pr\xEDli\x9A \x9Elutouck\xFD kun");
  const struct {
    const char16_t* utf16;
    const char* utf8;
    const char* ansi;
  } cases[] = {
      {u"", "", ""},
      {u"abc  ", "abc  ", "abc  "},  // trailing blanks of char/nchar stay
      {u"€ „a“ …", "€ „a“ …",
       "\x80 \x84"
       "a\x93 \x85"},
      {u"łŁőą", "łŁőą", "\xB3\xA3\xF5\xB9"},
      {u"ø", "ø", "o"},    // not in 1250: best fit
      {u"中", "中", "?"},  // no best fit: the default character
      {u"a\U0001F600b", "a\U0001F600b", "a?b"},
  };
  // A character that has no match gives one question mark in both encodings, although U+1F600
  // takes two UTF-16 units and four UTF-8 bytes.
  for (const auto& c : cases) {
    EXPECT_EQ(textFormUtf16(c.utf16, cz), c.ansi) << c.utf8;
    EXPECT_EQ(textFormUtf8(c.utf8, cz), c.ansi) << c.utf8;
  }
  std::string out = "x";
  appendTextFormUtf16(out, u"ž", cz);
  appendTextFormUtf8(out, "ř", cz);
  EXPECT_EQ(out, "x\x9E\xF8");
}

// Bad input is replaced, not refused. In UTF-8 a valid sequence that breaks off gives one mark for
// all its bytes, so E2 82 before "a" is "?a". Bytes that form no valid beginning give one mark
// each: A0 may not follow ED, so ED A0 80 gives three.
TEST(TextForms, InvalidUnicodeBecomesQuestionMarks) {
  const RegionalSettings cz = czech();
  EXPECT_EQ(textFormUtf16(std::u16string(u"a") + char16_t(0xD800) + u"b", cz), "a?b");
  EXPECT_EQ(textFormUtf16(std::u16string(1, char16_t(0xDC00)), cz), "?");
  const struct {
    std::string_view utf8;
    const char* ansi;
  } cases[] = {
      {"a\xFF"
       "b",
       "a?b"},
      {"\xC5", "?"},      // cut short
      {"\xE2\x82", "?"},  // cut short after two bytes
      {"\xE2\x82"
       "a",
       "?a"},
      {"\xC0\xAF", "??"},            // overlong
      {"\xED\xA0\x80", "???"},       // an encoded surrogate: no byte starts a valid prefix
      {"\xF4\x90\x80\x80", "????"},  // past U+10FFFF
      {"\x80\x80", "??"},
  };
  for (const auto& c : cases) EXPECT_EQ(textFormUtf8(c.utf8, cz), c.ansi);
}

// Here the separator does follow the settings, so "1.5" fails under Czech ones. The two ends of
// the range differ: 1e-400 reads as 0, but 1e400 is an error.
TEST(TextForms, ReadAsDouble) {
  const RegionalSettings cz = czech();
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"1,5", 1.5},
      {"-1,5", -1.5},
      {"+2", 2.0},
      {"0", 0.0},
      {" 12 ", 12.0},
      {",5", 0.5},
      {"5,", 5.0},
      {"1,5E3", 1500.0},
      {"1e-2", 0.01},
      {"2E+2", 200.0},
      {"-0,0001", -0.0001},
      {"1e-400", 0.0},
      {"922337203685477,5807", 922337203685477.5807},
  };
  for (const auto& c : cases) EXPECT_EQ(readTextAsDouble(c.text, cz), c.value) << c.text;
  EXPECT_EQ(readTextAsDouble("1.5", cLocale()), 1.5);

  for (const char* bad : {"", "   ", "abc", "1.5", "1,5,5", "1 000", "e5", "1e", "-", ",", "inf",
                          "nan", "0x10", "1e400", "12abc"}) {
    EXPECT_THROW(readTextAsDouble(bad, cz), EConvertError) << '"' << bad << '"';
  }
  try {
    readTextAsDouble("abc", cz);
    // Without this a reader that accepts "abc" would pass with the message unchecked.
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid floating point value");
  }
}

// No settings are passed: the exact text always has a point, and a comma is an error.
TEST(TextForms, DecimalReadAsDouble) {
  const struct {
    const char* exact;
    double value;
  } cases[] = {
      {"-12345678.91", -12345678.91},
      {".5", 0.5},
      {"-.5", -0.5},
      {"0", 0.0},
      {"-922337203685477.5808", -922337203685477.5808},
      {"0.1", 0.1},
  };
  for (const auto& c : cases) EXPECT_EQ(readDecimalAsDouble(c.exact), c.value) << c.exact;
  EXPECT_THROW(readDecimalAsDouble("1,5"), EConvertError);
  EXPECT_THROW(readDecimalAsDouble(""), EConvertError);
}

}  // namespace
}  // namespace vx
