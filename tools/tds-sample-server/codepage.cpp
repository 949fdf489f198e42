// UTF-8 / UTF-16 helpers and single-byte code page tables built from iconv.
#include "codepage.h"

#include <iconv.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace tds {

// Code points from U+10000 up count twice because UTF-16 stores them as a surrogate pair.
size_t utf16Length(std::string_view utf8) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size();) n += nextCodePoint(utf8, i) >= 0x10000 ? 2 : 1;
  return n;
}

size_t ByteWriter::utf16(std::string_view utf8) {
  // Never more UTF-16 units than UTF-8 bytes: reserve the worst case once, trim afterwards.
  uint8_t* const start = grow(2 * utf8.size());
  uint8_t* p = start;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  size_t i = 0;
  // Leading ASCII eight characters at a time; texts with accents go on byte by byte.
  for (uint64_t block; i + 8 <= n; i += 8, p += 16) {
    std::memcpy(&block, s + i, 8);
    // The mask tests the top bit of all eight bytes at once. The break skips the increments, so
    // the loop below starts again at the first byte of this block.
    if ((block & 0x8080808080808080ULL) != 0) break;
    for (int k = 0; k < 8; ++k) {
      p[2 * k] = s[i + size_t(k)];
      p[2 * k + 1] = 0;
    }
  }
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      p[0] = b;
      p[1] = 0;
      p += 2;
      ++i;
      continue;
    }
    // Well-formed two-byte sequences (Latin accents) without the general decoder.
    if (b >= 0xC2 && b < 0xE0 && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
      // For C3 A9 this gives (3 << 6) | 0x29 = 0xE9, written as E9 00. Lead bytes below C2 are
      // left to nextCodePoint.
      const unsigned c = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
      p[0] = uint8_t(c);
      p[1] = uint8_t(c >> 8);
      p += 2;
      i += 2;
      continue;
    }
    char32_t c = nextCodePoint(utf8, i);
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, which splits into D83D and DE00.
      c -= 0x10000;
      const char32_t hi = 0xD800 + (c >> 10), lo = 0xDC00 + (c & 0x3FF);
      p[0] = uint8_t(hi);
      p[1] = uint8_t(hi >> 8);
      p[2] = uint8_t(lo);
      p[3] = uint8_t(lo >> 8);
      p += 4;
    } else {
      p[0] = uint8_t(c);
      p[1] = uint8_t(c >> 8);
      p += 2;
    }
  }
  // Gives back the part of the reservation that was not used. The pointers are still valid because
  // nothing has grown the buffer since the reservation.
  size_ = size_t(p - data_.data());
  return size_t(p - start) / 2;
}

void ByteWriter::bVarchar(std::string_view utf8) {
  // Keeps an index rather than a pointer, since utf16 may move the buffer when it grows.
  const size_t at = size_;
  u8(0);
  const size_t n = utf16(utf8);
  data_[at] = uint8_t(n > 255 ? 255 : n);
}

void ByteWriter::usVarchar(std::string_view utf8) {
  const size_t at = size_;
  u16(0);
  // The argument is evaluated first, so the text is in place and the buffer has stopped growing
  // before the length is filled in.
  setU16(at, uint16_t(utf16(utf8)));
}

std::string utf16ToUtf8(const uint8_t* p, size_t units) {
  std::string out;
  out.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    char32_t c = char32_t(p[2 * i] | (p[2 * i + 1] << 8));
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
      const char32_t lo = char32_t(p[2 * i + 2] | (p[2 * i + 3] << 8));
      if (lo >= 0xDC00 && lo < 0xE000) {
        // Reverses the split: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = U+1F600. The extra
        // step of i passes over the low half.
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Decodes each byte from 80 to FF once through iconv, then inverts the result for encoding. Bytes
// below 80 are taken as ASCII in every page. Throws when iconv doesn't know the page.
CodePage::CodePage(int number) : number_(number) {
  const std::string name = "CP" + std::to_string(number);
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error("code page not available: " + name);
  for (int b = 0x80; b <= 0xFF; ++b) {
    char in = static_cast<char>(b);
    unsigned char outBytes[8] = {};
    char* inp = &in;
    size_t inLeft = 1;
    char* outp = reinterpret_cast<char*>(outBytes);
    size_t outLeft = sizeof outBytes;
    // Resets the converter, so a failed byte can't affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) {
      high_[b - 0x80] = 0;  // unassigned byte
    } else {
      // Three bytes are enough: a code point has at most 21 bits, so the fourth UTF-32 byte is
      // zero.
      high_[b - 0x80] = char32_t(outBytes[0] | (outBytes[1] << 8) | (outBytes[2] << 16));
    }
  }
  iconv_close(cd);
  // One entry for each code point below 0x10000 lets encode index without a range check there;
  // whatever the page lacks stays a question mark.
  reverse_.assign(0x10000, '?');
  for (int b = 0; b < 0x80; ++b) reverse_[size_t(b)] = uint8_t(b);
  // Runs downwards so that the lowest byte wins when two decode to the same character. Unassigned
  // bytes are skipped, or they would overwrite the entry for code point 0.
  for (int k = 127; k >= 0; --k)
    if (high_[size_t(k)] != 0 && high_[size_t(k)] < 0x10000)
      reverse_[high_[size_t(k)]] = uint8_t(0x80 + k);
}

size_t CodePage::encode(std::string_view utf8, ByteWriter& out) const {
  // One byte per character, never more than the UTF-8 bytes: reserve, then trim.
  uint8_t* const start = out.grow(utf8.size());
  uint8_t* p = start;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      *p++ = b;
      ++i;
    } else if (b >= 0xC2 && b < 0xE0 && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
      *p++ = reverse_[((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu)];
      i += 2;
    } else {
      const char32_t c = nextCodePoint(utf8, i);
      *p++ = c < 0x10000 ? reverse_[c] : uint8_t('?');
    }
  }
  const size_t written = size_t(p - start);
  // Six UTF-8 bytes that encode to four characters, for example, shrink the buffer by two.
  out.truncate(out.size() - utf8.size() + written);
  return written;
}

// Matches what encode returns, as each code point becomes one byte there, replaced or not.
size_t CodePage::encodedLength(std::string_view utf8) const {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size(); ++n) nextCodePoint(utf8, i);
  return n;
}

const CodePage& codePage(int number) {
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<CodePage>> pages;
  // The lock covers both lookup and creation, so a page is built once even if sessions ask
  // together. Pages are never removed, so the returned reference stays valid after the lock is
  // released. If the constructor throws, the slot stays empty and the next call tries again.
  std::lock_guard lock(mutex);
  auto& page = pages[number];
  if (!page) page = std::make_unique<CodePage>(number);
  return *page;
}

}  // namespace tds
