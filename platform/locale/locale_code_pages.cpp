// Which Windows ANSI code page a language has: Windows' own assignment, as a table of names.
#include "platform/locale/locale_code_pages.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "platform/base/ascii_case.h"

namespace vx {

namespace {

// all_of is true for an empty range, so the empty check is what rejects a name such as "" or
// "_US".
bool isAlpha(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

bool oneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

}  // namespace

// All three arguments are compared exactly, so they must already be in lower case: "TW" would not
// match "tw". An unknown modifier counts as none.
int codePageOfLanguage(const std::string& lang, const std::string& territory,
                       const std::string& modifier) {
  const bool latin = modifier == "latin";
  const bool cyrillic = modifier == "cyrillic";
  if (lang == "sr") return latin ? 1250 : 1251;  // glibc's plain sr_RS is Cyrillic
  // The default is the reverse of Serbian: plain "az" is Latin and gives 1254, and only the
  // cyrillic modifier gives 1251.
  if (lang == "az" || lang == "uz") return cyrillic ? 1251 : 1254;
  // The one language whose territory decides: "tw" gives 950, while "cn" or no territory gives
  // 936.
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

int codePageOfLocaleName(std::string_view localeName) {
  // language[_territory][.codeset][@modifier]
  std::string_view rest = localeName;
  std::string modifier;
  // The modifier comes off first, since it ends the name: "sr_RS.UTF-8@latin" leaves
  // "sr_RS.UTF-8".
  if (auto at = rest.find('@'); at != std::string_view::npos) {
    modifier = toLowerAscii(rest.substr(at + 1));
    rest = rest.substr(0, at);
  }
  // The codeset must go before the search for '-', or "cs.UTF-8" would split inside "UTF-8" and
  // leave "cs.UTF", which is no language.
  if (auto dot = rest.find('.'); dot != std::string_view::npos) rest = rest.substr(0, dot);
  std::string territory;
  if (auto us = rest.find_first_of("_-"); us != std::string_view::npos) {
    territory = toLowerAscii(rest.substr(us + 1));
    rest = rest.substr(0, us);
  }
  // Windows-style names carry the script as a middle part: "sr-Latn-RS".
  if (auto dash = territory.find('-'); dash != std::string::npos) {
    // "sr-Latn-RS" arrives here as "latn-rs": the script replaces any modifier set by '@', and
    // "rs" stays as the territory. Another script is dropped, so "zh-Hant-TW" still reaches "tw".
    const std::string script = territory.substr(0, dash);
    if (script == "latn") modifier = "latin";
    if (script == "cyrl") modifier = "cyrillic";
    territory = territory.substr(dash + 1);
  } else if (territory == "latn" || territory == "cyrl") {
    // A script with no territory after it, as in "sr-Latn", which gives 1250.
    modifier = territory == "latn" ? "latin" : "cyrillic";
    territory.clear();
  }
  // "C" and "POSIX" pass this test and get their 0 from the language table, which has no entry for
  // them.
  if (!isAlpha(rest)) return 0;
  return codePageOfLanguage(toLowerAscii(rest), territory, modifier);
}

int ansiCodePageForLocaleName(std::string_view localeName) {
  // 0 is never a code page here, so it can mark "none of its own": "de_DE" and "C" both end as
  // 1252.
  const int cp = codePageOfLocaleName(localeName);
  return cp ? cp : 1252;
}

}  // namespace vx
