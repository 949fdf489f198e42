// Letter case on POSIX: the C library's case tables of C.UTF-8.
#include <locale.h>
#include <wctype.h>

#include "platform/base/unicode.h"
#include "platform/locale/letter_case.h"

namespace vx {

namespace {

locale_t unicodeCtype() {
  // Opened on the first call, then shared by all threads and never freed. Without C.UTF-8 the "C"
  // locale stands in; if that fails too, loc is null and the caller must check for it.
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", locale_t(0));
  }();
  return loc;
}

}  // namespace

std::string toLowerUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const locale_t loc = unicodeCtype();
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
      ++i;
      continue;
    }
    // decodeUtf8 moves i past what it read, for a bad sequence too, so neither path below advances
    // i itself.
    const char32_t c = unicode::decodeUtf8(utf8, i);
    if (c == unicode::kInvalid) {
      out += '?';
      continue;
    }
    // One code point gives exactly one; without a locale it keeps its case.
    const wint_t lower = loc ? towlower_l(static_cast<wint_t>(c), loc) : static_cast<wint_t>(c);
    unicode::appendUtf8(out, static_cast<char32_t>(lower));
  }
  return out;
}

}  // namespace vx
