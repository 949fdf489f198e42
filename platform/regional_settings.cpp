// Regional settings of the process: read once from the C library's locale, adjustable for tests.
#include "platform/regional_settings.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <algorithm>
#include <optional>

namespace vx {

namespace {
// Holds the one copy of the settings that the whole process shares, empty until the first read or
// the first explicit set. As a function-local static it is built on the first call, so it does not
// depend on the order of static initialisation.
std::optional<RegionalSettings>& processSettingsSlot() {
  static std::optional<RegionalSettings> slot;
  return slot;
}

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A locale string in the locale's own character set, as UTF-8 (unchanged when that fails).
std::string toUtf8(const char* text, const char* codeset) {
  std::string s = text ? text : "";
  // Pure ASCII, a missing codeset name and UTF-8 itself need no conversion, so iconv is opened
  // only for the rest.
  if (isAscii(s) || !codeset || !*codeset || strcasecmp(codeset, "UTF-8") == 0) return s;
  iconv_t cd = iconv_open("UTF-8", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return s;
  // A UTF-8 character takes at most four bytes, so a single-byte charset cannot overrun this
  // buffer even if each byte becomes a character of its own.
  std::string out(s.size() * 4, '\0');
  char* in = s.data();
  std::size_t inLeft = s.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const bool ok = iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return s;
  // outLeft is the unused tail: 3 input bytes reserve 12, and if 5 are written, outLeft is 7 and 5
  // remain.
  out.resize(out.size() - outLeft);
  return out;
}

std::string lower(std::string_view s) {
  std::string r(s);
  // Folds A to Z by hand, because tolower would depend on the very locale being examined.
  for (char& c : r) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return r;
}

bool isAlpha(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

bool oneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// 0 when Windows gives the language no code page of its own or the language is unknown.
int codePageOfLanguage(const std::string& lang, const std::string& territory,
                       const std::string& modifier) {
  // The comparisons here are exact, so callers must pass all three parts in lower case.
  const bool latin = modifier == "latin";
  const bool cyrillic = modifier == "cyrillic";
  if (lang == "sr") return latin ? 1250 : 1251;  // glibc's plain sr_RS is Cyrillic
  if (lang == "az" || lang == "uz") return cyrillic ? 1251 : 1254;
  // The territory decides here: "tw" gives 950, while "cn" or an empty territory gives 936.
  if (lang == "zh") return oneOf(territory, {"tw", "hk", "mo"}) ? 950 : 936;
  if (oneOf(lang, {"cs", "sk", "pl", "hu", "hr", "sl", "ro", "sq", "bs", "sh", "tk"})) return 1250;
  if (oneOf(lang, {"ru", "uk", "bg", "be", "mk", "kk", "ky", "tt", "mn", "ba", "tg", "sah"}))
    return 1251;
  if (lang == "el") return 1253;
  if (lang == "tr") return 1254;
  if (oneOf(lang, {"he", "iw", "yi"})) return 1255;
  if (oneOf(lang, {"ar", "fa", "ur", "ps", "sd", "ug", "ckb"})) return 1256;
  if (oneOf(lang, {"lt", "lv", "et"})) return 1257;
  if (lang == "vi") return 1258;
  if (lang == "th") return 874;
  if (lang == "ja") return 932;
  if (lang == "ko") return 949;
  return 0;
}

// 0 for C, POSIX, the languages of 1252 and names that are no language.
int codePageOfLocaleName(std::string_view localeName) {
  // language[_territory][.codeset][@modifier]
  std::string_view rest = localeName;
  std::string modifier;
  // The modifier comes off first because it stands behind the codeset; cutting at the dot first
  // would lose it. "sr_RS.UTF-8@latin" leaves modifier "latin", then "sr_RS", then territory "rs"
  // and language "sr", which gives 1250.
  if (auto at = rest.find('@'); at != std::string_view::npos) {
    modifier = lower(rest.substr(at + 1));
    rest = rest.substr(0, at);
  }
  if (auto dot = rest.find('.'); dot != std::string_view::npos) rest = rest.substr(0, dot);
  std::string territory;
  if (auto us = rest.find_first_of("_-"); us != std::string_view::npos) {
    territory = lower(rest.substr(us + 1));
    rest = rest.substr(0, us);
  }
  // Windows-style names carry the script as a middle part: "sr-Latn-RS".
  if (auto dash = territory.find('-'); dash != std::string::npos) {
    // For "sr-Latn-RS" the territory is "latn-rs" at this point; it splits into modifier "latin"
    // and territory "rs". Any other script is dropped, so "zh-Hant-TW" still reaches "tw" and 950.
    const std::string script = territory.substr(0, dash);
    if (script == "latn") modifier = "latin";
    if (script == "cyrl") modifier = "cyrillic";
    territory = territory.substr(dash + 1);
  } else if (territory == "latn" || territory == "cyrl") {
    // A script without a territory, as in "sr-Latn", is moved to the modifier.
    modifier = territory == "latn" ? "latin" : "cyrillic";
    territory.clear();
  }
  // "C" and "POSIX" pass this test and get their 0 from the language table instead.
  if (!isAlpha(rest)) return 0;
  return codePageOfLanguage(lower(rest), territory, modifier);
}

// The code page of a locale object: by its LC_CTYPE name, else by its ISO language code.
int codePageOfLocale(locale_t locale, const char* ctypeName) {
  if (ctypeName && *ctypeName) {
    // A 0 is not final: the locale's own language code is tried next.
    if (const int cp = codePageOfLocaleName(ctypeName)) return cp;
  }
  const char* lang =
      locale ? nl_langinfo_l(_NL_ADDRESS_LANG_AB, locale) : nl_langinfo(_NL_ADDRESS_LANG_AB);
  const char* country = locale ? nl_langinfo_l(_NL_ADDRESS_COUNTRY_AB2, locale)
                               : nl_langinfo(_NL_ADDRESS_COUNTRY_AB2);
  if (lang && *lang) {
    // No modifier is known on this path, so "sr" always counts as Cyrillic here.
    if (int cp = codePageOfLanguage(lower(lang), lower(country ? country : ""), ""); cp) return cp;
  }
  return 1252;
}

RegionalSettings read(locale_t locale) {
  // A null locale means the current one, which nl_langinfo_l cannot be asked for.
  auto item = [locale](nl_item i) { return locale ? nl_langinfo_l(i, locale) : nl_langinfo(i); };
  RegionalSettings s;
  const char* codeset = item(CODESET);
  const char* radix = item(RADIXCHAR);
  // The field holds one char, so an empty or multibyte radix leaves the default '.'.
  if (radix && radix[0] && !radix[1]) s.decimalSeparator = radix[0];
  if (const char* d = item(D_FMT); d && *d) s.shortDateFormat = toUtf8(d, codeset);
  if (const char* t = item(T_FMT); t && *t) s.longTimeFormat = toUtf8(t, codeset);
  if (const char* r = item(T_FMT_AMPM); r && *r) s.timeFormatAmPm = toUtf8(r, codeset);
  // A locale without day-half names returns an empty string, and the default "AM" stays.
  if (const char* am = item(AM_STR); am && *am) s.amDesignator = toUtf8(am, codeset);
  if (const char* pm = item(PM_STR); pm && *pm) s.pmDesignator = toUtf8(pm, codeset);
  const char* ctypeName = item(_NL_LOCALE_NAME(LC_CTYPE));
  s.ansiCodePage = codePageOfLocale(locale, ctypeName);
  return s;
}
}  // namespace

int ansiCodePageForLocaleName(std::string_view localeName) {
  const int cp = codePageOfLocaleName(localeName);
  return cp ? cp : 1252;
}

RegionalSettings RegionalSettings::fromProcessLocale() {
  return read(nullptr);
}

RegionalSettings RegionalSettings::fromLocale(locale_t locale) {
  return read(locale);
}

std::optional<RegionalSettings> RegionalSettings::fromLocaleName(const std::string& name) {
  locale_t locale = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (!locale) return std::nullopt;
  RegionalSettings s = read(locale);
  // The settings own copies of all strings by now; nl_langinfo_l's pointers must not be used after
  // this call.
  freelocale(locale);
  return s;
}

const RegionalSettings& processRegionalSettings() {
  auto& slot = processSettingsSlot();
  // Settings stored beforehand win: the locale is then never read here.
  if (!slot) slot = RegionalSettings::fromProcessLocale();
  return *slot;
}

void setProcessRegionalSettings(const RegionalSettings& settings) {
  processSettingsSlot() = settings;
}

void normalizeProcessDecimalSeparator() {
  // Works on a copy, since the shared settings are handed out as const; this call also fills them
  // on first use.
  RegionalSettings s = processRegionalSettings();
  if (s.decimalSeparator != ',' && s.decimalSeparator != '.') {
    s.decimalSeparator = '.';
    setProcessRegionalSettings(s);
  }
}

}  // namespace vx
