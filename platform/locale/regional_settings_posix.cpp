// Regional settings on POSIX: the C library's locale (nl_langinfo).
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <optional>

#include "platform/base/ascii_case.h"
#include "platform/base/unicode.h"
#include "platform/locale/locale_code_pages.h"
#include "platform/locale/regional_settings.h"

namespace vx {

namespace {

// A locale string in the locale's own character set, as UTF-8 (unchanged when that fails).
std::string toUtf8(const char* text, const char* codeset) {
  std::string s = text ? text : "";
  // ASCII bytes read the same in UTF-8, so only other text in a known, non-UTF-8 character set
  // goes through iconv.
  if (unicode::isAscii(s) || !codeset || !*codeset || strcasecmp(codeset, "UTF-8") == 0) return s;
  iconv_t cd = iconv_open("UTF-8", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return s;
  // UTF-8 needs at most four bytes for a code point; a one-byte euro sign, for instance, grows to
  // three.
  std::string out(s.size() * 4, '\0');
  char* in = s.data();
  std::size_t inLeft = s.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const bool ok = iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return s;
  // iconv has lowered outLeft by what it wrote: 3 input bytes give a 12-byte buffer, and 5 bytes
  // written leave 7, so 5 are kept.
  out.resize(out.size() - outLeft);
  return out;
}

// The code page of a locale object: by its LC_CTYPE name, else by its ISO language code.
int codePageOfLocale(locale_t locale, const char* ctypeName) {
  if (ctypeName && *ctypeName) {
    // A result of 0 means the name settled nothing, and the language decides below.
    if (const int cp = codePageOfLocaleName(ctypeName)) return cp;
  }
  const char* lang =
      locale ? nl_langinfo_l(_NL_ADDRESS_LANG_AB, locale) : nl_langinfo(_NL_ADDRESS_LANG_AB);
  const char* country = locale ? nl_langinfo_l(_NL_ADDRESS_COUNTRY_AB2, locale)
                               : nl_langinfo(_NL_ADDRESS_COUNTRY_AB2);
  if (lang && *lang) {
    if (int cp = codePageOfLanguage(toLowerAscii(lang), toLowerAscii(country ? country : ""), "");
        cp)
      return cp;
  }
  return 1252;
}

// A null locale stands for the C library's current one, which has to be read with nl_langinfo, as
// nl_langinfo_l needs a real locale object.
RegionalSettings read(locale_t locale) {
  auto item = [locale](nl_item i) { return locale ? nl_langinfo_l(i, locale) : nl_langinfo(i); };
  RegionalSettings s;
  const char* codeset = item(CODESET);
  const char* radix = item(RADIXCHAR);
  // The field holds one char, so a radix of several bytes leaves the default '.' in place.
  if (radix && radix[0] && !radix[1]) s.decimalSeparator = radix[0];
  if (const char* d = item(D_FMT); d && *d) s.shortDateFormat = toUtf8(d, codeset);
  if (const char* t = item(T_FMT); t && *t) s.longTimeFormat = toUtf8(t, codeset);
  // Locales with a 24-hour clock may leave this and the AM/PM strings empty; the struct's defaults
  // then stay.
  if (const char* r = item(T_FMT_AMPM); r && *r) s.timeFormatAmPm = toUtf8(r, codeset);
  if (const char* am = item(AM_STR); am && *am) s.amDesignator = toUtf8(am, codeset);
  if (const char* pm = item(PM_STR); pm && *pm) s.pmDesignator = toUtf8(pm, codeset);
  const char* ctypeName = item(_NL_LOCALE_NAME(LC_CTYPE));
  s.ansiCodePage = codePageOfLocale(locale, ctypeName);
  return s;
}
}  // namespace

RegionalSettings RegionalSettings::fromProcessLocale() {
  return read(nullptr);
}

std::optional<RegionalSettings> RegionalSettings::fromLocaleName(const std::string& name) {
  locale_t locale = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (!locale) return std::nullopt;
  // The strings nl_langinfo_l returns belong to the locale object, so read copies them before it
  // is freed.
  RegionalSettings s = read(locale);
  freelocale(locale);
  return s;
}

}  // namespace vx
