// Text forms of source values. Numbers never go through printf or strtod: the process locale
// may be Czech, and these texts end up inside SQL.
#include "platform/text_forms/text_forms.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/base/errors.h"
#include "platform/locale/code_page.h"

namespace vx {

namespace {

// Compares against ASCII only, so the result doesn't depend on the process locale and a negative
// char is simply not a digit.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isAscii(std::string_view s) {
  for (char ch : s)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

// Non-negative number, at least `width` characters wide, padded with `pad` on the left.
void appendPadded(std::string& out, long long value, int width, char pad) {
  // The longest long long takes 20 characters, sign included, so to_chars can't run out of room
  // and its error code may be ignored.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  const int len = static_cast<int>(end - buf);
  // A pad of 0, the null character and not '0', turns padding off whatever the width; a number
  // already wider than the width is never cut.
  if (pad && width > len) {
    if (pad == '0' && value < 0) {  // "-05", not "0-5"
      out.push_back('-');
      out.append(static_cast<std::size_t>(width - len), '0');
      out.append(buf + 1, end);
      return;
    }
    out.append(static_cast<std::size_t>(width - len), pad);
  }
  out.append(buf, end);
}

// ---- dates ---------------------------------------------------------------------------------

bool isLeap(int y) {
  // Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int dayOfYear(int y, int m, int d) {  // 0-based
  // Days before each month in a common year; the leap day is added from March on. 1 March 2024
  // gives 59 + 1 + 1 - 1 = 60.
  static constexpr int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // A month outside 1 to 12 is taken as January, so the table is never indexed out of bounds.
  const int mi = m >= 1 && m <= 12 ? m - 1 : 0;
  return before[mi] + (mi >= 2 && isLeap(y) ? 1 : 0) + d - 1;
}

int weekday(int y, int m, int d) {  // 0 = Sunday, proleptic Gregorian
  // The year is counted from March, which puts the leap day last: January and February belong to
  // the year before.
  y -= m <= 2;
  // Division rounds toward zero, so 399 is subtracted first for negative years to get the floor;
  // yoe then stays within 0 to 399.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (m + 9) % 12;
  // Days since 1 March from the month lengths: mp 0 gives 0, mp 1 (April) gives 31, mp 2 (May)
  // gives 61.
  const int doy = (153 * mp + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and
  // doe 135080, so days is 584388 + 135080 - 719468 = 0.
  const long long days = static_cast<long long>(era) * 146097 + doe - 719468;  // since 1970-01-01
  // days % 7 may be as low as -6, and adding 11 keeps the sum positive while moving day 0 to 4.
  // The day before, -1, gives 10 % 7 = 3, a Wednesday.
  return static_cast<int>(((days % 7) + 11) % 7);                              // 1970-01-01: Thu
}

// Feeds only the strftime fallback of formatPattern. strftime doesn't derive the weekday or day of
// the year from the date as mktime would, so both are filled in here.
std::tm toTm(const SqlTimestamp& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_wday = weekday(t.year, t.month, t.day);
  tm.tm_yday = dayOfYear(t.year, t.month, t.day);
  tm.tm_isdst = -1;
  return tm;
}

void formatPattern(std::string& out, std::string_view pattern, const SqlTimestamp& t,
                   const RegionalSettings& rs, int depth) {
  // Set by %C and cleared by whatever follows, literal text included: for 2024, "%C%y" gives
  // "2024" but "%C-%y" gives "20-2024".
  bool afterCentury = false;  // "%C%y" is the one place a two-digit year is whole
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char ch = pattern[i];
    // A '%' that ends the pattern has nothing to convert and is copied as it stands.
    if (ch != '%' || i + 1 >= pattern.size()) {
      out.push_back(ch);
      afterCentury = false;
      ++i;
      continue;
    }
    const std::size_t start = i++;
    // When several flags follow each other the last one wins. A leading 0 is read as a flag, so
    // "%05d" is flag '0' with width 5.
    char flag = 0;
    while (i < pattern.size() && std::strchr("-_0^#", pattern[i])) flag = pattern[i++];
    // -1 means that no width was given, and the conversion's own default applies.
    int width = -1;
    while (i < pattern.size() && isDigit(pattern[i])) {
      width = (width < 0 ? 0 : width * 10) + (pattern[i++] - '0');
      // The cap keeps a long run of digits from overflowing the int and limits how much padding a
      // pattern can ask for.
      if (width > 64) width = 64;
    }
    // The E and O modifiers have no effect on the conversions handled here; strftime still sees
    // them, since the fallback passes on the text from start, except with the '^' flag.
    if (i < pattern.size() && (pattern[i] == 'E' || pattern[i] == 'O')) ++i;
    if (i >= pattern.size()) {
      // The pattern ended inside a conversion, as in "%-5"; its text is copied unchanged from the
      // '%'.
      out.append(pattern.substr(start));
      break;
    }
    const char conv = pattern[i++];
    const bool wasAfterCentury = afterCentury;
    afterCentury = false;

    // Flags override the conversion's padding and a given width overrides its default: for day 5,
    // "%d" gives "05", "%-d" gives "5" and "%_d" gives " 5". The flags '^' and '#' leave the
    // padding alone.
    auto number = [&](long long value, int defWidth, char defPad) {
      char pad = defPad;
      if (flag == '-') pad = 0;
      if (flag == '_') pad = ' ';
      if (flag == '0') pad = '0';
      appendPadded(out, value, width >= 0 ? width : defWidth, pad);
    };
    // The settings' formats are patterns themselves and could refer to each other, such as a short
    // date format containing %x. The depth limit ends such a loop; past it the conversion adds
    // nothing. The outer flag and width aren't passed down.
    auto sub = [&](std::string_view p) {
      if (depth < 3) formatPattern(out, p, t, rs, depth + 1);
    };
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;

    switch (conv) {
      case 'Y':
        number(t.year, 4, '0');
        break;
      // Outside "%C%y" the year is written in full, so 2024 gives "2024" here and not "24". The
      // added 100 keeps the two-digit form non-negative for negative years.
      case 'y':
        if (wasAfterCentury)
          number(((t.year % 100) + 100) % 100, 2, '0');
        else
          number(t.year, 4, '0');
        break;
      case 'C':
        number(t.year / 100, 2, '0');
        afterCentury = true;
        break;
      case 'm':
        number(t.month, 2, '0');
        break;
      case 'd':
        number(t.day, 2, '0');
        break;
      case 'e':
        number(t.day, 2, ' ');
        break;
      case 'j':
        number(dayOfYear(t.year, t.month, t.day) + 1, 3, '0');
        break;
      case 'H':
        number(t.hour, 2, '0');
        break;
      case 'k':
        number(t.hour, 2, ' ');
        break;
      case 'I':
        number(hour12, 2, '0');
        break;
      case 'l':
        number(hour12, 2, ' ');
        break;
      case 'M':
        number(t.minute, 2, '0');
        break;
      case 'S':
        number(t.second, 2, '0');
        break;
      // Monday is 1 and Sunday 7, while %w keeps weekday's own 0 for Sunday.
      case 'u': {
        const int w = weekday(t.year, t.month, t.day);
        number(w == 0 ? 7 : w, 1, '0');
        break;
      }
      case 'w':
        number(weekday(t.year, t.month, t.day), 1, '0');
        break;
      case 'p':
      case 'P': {
        std::string_view d = t.hour < 12 ? rs.amDesignator : rs.pmDesignator;
        // "%1p" is the one-letter designator of Windows' "t".
        if (width == 1 && !d.empty()) {
          // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are taken along and the
          // first letter is never cut in half.
          std::size_t n = 1;
          while (n < d.size() && (static_cast<unsigned char>(d[n]) & 0xC0) == 0x80) ++n;
          d = d.substr(0, n);
        }
        // Only ASCII letters change case, which leaves multi-byte characters intact. The '^' flag
        // is applied last, so "%^P" comes out in upper case.
        for (char c : d) {
          if (conv == 'P' && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
          if (flag == '^' && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
          out.push_back(c);
        }
        break;
      }
      case 'r':
        sub(rs.timeFormatAmPm);
        break;
      case 'T':
        sub("%H:%M:%S");
        break;
      case 'R':
        sub("%H:%M");
        break;
      // The year has four digits here, unlike in strftime's %D.
      case 'D':
        sub("%m/%d/%Y");
        break;
      case 'F':
        sub("%Y-%m-%d");
        break;
      case 'x':
        sub(rs.shortDateFormat);
        break;
      case 'X':
        sub(rs.longTimeFormat);
        break;
      case 'c':
        sub(rs.shortDateFormat);
        out.push_back(' ');
        sub(rs.longTimeFormat);
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      case '%':
        out.push_back('%');
        break;
      default: {
        // Names of days and months from the settings when they have them; those and week
        // numbers and the like otherwise the C library's own, in the current LC_TIME. The
        // upper-case flag is applied here, as not every C library knows it.
        const std::size_t at = out.size();
        const std::string* name = nullptr;
        const int wday = weekday(t.year, t.month, t.day);
        // The day name lists are indexed from Sunday = 0, as weekday counts. Month names are
        // looked up only for months 1 to 12.
        if (conv == 'A') name = &rs.dayNames[wday];
        if (conv == 'a') name = &rs.abbreviatedDayNames[wday];
        if (conv == 'B' && t.month >= 1 && t.month <= 12) name = &rs.monthNames[t.month - 1];
        if ((conv == 'b' || conv == 'h') && t.month >= 1 && t.month <= 12)
          name = &rs.abbreviatedMonthNames[t.month - 1];
        if (name && !name->empty()) {
          out += *name;
        } else {
          // With '^' the conversion is rebuilt without flag, width or modifier; otherwise strftime
          // gets it exactly as written in the pattern.
          const std::string one =
              flag == '^' ? std::string("%") + conv : std::string(pattern.substr(start, i - start));
          const std::tm tm = toTm(t);
          char buf[256];
          // strftime returns 0 when the result doesn't fit in the buffer, and then nothing is
          // appended.
          const std::size_t n = std::strftime(buf, sizeof buf, one.c_str(), &tm);
          out.append(buf, n);
        }
        if (flag == '^') {
          for (std::size_t k = at; k < out.size(); ++k)
            if (out[k] >= 'a' && out[k] <= 'z') out[k] = static_cast<char>(out[k] - 'a' + 'A');
        }
        break;
      }
    }
  }
}

// Appends pattern output (UTF-8) turned into the ANSI code page.
void appendFormatted(std::string& out, std::string_view pattern, const SqlTimestamp& t,
                     const RegionalSettings& rs) {
  const std::size_t start = out.size();
  formatPattern(out, pattern, t, rs, 0);
  const std::string_view added(out.data() + start, out.size() - start);
  // ASCII output needs no conversion, so the common case ends here without a copy.
  if (isAscii(added)) return;
  // added points into out, whose tail is about to be cut off and written over, so the text must be
  // copied first.
  const std::string utf8(added);
  out.resize(start);
  appendUtf8ToAnsi(out, utf8, rs.ansiCodePage);
}

// ---- numbers -------------------------------------------------------------------------------

[[noreturn]] void throwNotFloat(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

// Fixed or scientific form of a rounded decimal: digits (no leading or trailing zeros, not
// empty) times 10^(exp10 - digits + 1), i.e. the first digit stands for 10^exp10.
void appendDigits(std::string& out, bool negative, std::string_view digits, int exp10,
                  bool scientific, char separator) {
  if (negative) out.push_back('-');
  const int n = static_cast<int>(digits.size());
  // The exponent gets no plus sign and no leading zeros: digits "15" with exp10 20 give "1.5E20",
  // and "1" with -5 gives "1E-5".
  if (scientific) {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back(separator);
      out.append(digits.substr(1));
    }
    out.push_back('E');
    appendPadded(out, exp10, 0, 0);
    return;
  }
  if (exp10 < 0) {
    out.push_back('0');
    out.push_back(separator);
    // The first digit stands at decimal place -exp10, so one zero fewer goes before it: "25" with
    // exp10 -2 gives 0.025.
    out.append(static_cast<std::size_t>(-exp10 - 1), '0');
    out.append(digits);
    return;
  }
  const int intDigits = exp10 + 1;
  // No fraction is left, so zeros fill up to the units and no separator is written: "12" with
  // exp10 3 gives 1200.
  if (n <= intDigits) {
    out.append(digits);
    out.append(static_cast<std::size_t>(intDigits - n), '0');
    return;
  }
  out.append(digits.substr(0, static_cast<std::size_t>(intDigits)));
  out.push_back(separator);
  out.append(digits.substr(static_cast<std::size_t>(intDigits)));
}

}  // namespace

// ---- integers, bits --------------------------------------------------------------------------

void appendTextFormInteger(std::string& out, std::int64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

std::string textFormInteger(std::int64_t value) {
  std::string s;
  appendTextFormInteger(s, value);
  return s;
}

void appendTextFormBit(std::string& out, bool value) {
  out.append(value ? "True" : "False");
}

std::string textFormBit(bool value) {
  return value ? "True" : "False";
}

// ---- decimals ------------------------------------------------------------------------------

void appendTextFormDecimal(std::string& out, std::string_view exact, const RegionalSettings& rs) {
  // The input always uses '.' as its decimal point; only the output uses the separator of the
  // settings.
  std::string_view s = exact;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  const std::size_t dot = s.find('.');
  std::string_view intPart = s.substr(0, dot);
  std::string_view fracPart =
      dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  auto allDigits = [](std::string_view d) {
    for (char c : d)
      if (!isDigit(c)) return false;
    return true;
  };
  // One side of the point may be empty, as in ".5" or "5.", but not both. Exponents and a second
  // point are rejected because they aren't digits.
  if ((intPart.empty() && fracPart.empty()) || !allDigits(intPart) || !allDigits(fracPart))
    throw EConvertError("'" + std::string(exact) + "' is not a valid BCD value");

  while (intPart.size() > 1 && intPart.front() == '0') intPart.remove_prefix(1);
  if (intPart.empty()) intPart = "0";

  // Integer digits and up to four decimals, rounded half away from zero at the fifth.
  char small[64];
  std::string large;
  // Up to 59 integer digits fit in the stack buffer with four decimals and the carry place; longer
  // numbers use the string.
  const std::size_t total = intPart.size() + 4;
  char* digits = small;
  if (total + 1 > sizeof small) {
    large.resize(total + 1);
    digits = large.data();
  }
  digits[0] = '0';  // room for a carry
  std::memcpy(digits + 1, intPart.data(), intPart.size());
  for (std::size_t k = 0; k < 4; ++k)
    digits[1 + intPart.size() + k] = k < fracPart.size() ? fracPart[k] : '0';
  const std::size_t len = total + 1;
  // Only the fifth decimal decides. "9.99995" is held as 099999, the carry runs through all the
  // nines, and 100000 remains, which is written as "10". The leading zero stops the carry at the
  // latest.
  if (fracPart.size() > 4 && fracPart[4] >= '5') {
    std::size_t k = len;
    while (k-- > 0) {
      if (digits[k] == '9') {
        digits[k] = '0';
      } else {
        ++digits[k];
        break;
      }
    }
  }
  std::size_t first = 0;
  // Leading zeros are dropped but one integer digit is kept; trailing zeros are dropped only among
  // the decimals, so 100 keeps its zeros.
  const std::size_t pointAt = len - 4;  // digits[pointAt..] are the decimals
  while (first + 1 < pointAt && digits[first] == '0') ++first;
  std::size_t last = len;
  while (last > pointAt && digits[last - 1] == '0') --last;
  // Tested after rounding, so "-0.00004" gives "0" and not "-0".
  const bool zero = first + 1 == pointAt && digits[first] == '0' && last == pointAt;
  if (negative && !zero) out.push_back('-');
  out.append(digits + first, pointAt - first);
  if (last > pointAt) {
    out.push_back(rs.decimalSeparator);
    out.append(digits + pointAt, last - pointAt);
  }
}

std::string textFormDecimal(std::string_view exact, const RegionalSettings& rs) {
  std::string s;
  appendTextFormDecimal(s, exact, rs);
  return s;
}

// ---- floats --------------------------------------------------------------------------------

void appendTextFormFloat(std::string& out, double value, const RegionalSettings& rs) {
  if (std::isnan(value)) {
    out.append("NAN");
    return;
  }
  if (std::isinf(value)) {
    out.append(value < 0 ? "-INF" : "INF");
    return;
  }
  // Also catches negative zero, which is written without a sign. appendDigits gets no value that
  // is all zeros.
  if (value == 0) {
    out.push_back('0');
    return;
  }
  // "d.ddddddddddddddde-XX": 15 significant digits, correctly rounded.
  char buf[32];
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
  (void)ec;
  const std::string_view text(buf, static_cast<std::size_t>(end - buf));
  const std::size_t e = text.find('e');
  char digits[16];
  std::size_t n = 0;
  // Collects the digits without the point. 0.1 + 0.2 becomes 3.00000000000000e-01, which leaves
  // "3" with exponent -1 and is written as 0.3.
  for (std::size_t k = 0; k < e; ++k)
    if (isDigit(text[k])) digits[n++] = text[k];
  while (n > 1 && digits[n - 1] == '0') --n;
  int exp10 = 0;
  const char* expBegin = text.data() + e + 1;
  // from_chars doesn't accept a leading plus sign.
  if (*expBegin == '+') ++expBegin;
  std::from_chars(expBegin, end, exp10);
  // 0.0001 and 100000000000000 are still written out, while 0.00001 becomes "1E-5" and 1e15
  // becomes "1E15". The exponent is the one after rounding to 15 digits.
  const bool scientific = exp10 < -4 || exp10 >= 15;
  appendDigits(out, value < 0, std::string_view(digits, n), exp10, scientific, rs.decimalSeparator);
}

std::string textFormFloat(double value, const RegionalSettings& rs) {
  std::string s;
  appendTextFormFloat(s, value, rs);
  return s;
}

void appendTextFormReal(std::string& out, float value, const RegionalSettings& rs) {
  // Widening is exact, but 15 digits show more than a float holds: 0.1f is written as
  // 0.100000001490116.
  appendTextFormFloat(out, static_cast<double>(value), rs);
}

std::string textFormReal(float value, const RegionalSettings& rs) {
  return textFormFloat(static_cast<double>(value), rs);
}

// ---- dates and times -----------------------------------------------------------------------

void appendDateTimePattern(std::string& out, std::string_view pattern, const SqlTimestamp& t,
                           const RegionalSettings& rs) {
  appendFormatted(out, pattern, t, rs);
}

void appendTextFormDateTime(std::string& out, const SqlTimestamp& t, const RegionalSettings& rs) {
  appendFormatted(out, rs.shortDateFormat, t, rs);
  // At exactly midnight the time is left out, so such a value looks the same as a plain date.
  if (t.hour != 0 || t.minute != 0 || t.second != 0) {
    out.push_back(' ');
    appendFormatted(out, rs.longTimeFormat, t, rs);
  }
}

std::string textFormDateTime(const SqlTimestamp& t, const RegionalSettings& rs) {
  std::string s;
  appendTextFormDateTime(s, t, rs);
  return s;
}

void appendTextFormDate(std::string& out, const SqlTimestamp& t, const RegionalSettings& rs) {
  // Only the date is copied, so time codes in the short date format can't show the time of t.
  SqlTimestamp d;
  d.year = t.year;
  d.month = t.month;
  d.day = t.day;
  appendFormatted(out, rs.shortDateFormat, d, rs);
}

std::string textFormDate(const SqlTimestamp& t, const RegionalSettings& rs) {
  std::string s;
  appendTextFormDate(s, t, rs);
  return s;
}

void appendTextFormTime(std::string& out, const SqlTimestamp& t, const RegionalSettings& rs) {
  SqlTimestamp d;  // the day 30.12.1899, as a bare time is in the component library
  d.year = 1899;
  d.month = 12;
  d.day = 30;
  d.hour = t.hour;
  d.minute = t.minute;
  d.second = t.second;
  appendFormatted(out, rs.longTimeFormat, d, rs);
}

std::string textFormTime(const SqlTimestamp& t, const RegionalSettings& rs) {
  std::string s;
  appendTextFormTime(s, t, rs);
  return s;
}

// ---- other types ---------------------------------------------------------------------------

namespace {
void appendHex(std::string& out, std::uint64_t value, int digits) {
  static constexpr char hex[] = "0123456789ABCDEF";
  // Writes from the highest of the wanted digits down, with leading zeros: 0xA with 4 digits gives
  // "000A".
  for (int k = digits - 1; k >= 0; --k) out.push_back(hex[(value >> (4 * k)) & 0xF]);
}
}  // namespace

void appendTextFormGuid(std::string& out, const SqlGuid& g) {
  out.push_back('{');
  appendHex(out, g.data1, 8);
  out.push_back('-');
  appendHex(out, g.data2, 4);
  out.push_back('-');
  appendHex(out, g.data3, 4);
  out.push_back('-');
  for (int k = 0; k < 8; ++k) {
    // The first two bytes of data4 form the fourth group and the other six the last one, which
    // gives groups of 8-4-4-4-12 digits.
    if (k == 2) out.push_back('-');
    appendHex(out, g.data4[k], 2);
  }
  out.push_back('}');
}

std::string textFormGuid(const SqlGuid& guid) {
  std::string s;
  appendTextFormGuid(s, guid);
  return s;
}

void appendTextFormBinary(std::string& out, std::string_view bytes) {
  out.reserve(out.size() + 2 * bytes.size());
  for (char b : bytes) appendHex(out, static_cast<unsigned char>(b), 2);
}

std::string textFormBinary(std::string_view bytes) {
  std::string s;
  appendTextFormBinary(s, bytes);
  return s;
}

void appendTextFormUtf16(std::string& out, std::u16string_view text, const RegionalSettings& rs) {
  appendUtf16ToAnsi(out, text, rs.ansiCodePage);
}

std::string textFormUtf16(std::u16string_view text, const RegionalSettings& rs) {
  return utf16ToAnsi(text, rs.ansiCodePage);
}

void appendTextFormUtf8(std::string& out, std::string_view text, const RegionalSettings& rs) {
  appendUtf8ToAnsi(out, text, rs.ansiCodePage);
}

std::string textFormUtf8(std::string_view text, const RegionalSettings& rs) {
  return utf8ToAnsi(text, rs.ansiCodePage);
}

// ---- read as a double ----------------------------------------------------------------------

namespace {
// Parses sign, digits, separator, digits and an optional exponent; nothing else.
double parseNumber(std::string_view original, char separator) {
  std::string_view s = original;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // The number is rebuilt in the form from_chars reads whatever the locale: '.' as the point and
  // no leading plus sign.
  std::string normal;
  normal.reserve(s.size());
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') normal.push_back('-');
    ++i;
  }
  // Counts digits on both sides of the separator, so ",5" and "5," pass but a lone sign or
  // separator doesn't.
  std::size_t mantissaDigits = 0;
  while (i < s.size() && isDigit(s[i])) normal.push_back(s[i++]), ++mantissaDigits;
  if (i < s.size() && s[i] == separator) {
    normal.push_back('.');
    ++i;
    while (i < s.size() && isDigit(s[i])) normal.push_back(s[i++]), ++mantissaDigits;
  }
  if (mantissaDigits == 0) throwNotFloat(original);
  bool negativeExponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    normal.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      negativeExponent = s[i] == '-';
      normal.push_back(s[i++]);
    }
    std::size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i])) normal.push_back(s[i++]), ++expDigits;
    if (expDigits == 0) throwNotFloat(original);
  }
  // Anything left over is an error, such as a thousands separator, or a '.' when the separator is
  // ','.
  if (i != s.size()) throwNotFloat(original);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  // from_chars reports too large and too small with the same code, so the sign of the exponent
  // decides: "1e-400" reads as 0 and "-1e-400" as -0.0, while "1e400" throws.
  if (ec == std::errc::result_out_of_range) {
    if (negativeExponent) return normal.front() == '-' ? -0.0 : 0.0;
    throwNotFloat(original);
  }
  if (ec != std::errc() || ptr != normal.data() + normal.size()) throwNotFloat(original);
  return value;
}
}  // namespace

double readDecimalAsDouble(std::string_view exact) {
  return parseNumber(exact, '.');
}

double readTextAsDouble(std::string_view textForm, const RegionalSettings& rs) {
  // Expects the separator that the text forms were written with. The "NAN" and "INF" of
  // appendTextFormFloat hold no digits and throw EConvertError.
  return parseNumber(textForm, rs.decimalSeparator);
}

}  // namespace vx
