// UTF-8 decoding and the single-byte Windows code pages that varchar values are sent in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "byte_writer.h"

namespace tds {

// Decodes one code point at s[i] and advances i; malformed input gives U+FFFD.
inline char32_t nextCodePoint(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + extra >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += extra + 1;
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

// Number of UTF-16 units the text needs.
size_t utf16Length(std::string_view utf8);

std::string utf16ToUtf8(const uint8_t* p, size_t units);

class CodePage {
 public:
  // Builds the table for a Windows code page (1250, 1252) through iconv; throws when unknown.
  explicit CodePage(int number);
  int number() const { return number_; }
  // Appends the text in this code page; characters it lacks become '?' as on SQL Server.
  // Returns the number of bytes written.
  size_t encode(std::string_view utf8, ByteWriter& out) const;
  size_t encodedLength(std::string_view utf8) const;

 private:
  int number_;
  std::array<char32_t, 128> high_{};  // code point of bytes 0x80..0xFF
  std::vector<uint8_t> reverse_;      // byte of each BMP code point, '?' where none
};

// Shared instances, built once.
const CodePage& codePage(int number);

}  // namespace tds
