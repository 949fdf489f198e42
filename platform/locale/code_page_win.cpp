// Code page conversion on Windows: the system's own tables and best fit, through
// WideCharToMultiByte and MultiByteToWideChar. Plain ASCII takes a fast path.
#include <windows.h>

#include <climits>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/unicode.h"
#include "platform/locale/code_page.h"
#include "platform/locale/code_page_tally.h"

namespace vx {

using namespace unicode;

namespace {

constexpr int kUtf8CodePage = 65001;

[[noreturn]] void throwUnsupported(int codePage) {
  throw EConvertError("Code page " + std::to_string(codePage) + " is not supported");
}

void requireSupported(int codePage) {
  if (!isSupportedCodePage(codePage)) throwUnsupported(codePage);
}

// No ANSI code page holds a character beyond the BMP: such a character, and a lone surrogate,
// becomes one '?' before the system sees it, as on POSIX.
std::u16string withoutSurrogates(std::u16string_view utf16) {
  std::u16string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t c = utf16[i];
    if (c < 0xD800 || c > 0xDFFF) {
      out.push_back(c);
      continue;
    }
    if (c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF)
      ++i;
    out.push_back(u'?');
  }
  return out;
}

void appendNarrow(std::u16string& out, std::string_view ansi, int codePage) {
  if (ansi.empty()) return;
  if (ansi.size() > static_cast<std::size_t>(INT_MAX)) throw EConvertError("Text too long");
  const int length = static_cast<int>(ansi.size());
  const int need =
      MultiByteToWideChar(static_cast<UINT>(codePage), 0, ansi.data(), length, nullptr, 0);
  if (need <= 0) throwUnsupported(codePage);
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(need));
  MultiByteToWideChar(static_cast<UINT>(codePage), 0, ansi.data(), length,
                      reinterpret_cast<wchar_t*>(out.data() + at), need);
}

// True when some character became its best fit, the default character or '?'.
bool appendWide(std::string& out, std::u16string_view utf16, int codePage) {
  if (utf16.empty()) return false;
  if (utf16.size() > static_cast<std::size_t>(INT_MAX / 4))
    throw EConvertError("Text too long for the code page");
  const std::u16string clean = withoutSurrogates(utf16);
  const auto* wide = reinterpret_cast<const wchar_t*>(clean.data());
  const int length = static_cast<int>(clean.size());
  // No flags: the system's best fit, then the code page's default character.
  const int need = WideCharToMultiByte(static_cast<UINT>(codePage), 0, wide, length, nullptr, 0,
                                       nullptr, nullptr);
  if (need <= 0) throwUnsupported(codePage);
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(need));
  BOOL usedDefault = FALSE;
  WideCharToMultiByte(static_cast<UINT>(codePage), 0, wide, length, out.data() + at, need, nullptr,
                      &usedDefault);
  bool replaced = usedDefault || clean != utf16;
  if (!replaced) {
    // A best fit is silent: it shows as a text that does not convert back to itself.
    std::u16string back;
    appendNarrow(back, std::string_view(out.data() + at, static_cast<std::size_t>(need)), codePage);
    replaced = back != clean;
  }
  return replaced;
}

}  // namespace

bool isSupportedCodePage(int codePage) {
  return codePage > 0 && IsValidCodePage(static_cast<UINT>(codePage));
}

void appendUtf8ToAnsi(std::string& out, std::string_view utf8, int codePage) {
  if (isAscii(utf8)) {
    out.append(utf8);
    return;
  }
  if (codePage == kUtf8CodePage) {
    if (appendCheckedUtf8(out, utf8)) noteLossyConversion();
    return;
  }
  requireSupported(codePage);
  // An invalid sequence (a lone surrogate among them) is '?' before the system sees it.
  std::u16string wide;
  const bool invalid = appendUtf8AsUtf16(wide, utf8);
  if (appendWide(out, wide, codePage) || invalid) noteLossyConversion();
}

void appendUtf16ToAnsi(std::string& out, std::u16string_view utf16, int codePage) {
  if (isAscii(utf16)) {
    for (char16_t c : utf16) out.push_back(static_cast<char>(c));
    return;
  }
  if (codePage == kUtf8CodePage) {
    if (appendUtf16AsUtf8(out, utf16)) noteLossyConversion();
    return;
  }
  requireSupported(codePage);
  if (appendWide(out, utf16, codePage)) noteLossyConversion();
}

void appendAnsiToUtf8(std::string& out, std::string_view ansi, int codePage) {
  if (isAscii(ansi)) {
    out.append(ansi);
    return;
  }
  if (codePage == kUtf8CodePage) {
    appendCheckedUtf8(out, ansi);
    return;
  }
  requireSupported(codePage);
  std::u16string wide;
  appendNarrow(wide, ansi, codePage);
  appendUtf16AsUtf8(out, wide);
}

void appendAnsiToUtf16(std::u16string& out, std::string_view ansi, int codePage) {
  if (isAscii(ansi)) {
    for (char c : ansi) out.push_back(static_cast<char16_t>(c));
    return;
  }
  if (codePage == kUtf8CodePage) {
    appendUtf8AsUtf16(out, ansi);
    return;
  }
  requireSupported(codePage);
  appendNarrow(out, ansi, codePage);
}

}  // namespace vx
