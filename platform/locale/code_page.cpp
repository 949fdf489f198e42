// The whole-text forms of the code-page conversions, the same on both platforms.
#include "platform/locale/code_page.h"
#include "platform/locale/code_page_tally.h"

namespace vx {

namespace {
// Each thread keeps its own count, so conversions on other threads cannot disturb a
// before-and-after comparison, and no lock is needed.
thread_local std::uint64_t lossyConversions = 0;
}  // namespace

std::uint64_t lossyConversionsOnThisThread() noexcept {
  return lossyConversions;
}

void noteLossyConversion() noexcept {
  ++lossyConversions;
}

std::string utf8ToAnsi(std::string_view utf8, int codePage) {
  std::string out;
  // One byte per input byte is only a first size: the append function still grows the string where
  // a best fit takes more.
  out.reserve(utf8.size());
  appendUtf8ToAnsi(out, utf8, codePage);
  return out;
}

std::string utf16ToAnsi(std::u16string_view utf16, int codePage) {
  std::string out;
  out.reserve(utf16.size());
  appendUtf16ToAnsi(out, utf16, codePage);
  return out;
}

std::string ansiToUtf8(std::string_view ansi, int codePage) {
  std::string out;
  // Exact for ASCII only: byte 0xE9 of 1252 becomes two bytes in UTF-8, so accented text can
  // outgrow this.
  out.reserve(ansi.size());
  appendAnsiToUtf8(out, ansi, codePage);
  return out;
}

std::u16string ansiToUtf16(std::string_view ansi, int codePage) {
  std::u16string out;
  out.reserve(ansi.size());
  appendAnsiToUtf16(out, ansi, codePage);
  return out;
}

}  // namespace vx
