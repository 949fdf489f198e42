// UTF-8 names as the wide strings Windows' file calls take, for the Windows sides of the file
// contracts.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/unicode.h"

namespace vx {

// Invalid UTF-8 becomes U+FFFD rather than an error: the name then simply is not found.
inline std::wstring wide(std::string_view utf8) {
  std::u16string w;
  unicode::appendUtf8AsUtf16(w, utf8);
  return std::wstring(w.begin(), w.end());
}

}  // namespace vx
