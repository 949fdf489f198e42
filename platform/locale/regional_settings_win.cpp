// Regional settings on Windows: the user's own settings (GetLocaleInfoEx) and the ANSI code page.
#include <windows.h>

#include <optional>
#include <string>

#include "platform/base/unicode.h"
#include "platform/locale/regional_settings.h"

namespace vx {

namespace {

// One locale item as UTF-8; nothing when the system has none.
std::optional<std::string> item(const wchar_t* locale, LCTYPE type) {
  wchar_t buffer[128];
  const int n = GetLocaleInfoEx(locale, type, buffer, 128);
  if (n <= 1) return std::nullopt;
  std::string out;
  unicode::appendUtf16AsUtf8(out, std::u16string_view(reinterpret_cast<const char16_t*>(buffer),
                                                      static_cast<std::size_t>(n - 1)));
  return out;
}

RegionalSettings read(const wchar_t* locale, int ansiCodePage) {
  RegionalSettings s;
  if (const auto d = item(locale, LOCALE_SDECIMAL); d && d->size() == 1)
    s.decimalSeparator = (*d)[0];
  if (const auto p = item(locale, LOCALE_SSHORTDATE))
    s.shortDateFormat = patternFromWindowsPicture(*p);
  if (const auto p = item(locale, LOCALE_STIMEFORMAT)) {
    s.longTimeFormat = patternFromWindowsPicture(*p);
    s.timeFormatAmPm = s.longTimeFormat;
  }
  if (const auto am = item(locale, LOCALE_S1159)) s.amDesignator = *am;
  if (const auto pm = item(locale, LOCALE_S2359)) s.pmDesignator = *pm;
  // Windows counts days from Monday, the text forms from Sunday.
  for (int d = 0; d < 7; ++d) {
    const int wday = (d + 1) % 7;
    s.dayNames[wday] = item(locale, LOCALE_SDAYNAME1 + d).value_or("");
    s.abbreviatedDayNames[wday] = item(locale, LOCALE_SABBREVDAYNAME1 + d).value_or("");
  }
  for (int m = 0; m < 12; ++m) {
    s.monthNames[m] = item(locale, LOCALE_SMONTHNAME1 + m).value_or("");
    s.abbreviatedMonthNames[m] = item(locale, LOCALE_SABBREVMONTHNAME1 + m).value_or("");
  }
  s.ansiCodePage = ansiCodePage;
  return s;
}

}  // namespace

RegionalSettings RegionalSettings::fromProcessLocale() {
  return read(LOCALE_NAME_USER_DEFAULT, static_cast<int>(GetACP()));
}

std::optional<RegionalSettings> RegionalSettings::fromLocaleName(const std::string& name) {
  std::u16string wide;
  unicode::appendUtf8AsUtf16(wide, name);
  const std::wstring locale(wide.begin(), wide.end());
  if (!IsValidLocaleName(locale.c_str())) return std::nullopt;
  DWORD codePage = 0;
  if (GetLocaleInfoEx(locale.c_str(), LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                      reinterpret_cast<wchar_t*>(&codePage),
                      sizeof codePage / sizeof(wchar_t)) == 0)
    return std::nullopt;
  // Languages without an ANSI code page of their own (Unicode-only) report 0.
  return read(locale.c_str(), codePage ? static_cast<int>(codePage) : 1252);
}

}  // namespace vx
