// Letter case on Windows: the system's case tables.
#include <windows.h>

#include "platform/base/unicode.h"
#include "platform/locale/letter_case.h"

namespace vx {

std::string toLowerUtf8(std::string_view utf8) {
  std::u16string wide;
  unicode::appendUtf8AsUtf16(wide, utf8);
  // LCMapStringEx rejects a source length of 0, so empty text has to return before the call.
  if (wide.empty()) return {};
  std::u16string lower(wide.size(), u'\0');
  const int n =
      LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, reinterpret_cast<LPCWSTR>(wide.data()),
                    int(wide.size()), reinterpret_cast<LPWSTR>(lower.data()), int(lower.size()),
                    nullptr, nullptr, 0);
  std::string out;
  // n is 0 when the mapping fails; the text then comes back in its original case instead of empty,
  // with invalid sequences already replaced.
  unicode::appendUtf16AsUtf8(
      out, n > 0 ? std::u16string_view(lower.data(), std::size_t(n)) : std::u16string_view(wide));
  return out;
}

}  // namespace vx
