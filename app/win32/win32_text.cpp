// UTF-8 and the wide strings of Win32 calls.
#include "app/win32/win32_text.h"

#include "platform/base/unicode.h"

namespace vx::win32 {

std::wstring wide(std::string_view utf8) {
  std::u16string w;
  unicode::appendUtf8AsUtf16(w, utf8);
  return wide(w);
}

// wchar_t is 16 bits wide on Windows, so the units are copied one for one: a surrogate pair stays
// two units, and nothing is checked or converted here.
std::wstring wide(const std::u16string& utf16) {
  return std::wstring(utf16.begin(), utf16.end());
}

std::string utf8(std::wstring_view wide) {
  std::string out;
  unicode::appendUtf16AsUtf8(out, utf16(wide));
  return out;
}

std::u16string utf16(std::wstring_view wide) {
  return std::u16string(wide.begin(), wide.end());
}

}  // namespace vx::win32
