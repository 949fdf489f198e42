// UTF-8 and UTF-16 encoding and decoding shared by the code-page converters of both platforms.
#include "platform/base/unicode.h"

namespace vx::unicode {

// c must be a code point up to U+10FFFF and no surrogate; nothing here checks it, so the
// converters below put '?' in place of a bad value first.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void appendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // For U+1F600 this leaves 0xF600: its top bits 0x3D give 0xD83D and its low ten bits 0x200
    // give 0xDE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// The caller must keep i below s.size(), since s[i] is read unchecked.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int len;
  char32_t c;
  char32_t min;
  // C0 and C1 could start only overlong forms, 80 to BF are continuation bytes and F5 up would
  // pass U+10FFFF; these, like ASCII, fall to the last branch and use up one byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kInvalid;
  }
  std::size_t j = i + 1;
  for (int k = 1; k < len; ++k, ++j) {
    if (j >= s.size()) {
      i = j;
      return kInvalid;
    }
    const auto b = static_cast<unsigned char>(s[j]);
    if ((b & 0xC0) != 0x80) {
      // i stops on the byte that broke the sequence, so the next call starts there: in E2 41 the
      // 'A' is kept.
      i = j;
      return kInvalid;
    }
    c = (c << 6) | (b & 0x3F);
    // Reject overlong forms, surrogates and values past U+10FFFF as early as the second byte.
    if (k == 1) {
      // Smallest code point the first two bytes can lead to, the missing bits being zero. ED A0
      // gives 0x360, shifted by 6 to 0xD800, a surrogate; F4 90 gives 0x110, shifted by 12 to
      // 0x110000, too large.
      const char32_t top = c << (6 * (len - 2));
      if ((len == 3 && (top < 0x800 || (top >= 0xD800 && top <= 0xDFFF))) ||
          (len == 4 && (top < 0x10000 || top > 0x10FFFF))) {
        // The second byte is left unread, so ED A0 80 comes out as three invalid sequences, one
        // for each byte.
        i = j;
        return kInvalid;
      }
    }
  }
  i = j;
  if (c < min) return kInvalid;
  return c;
}

bool isAscii(std::string_view s) {
  for (char ch : s)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

bool isAscii(std::u16string_view s) {
  for (char16_t ch : s)
    if (ch >= 0x80) return false;
  return true;
}

bool appendCheckedUtf8(std::string& out, std::string_view utf8) {
  bool replaced = false;
  std::size_t i = 0;
  while (i < utf8.size()) {
    // ASCII must be handled before the call, because decodeUtf8 reports such bytes as invalid.
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      out.push_back(utf8[i++]);
      continue;
    }
    const std::size_t start = i;
    const char32_t c = decodeUtf8(utf8, i);
    if (c == kInvalid) {
      out.push_back('?');
      replaced = true;
    } else {
      out.append(utf8.substr(start, i - start));
    }
  }
  return replaced;
}

bool appendUtf16AsUtf8(std::string& out, std::u16string_view utf16) {
  bool replaced = false;
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = '?';
      replaced = true;
    }
    appendUtf8(out, c);
  }
  return replaced;
}

bool appendUtf8AsUtf16(std::u16string& out, std::string_view utf8) {
  bool replaced = false;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80)
      ++i;
    else
      c = decodeUtf8(utf8, i);
    replaced = replaced || c == kInvalid;
    appendUtf16(out, c == kInvalid ? U'?' : c);
  }
  return replaced;
}

bool isValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
    } else if (decodeUtf8(s, i) == kInvalid) {
      return false;
    }
  }
  return true;
}

bool appendUtf16LeAsUtf8(std::string& out, std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Without the unsigned casts a byte from 0x80 up could be sign-extended and spoil the other
    // half of the unit.
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  // Negated because appendUtf16AsUtf8 returns true when it replaced something, while true here
  // means success.
  return !appendUtf16AsUtf8(out, units);
}

bool appendUtf8AsUtf16Le(std::string& out, std::string_view utf8) {
  std::u16string units;
  // Converting into units first is what leaves out untouched on failure.
  if (appendUtf8AsUtf16(units, utf8)) return false;
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return true;
}

}  // namespace vx::unicode
